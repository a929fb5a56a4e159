// Waves in an isotropic solid, end to end: a shear-stress point source sends
// a transverse wave along the x axis at the shear speed sqrt(mu/rho).
#include <gtest/gtest.h>

#include <cmath>

#include "harness.h"

using namespace harness;

namespace {

// Time of the largest |value| of a trace, refined by a parabola through the
// three samples around it, in units of the sampling period.
double InstantPic(const Rcv2D& r, int element) {
  int meilleur = 0;
  for (int t = 1; t < r.nbEchantillons; t++)
    if (std::fabs(r.at(element, t)) > std::fabs(r.at(element, meilleur))) meilleur = t;
  if (meilleur == 0 || meilleur == r.nbEchantillons - 1) return meilleur;
  const double a = std::fabs(r.at(element, meilleur - 1)), b = std::fabs(r.at(element, meilleur)),
               c = std::fabs(r.at(element, meilleur + 1));
  return meilleur + 0.5 * (a - c) / (a - 2 * b + c);
}

}  // namespace

TEST(Solid, ShearWaveTravelsAtTheShearSpeed) {
  // rho = 2, lambda = mu = 2: C11 = C22 = 6, C12 = 2, C33 = 2; cP = sqrt(3), cS = 1 mm/us.
  std::string rep = NouveauRepertoire("cisaillement");
  EcrireCarte(rep + "Geometry.map2D", 220, 120);
  EcrireTexte(rep + "Parameters.ini2D",
              Cle("Vmax    ", "1.8") + Cle("Simulation Length", "12") + Cle("PML Thickness", "20") +
                  "Starts Materials List\n0 2.0 6 6 2 2\nEnds Materials List\n" +
                  // Txy at the node (40, 60): along the x axis it radiates shear waves only.
                  Cle("Nb of T12 Emitters Array", "1") + "10 0.75 1.5 0\n1\n40 60\n1 1 1 0 0\n0 0\n" +
                  // Vy, the transverse velocity, 30, 60 and 90 cells further along x.
                  Cle("Nb of V2 Receivers Array", "1") + "transverse\n2\n70 60\n3 30 1\n");
  Resultat r = Lancer({rep});
  ASSERT_EQ(r.statut, 0) << r.sortie;
  Rcv2D trace = LireRcv2D(rep + "transverse_V2.rcv2D");
  // 30 cells = 3 mm between neighbouring receivers: 3 us at 1 mm/us.
  const double t0 = InstantPic(trace, 0) * trace.periode, t1 = InstantPic(trace, 1) * trace.periode,
               t2 = InstantPic(trace, 2) * trace.periode;
  EXPECT_NEAR(3.0 / (t1 - t0), 1.0, 0.03) << t0 << " " << t1 << " " << t2;
  EXPECT_NEAR(3.0 / (t2 - t1), 1.0, 0.03) << t0 << " " << t1 << " " << t2;
  // Far slower than the compressional speed sqrt(3).
  EXPECT_GT(t2 - t0, 6.0 / 1.2);
}
