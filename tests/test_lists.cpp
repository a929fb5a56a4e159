// Array lists and the photoacoustic inputs, end to end: count keys with their
// descriptors, the fit check and its messages, alias replacement, the sample
// buffers, and the photoacoustic coefficient list and signal.
#include <gtest/gtest.h>

#include <cstdio>

#include "harness.h"

using namespace harness;

namespace {

const double DeltaTDefaut = 0.99 * 0.1 / (1.4142135623730951 * 1.5);

std::string BordsSymetriques() {
  return Cle("Xm Boundary", "1") + Cle("Xp Boundary", "1") + Cle("Ym Boundary", "1") + Cle("Yp Boundary", "1");
}

// Five descriptor lines of an emitter array with a generated 1 MHz burst.
std::string Emetteur(const std::string& orientation, const std::string& position, const std::string& elements) {
  return "1 1.0 1.0 0.5\n" + orientation + "\n" + position + "\n" + elements + "\n0 0\n";
}

std::string Recepteur(const std::string& nom, const std::string& orientation, const std::string& position,
                      const std::string& elements) {
  return nom + "\n" + orientation + "\n" + position + "\n" + elements + "\n";
}

// Standard output and standard error apart.
ResultatSepare Executer(const std::string& nom, const std::string& parametres, int x, int y) {
  std::string rep = NouveauRepertoire(nom);
  EcrireTexte(rep + "Parameters.ini2D", BordsSymetriques() + parametres);
  EcrireCarte(rep + "Geometry.map2D", x, y);
  return LancerSepare(WAVE2D_EXE, {rep}, "WAVE2D_NO_WARNINGS=1");
}

}  // namespace

// Standard output holds the one "Pb on ..." line; standard error says which
// element leaves which field, and the extents of the field and of the map.
TEST(Lists, FitCheckOfEmittersAgainstTheFieldOfTheirComponent) {
  struct Cas {
    const char* nom;
    std::string cle;
    std::string descripteur;
    int statut;
    std::string message;
    std::string explication;  // after "... does not fit: "
  };
  const std::string carte = "on a map of 100 x 50 cells of 0.1 mm (10 x 5 mm)\n";
  const Cas cas[] = {
      // Along y from (10, 0): 5 elements, pitch 10, width 8 span y = 0 .. 47 < 50.
      {"vx_w8", "Nb of Vx Emitting Array", Emetteur("1", "10 0", "5 10 8 0 0"), 0, "", ""},
      {"vx_w11", "Nb of Vx Emitting Array", Emetteur("1", "10 0", "5 10 11 0 0"), 1,
       "Pb on emitters array V1 number 1\n",
       "its element 5 of 5 covers the cells x = 10, y = 40 to 50; the V1 field runs over x = 0 to 100 and y = 0 to "
       "49, " + carte},
      // Pitch 10 from y = 5, width 11: element 4 (y = 35 .. 45) fits, element 5 does not.
      {"vx_premier_dehors", "Nb of Vx Emitting Array", Emetteur("1", "10 5", "9 10 11 0 0"), 1,
       "Pb on emitters array V1 number 1\n",
       "its element 5 of 9 covers the cells x = 10, y = 45 to 55; the V1 field runs over x = 0 to 100 and y = 0 to "
       "49, " + carte},
      {"vy_w11", "Nb of V2 Emitters Array", Emetteur("1", "10 0", "5 10 11 0 0"), 0, "", ""},
      {"txx_A", "Nb of Txx Emitting Array", Emetteur("A", "10 0", "1 1 1 0 0"), 1,
       "Pb on emitters array T11 number 1\n",
       "its orientation 'A' is none of 1, X, 2, Y; the T11 field runs over x = 0 to 99 and y = 0 to 49, " + carte},
      {"txy_neg", "Nb of T12 Emitters Array", Emetteur("Y", "-1 3", "2 2 1 0 0"), 1,
       "Pb on emitters array T12 number 1\n",
       "a negative value among its position (-1, 3), 2 elements, pitch 2 and width 1; the T12 field runs over x = 0 "
       "to 100 and y = 0 to 50, " + carte},
      {"vx_x_bord", "Nb of V1 Emitters Array", Emetteur("X", "100 0", "1 1 1 0 0"), 0, "", ""},
      {"vx_x_dehors", "Nb of V1 Emitters Array", Emetteur("X", "101 0", "1 1 1 0 0"), 1,
       "Pb on emitters array V1 number 1\n",
       "its element 1 of 1 covers the cell x = 101, y = 0; the V1 field runs over x = 0 to 100 and y = 0 to 49, " +
           carte},
  };
  for (const Cas& c : cas) {
    const ResultatSepare r = Executer(c.nom, Cle(c.cle, "1") + c.descripteur, 100, 50);
    EXPECT_EQ(r.statut, c.statut) << c.nom << "\n" << r.sortie;
    if (c.statut == 1) {
      EXPECT_EQ(r.sortie, c.message) << c.nom;
      EXPECT_EQ(r.erreurs, c.message.substr(6, c.message.size() - 7) + " does not fit: " + c.explication) << c.nom;
    }
  }
}

