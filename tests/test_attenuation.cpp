// Attenuation of a plane wave, end to end: per-step factors (a*c dB per us)
// and the Kelvin-Voigt viscous model (loss growing with the square of the
// frequency).
#include <gtest/gtest.h>

#include <cmath>

#include "harness.h"

using namespace harness;

namespace {

// A plane wave along x in a strip of water 300 x 4 cells: a Vx source covering
// the whole column x = 50 between two symmetry planes (y edges), absorbing x
// edges, Vx receivers across the strip at x = 100 and x = 250 (15 mm apart,
// 10 us of travel).  Returns the peak |Vx| at the two receivers.
std::pair<double, double> Pics(const std::string& nom, int type, const std::string& materiau, double f,
                               double retard) {
  std::string rep = NouveauRepertoire(nom);
  EcrireCarte(rep + "Geometry.map2D", 300, 4);
  char signal[128];
  std::snprintf(signal, sizeof signal, "1 %g %g 0.5\n", f, retard);
  EcrireTexte(rep + "Parameters.ini2D",
              Cle("Absorption Type", std::to_string(type)) + Cle("Simulation Length", std::to_string(retard + 17)) +
                  Cle("Ym Boundary", "1") + Cle("Yp Boundary", "1") + Cle("PML Thickness", "20") +
                  "Starts Materials List\n" + materiau + "\nEnds Materials List\n" +
                  Cle("Nb of V1 Emitters Array", "1") + signal + "1\n50 0\n1 1 4 0 0\n0 0\n" +
                  Cle("Nb of V1 Receivers Array", "2") + "near\n1\n100 0\n1 1 4\nfar\n1\n250 0\n1 1 4\n");
  Resultat r = Lancer({rep});
  EXPECT_EQ(r.statut, 0) << r.sortie;
  auto pic = [](const Rcv2D& f) {
    double m = 0;
    for (double v : f.data) m = std::max(m, std::fabs(v));
    return m;
  };
  return {pic(LireRcv2D(rep + "near_V1.rcv2D")), pic(LireRcv2D(rep + "far_V1.rcv2D"))};
}

// Loss in dB between the two receivers, relative to the same run without
// attenuation (which removes the small numerical dispersion of the pulse).
double PerteDb(const std::string& nom, int type, const std::string& attenue, const std::string& reference,
               double f, double retard) {
  auto a = Pics(nom + "_att", type, attenue, f, retard);
  auto r = Pics(nom + "_ref", type, reference, f, retard);
  return 20 * std::log10((a.second / a.first) / (r.second / r.first));
}

}  // namespace

TEST(Attenuation, PerStepFactorsGiveACDecibelsPerMicrosecond) {
  // a = 2 dB/mm at c = 1.5 mm/us: 3 dB/us over 10 us of travel.
  const double perte = PerteDb("facteurs", 2, "0 1 2.25 2.25 2.25 0 0 0 0 0 2 1.5",
                               "0 1 2.25 2.25 2.25 0 0 0 0 0 0 1.5", 1.0, 2.0);
  EXPECT_NEAR(perte, -30.0, 0.9) << perte;
}

TEST(Attenuation, ViscousLossGrowsWithTheSquareOfFrequency) {
  const std::string visqueux = "0 1 2.25 2.25 2.25 0 0.01 0.01 0.01 0 0 0";
  const std::string elastique = "0 1 2.25 2.25 2.25 0 0 0 0 0 0 0";
  const double basse = PerteDb("kv_basse", 1, visqueux, elastique, 0.5, 5.0);
  const double haute = PerteDb("kv_haute", 1, visqueux, elastique, 1.0, 5.0);
  EXPECT_LT(haute, basse);
  EXPECT_LT(basse, -0.5);
  // Kelvin-Voigt: alpha = w^2 eta / (2 rho c^3), four times more at twice the frequency.
  EXPECT_GT(haute / basse, 3.0) << basse << " " << haute;
  EXPECT_LT(haute / basse, 5.0) << basse << " " << haute;
  // alpha(1 MHz) = (2 pi)^2 * 0.01 / (2 * 3.375) Np/mm over 15 mm, in dB.
  const double attendu = -8.685889638 * 15 * std::pow(2 * M_PI, 2) * 0.01 / (2 * 3.375);
  EXPECT_NEAR(haute, attendu, 0.25 * std::fabs(attendu)) << haute << " " << attendu;
}
