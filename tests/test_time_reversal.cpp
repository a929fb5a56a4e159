// Time reversal, end to end: a pulse recorded around its source and played
// back reversed refocuses on the source; so does a recorded wave state loaded
// as initial conditions and started in time-reversal mode.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "harness.h"

using namespace harness;

namespace {

// 100 x 100 cells of water with absorbing edges; the pulse source sits at (50, 40).
const int Xs = 50, Ys = 40;

std::string Milieu() { return Cle("PML Thickness", "20"); }

// A point pressure source: one cell driven on Txx and on Tyy with a short
// Gaussian-derivative pulse centred at 1 us.
std::string SourcePonctuelle() {
  const std::string e = "10 1.0 1.0 0\n1\n" + std::to_string(Xs) + " " + std::to_string(Ys) + "\n1 1 1 0 0\n0 0\n";
  return Cle("Nb of T11 Emitters Array", "1") + e + Cle("Nb of T22 Emitters Array", "1") + e;
}

double Distance(const Maximum& m) { return std::hypot(m.x - Xs, m.y - Ys); }

}  // namespace

TEST(TimeReversal, ReversedTracesPlayedBackRefocusOnTheSource) {
  // Run 1: record Tyy on the four sides of a square around the source.
  std::string enregistrement = NouveauRepertoire("tr_enregistrement");
  EcrireCarte(enregistrement + "Geometry.map2D", 100, 100);
  const char* cotes[][2] = {{"bas", "2\n10 5\n80 1 1"}, {"haut", "2\n10 94\n80 1 1"},
                            {"gauche", "1\n5 10\n80 1 1"}, {"droite", "1\n94 10\n80 1 1"}};
  std::string recepteurs = Cle("Nb of T22 Receivers Array", "4");
  for (auto& c : cotes) recepteurs += std::string(c[0]) + "\n" + c[1] + "\n";
  EcrireTexte(enregistrement + "Parameters.ini2D",
              Milieu() + Cle("Simulation Length", "8") + SourcePonctuelle() + recepteurs);
  ASSERT_EQ(Lancer({enregistrement}).statut, 0);

  // Run 2: each trace reversed in time drives Txx and Tyy of its own cells.
  std::string lecture = NouveauRepertoire("tr_lecture");
  EcrireCarte(lecture + "Geometry.map2D", 100, 100);
  std::string sources;
  for (auto& c : cotes) {
    Rcv2D r = LireRcv2D(enregistrement + c[0] + "_T22.rcv2D");
    Rcv2D inverse = r;
    for (int k = 0; k < r.nbElements; k++)
      for (int t = 0; t < r.nbEchantillons; t++)
        inverse.data[static_cast<size_t>(k) * r.nbEchantillons + t] = r.at(k, r.nbEchantillons - 1 - t);
    EcrireRcv2D(lecture + c[0] + ".rcv2D", inverse);
    sources += lecture + c[0] + ".rcv2D\n";
  }
  EcrireTexte(lecture + "Parameters.ini2D", Milieu() + Cle("Simulation Length", "8") +
                                                Cle("Record T22_max Snapshots", "1") +
                                                Cle("Nb of T11 Array Source Files", "4") + sources +
                                                Cle("Nb of T22 Array Source Files", "4") + sources);
  ASSERT_EQ(Lancer({lecture}).statut, 0);

  // Away from the emitting cells, the largest pressure is at the original source.
  Snp2D carte = LireSnp2D(lecture + "MaxT22.snp2D");
  Snp2D interieur = carte;
  for (int x = 0; x < carte.nx; x++)
    for (int y = 0; y < carte.ny; y++)
      if (x < 12 || x > 87 || y < 12 || y > 87) interieur.valeurs[static_cast<size_t>(x) * carte.ny + y] = 0;
  Maximum m = PositionMaximum(interieur);
  EXPECT_LE(Distance(m), 2.0) << m.x << " " << m.y;
}

TEST(TimeReversal, RecordedStateStartedInReverseReturnsToTheSource) {
  // Run 1: the state of the five fields 2.5 us after the pulse.
  std::string enregistrement = NouveauRepertoire("tr_etat");
  EcrireCarte(enregistrement + "Geometry.map2D", 100, 100);
  EcrireTexte(enregistrement + "Parameters.ini2D",
              Milieu() + Cle("Simulation Length", "4") + SourcePonctuelle() + Cle("Number of selected Snapshots", "1") +
                  "3.5\n" + Cle("Record T11 Snapshots", "1") + Cle("Record T22 Snapshots", "1") +
                  Cle("Record T12 Snapshots", "1") + Cle("Record V1 Snapshots", "1") + Cle("Record V2 Snapshots", "1"));
  ASSERT_EQ(Lancer({enregistrement}).statut, 0);

  // Run 2: that state as initial conditions, velocities reversed.
  std::string retour = NouveauRepertoire("tr_retour");
  EcrireCarte(retour + "Geometry.map2D", 100, 100);
  const char* copies[][2] = {{"V1_001.snp2D", "Vx0.snp2D"}, {"V2_001.snp2D", "Vy0.snp2D"},
                             {"T11_001.snp2D", "Txx0.snp2D"}, {"T22_001.snp2D", "T220.snp2D"},
                             {"T12_001.snp2D", "T120.snp2D"}};
  for (auto& c : copies) std::filesystem::copy_file(enregistrement + c[0], retour + c[1]);
  EcrireTexte(retour + "Parameters.ini2D", Milieu() + Cle("Simulation Length", "4") + Cle("Time Reversal mode", "1") +
                                               Cle("Record T22_max Snapshots", "1"));
  Resultat r = Lancer({retour});
  ASSERT_EQ(r.statut, 0);
  EXPECT_NE(r.sortie.find("Time Reversal Mode \n"), std::string::npos);

  // The outgoing ring of run 1 converges back: the largest pressure of run 2 is at the source.
  Maximum m = PositionMaximum(LireSnp2D(retour + "MaxT22.snp2D"));
  EXPECT_LE(Distance(m), 1.5) << m.x << " " << m.y;
  Snp2D depart = LireSnp2D(retour + "T220.snp2D");
  float anneau = 0;
  for (float v : depart.valeurs) anneau = std::max(anneau, std::fabs(v));
  EXPECT_GT(m.valeur, 2 * anneau);  // refocusing, not the ring passing by
}