TEST(Lists, TheFirstBadDescriptorStopsTheReading) {
  // The third descriptor names a missing signal file: it is never read.
  std::string troisieme = "-1 missing.sig\n1\n0 0\n1 1 1 0 0\n0 0\n";
  const ResultatSepare r = Executer("deuxieme", Cle("Nb of Tyy Emitting Array", "3") +
                                                    Emetteur("2", "0 0", "1 1 1 0 0") +
                                                    Emetteur("2", "0 9", "1 1 1 0 0") + troisieme,
                                    8, 9);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "Pb on emitters array T22 number 2\n");
  EXPECT_EQ(r.erreurs, "emitters array T22 number 2 does not fit: its element 1 of 1 covers the cell x = 0, y = 9; "
                       "the T22 field runs over x = 0 to 7 and y = 0 to 8, on a map of 8 x 9 cells of 0.1 mm "
                       "(0.8 x 0.9 mm)\n");
}

// A receiver line on the row y = map height (one past the last cell row of
// T22) is refused before anything runs, naming the element and the extents.
TEST(Lists, ReceiverOnTheRowPastTheMapIsNamed) {
  const ResultatSepare r =
      Executer("recepteur_dehors", Cle("Nb of T22 Receivers Array", "1") + Recepteur("sonde", "2", "10 50", "4 2 1"),
               100, 50);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "Pb on receivers array T22 number 1\n");
  EXPECT_EQ(r.erreurs, "receivers array T22 number 1 does not fit: its element 1 of 4 covers the cell x = 10, y = 50; "
                       "the T22 field runs over x = 0 to 99 and y = 0 to 49, on a map of 100 x 50 cells of 0.1 mm "
                       "(10 x 5 mm)\n");
}

TEST(Lists, ReceiversOfKindAAreAcceptedAnywhereAndReadNothingOutside) {
  std::string rep = NouveauRepertoire("recepteur_A");
  EcrireTexte(rep + "Parameters.ini2D",
              BordsSymetriques() + Cle("Nb of Vx Receiving Array", "1") + Recepteur("loin", "A", "500 -7", "2 1 3"));
  EcrireCarte(rep + "Geometry.map2D", 6, 5);
  Resultat r = Lancer({rep});
  ASSERT_EQ(r.statut, 0) << r.sortie;
  Rcv2D f = LireRcv2D(rep + "loin_V1.rcv2D");
  EXPECT_EQ(f.orientation, 'A');
  EXPECT_EQ(f.position1, 500);
  EXPECT_EQ(f.position2, -7);
  EXPECT_EQ(f.data, std::vector<double>(2, 0.0));
}

TEST(Lists, LaterAliasReplacesTheList) {
  std::string rep = NouveauRepertoire("alias");
  EcrireTexte(rep + "Parameters.ini2D",
              BordsSymetriques() + Cle("Nb of V1 Receivers Array", "1") + Recepteur("second", "1", "1 1", "1 1 1") +
                  Cle("Nb of Vx Receiving Array", "2") + Recepteur("premier_a", "1", "1 1", "1 1 1") +
                  Recepteur("premier_b", "2", "1 1", "1 1 1"));
  EcrireCarte(rep + "Geometry.map2D", 6, 5);
  ASSERT_EQ(Lancer({rep}).statut, 0);
  EXPECT_TRUE(Existe(rep + "second_V1.rcv2D"));
  EXPECT_FALSE(Existe(rep + "premier_a_V1.rcv2D"));
  EXPECT_FALSE(Existe(rep + "premier_b_V1.rcv2D"));
}

TEST(Lists, ReceiverBuffersHoldEveryDownsampledStep) {
  char duree[64];
  std::snprintf(duree, sizeof duree, "%.17g", 999.5 * DeltaTDefaut);  // 1000 steps
  for (auto cas : {std::pair<int, int>{1, 1000}, {7, 143}}) {
    std::string rep = NouveauRepertoire("tampons_" + std::to_string(cas.first));
    EcrireTexte(rep + "Parameters.ini2D", BordsSymetriques() + Cle("Simulation Length", duree) +
                                              Cle("Receivers Downsampling", std::to_string(cas.first)) +
                                              Cle("Nb of T12 Receivers Array", "1") +
                                              Recepteur("r", "2", "0 2", "3 1 1"));
    EcrireCarte(rep + "Geometry.map2D", 4, 4);
    ASSERT_EQ(Lancer({rep}).statut, 0);
    Rcv2D f = LireRcv2D(rep + "r_T12.rcv2D");
    EXPECT_EQ(f.nbEchantillons, cas.second);
    EXPECT_EQ(f.periode, cas.first * DeltaTDefaut);
    EXPECT_EQ(LireFichier(rep + "r_T12.rcv2D").size(), 41u + 8u * 3u * cas.second);
  }
}

TEST(Lists, PhotoacousticSourceLowersTheNormalStresses) {
  std::string rep = NouveauRepertoire("photoac");
  std::vector<uint8_t> pa(4 * 3, 0);
  pa[1 * 3 + 1] = 1;  // cell (1, 1)
  pa[2 * 3 + 1] = 7;  // cell (2, 1): coefficient given only by the ignored second list
  EcrireCarte(rep + "pa.map2D", 4, 3, pa);
  EcrireCarte(rep + "Geometry.map2D", 4, 3);
  EcrireSignal(rep + "pa.sig", {1.0, 0.5, 0.25, 9.0, 9.0});
  EcrireTexte(rep + "Parameters.ini2D",
              BordsSymetriques() + Cle("Photoacoustic Map", rep + "pa.map2D") +
                  Cle("Photoacoustic Signal", rep + "pa.sig") + Cle("Type of Source", "3") +
                  "Starts Coefficient List\n1 2.0\nEnds Coefficient List\n"
                  "Starts Coefficient List\n7 5.0\nEnds Coefficient List\n" +
                  Cle("Nb of T11 Receivers Array", "1") + Recepteur("pa", "2", "1 1", "2 1 1"));
  ASSERT_EQ(Lancer({rep}).statut, 0);
  Rcv2D f = LireRcv2D(rep + "pa_T11.rcv2D");
  ASSERT_EQ(f.nbEchantillons, 1);
  // Coefficient 2 with s = 1 over one step lowers Txx by 2*DeltaT; material 7 has no coefficient.
  EXPECT_EQ(f.at(0, 0), static_cast<double>(static_cast<float>(-2.0 * 1.0 * DeltaTDefaut)));
  EXPECT_EQ(f.at(1, 0), 0.0);
}

TEST(Lists, MissingPhotoacousticSignalStopsTheRun) {
  std::string rep = NouveauRepertoire("photoac_signal");
  EcrireCarte(rep + "pa.map2D", 4, 3);
  EcrireCarte(rep + "Geometry.map2D", 4, 3);
  EcrireTexte(rep + "Parameters.ini2D", BordsSymetriques() + Cle("Photoacoustic Map", rep + "pa.map2D"));
  Resultat r = Lancer({rep});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "Problem opening photoacoustic signal file : file not found!\n");
}
