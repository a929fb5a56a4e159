// Emitters end to end in homogeneous water (1.5 mm/us, the defaults): the
// first arrival at a receiver comes distance/speed after the source's, the
// amplitude of a point source falls as 1/sqrt(r) in two dimensions, and a
// steered array tilts its wavefront by the steering angle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness.h"

using namespace harness;

namespace {

// 160 x 160 cells of 0.1 mm with held edges; 8 us, i.e. 172 steps of
// PasTemps = 0.99 * 0.1 / (sqrt(2) * 1.5).  Echoes from the edges come long
// after the windows looked at below.
const int Cote = 160;
const double Pas = 0.1, Vitesse = 1.5;
const double PasTemps = 0.99 * Pas / (1.4142135623730951 * Vitesse);
const int Fenetre = 140;  // steps free of edge echoes at every receiver

std::string Entete() {
  return Cle("Grid Step", "0.1") + Cle("Vmax    ", "1.5") + Cle("Simulation Length", "8") +
         Cle("Xm Boundary", "1") + Cle("Xp Boundary", "1") + Cle("Ym Boundary", "1") + Cle("Yp Boundary", "1");
}

// First step at which |trace| exceeds a fifth of its peak over the window.
int PremiereArrivee(const std::vector<double>& trace, int fenetre) {
  double pic = 0;
  for (int i = 0; i < fenetre; i++) pic = std::max(pic, std::fabs(trace[i]));
  for (int i = 0; i < fenetre; i++)
    if (std::fabs(trace[i]) > 0.2 * pic) return i;
  return -1;
}

double Pic(const std::vector<double>& trace, int fenetre) {
  double pic = 0;
  for (int i = 0; i < fenetre; i++) pic = std::max(pic, std::fabs(trace[i]));
  return pic;
}

std::vector<double> Trace(const Rcv2D& r, int k) {
  return std::vector<double>(r.data.begin() + static_cast<long>(k) * r.nbEchantillons,
                             r.data.begin() + static_cast<long>(k + 1) * r.nbEchantillons);
}

// A point Vx source at (80, 80) playing a Gaussian-derivative pulse from a
// signal file of the run directory (negative code), six Vx receivers on the
// same row 1 to 6 mm away.
TEST(SourcesPhysique, PointSourceArrivalTimesAndGeometricalSpreading) {
  const std::string rep = NouveauRepertoire("physique_point");
  std::vector<double> source;
  for (int i = 0; i < 100; i++) {
    const double x = (i - 21) * 4.44 * PasTemps;  // 1 MHz, centred near 1 us
    source.push_back((21 - i) * std::exp(-(x * x)) / 9.0);
  }
  EcrireSignal(rep + "impulsion.sig", source);
  EcrireCarte(rep + "Geometry.map2D", Cote, Cote);
  EcrireTexte(rep + "Parameters.ini2D", Entete() + Cle("Nb of Vx Emitting Array", "1") +
                                            "-1 impulsion.sig\n2\n80 80\n1 1 1 0 0\n0 0\n" +
                                            Cle("Nb of Vx Receiving Array", "1") + "ligne\n2\n90 80\n6 10 1\n");
  const Resultat res = Lancer({rep});
  ASSERT_EQ(res.statut, 0) << res.sortie;
  const Rcv2D r = LireRcv2D(rep + "ligne_V1.rcv2D");
  ASSERT_EQ(r.nbElements, 6);
  ASSERT_EQ(r.nbEchantillons, 172);
  ASSERT_DOUBLE_EQ(r.periode, PasTemps);

  const int depart = PremiereArrivee(source, 100);
  double minimum = 1e300, maximum = 0, precedent = 1e300;
  for (int k = 0; k < 6; k++) {
    SCOPED_TRACE(k);
    const auto trace = Trace(r, k);
    const double distance = (k + 1) * 10 * Pas;  // mm
    const double attendu = distance / Vitesse / PasTemps;
    EXPECT_NEAR(PremiereArrivee(trace, Fenetre) - depart, attendu, 2.0);
    // Cylindrical spreading: peak * sqrt(r) stays the same (past the near field).
    const double pic = Pic(trace, Fenetre);
    EXPECT_LT(pic, precedent);
    precedent = pic;
    if (k >= 1) {
      minimum = std::min(minimum, pic * std::sqrt(distance));
      maximum = std::max(maximum, pic * std::sqrt(distance));
    }
  }
  EXPECT_LT(maximum / minimum, 1.1);
}

// An array of 61 one-cell Vx elements along y (x = 40, y = 50 .. 110), all
// fed the same generated pulse, steered by theta.  Receivers 2 mm in front
// of it, 1 mm apart along y, inside the beam: the first arrival moves by
// 1 mm * sin(theta) / 1.5 mm/us = 7.14 steps from one receiver to the next,
// later toward +y for a positive angle (the first element fires first).
TEST(SourcesPhysique, SteeredArrayTiltsTheWavefront) {
  struct Cas {
    const char* angle;
    int premierY;  // first receiver, inside the beam
    double pente;  // steps per receiver
  };
  const double s = std::sin(30 * 3.1415 / 180) * 10 * Pas / Vitesse / PasTemps;
  const Cas cas[] = {{"30", 65, s}, {"0", 60, 0.0}, {"-30", 45, -s}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.angle);
    const std::string rep = NouveauRepertoire(std::string("physique_orientation_") + c.angle);
    EcrireCarte(rep + "Geometry.map2D", Cote, Cote);
    EcrireTexte(rep + "Parameters.ini2D",
                Entete() + Cle("Nb of V1 Emitters Array", "1") + "10 1.0 1.0 0.0\nX\n40 50\n61 1 1 0 0\n" +
                    c.angle + " 1.5\n" + Cle("Nb of V1 Receivers Array", "1") + "front\nX\n60 " +
                    std::to_string(c.premierY) + "\n4 10 1\n");
    const Resultat res = Lancer({rep});
    ASSERT_EQ(res.statut, 0) << res.sortie;
    const Rcv2D r = LireRcv2D(rep + "front_V1.rcv2D");
    ASSERT_EQ(r.nbElements, 4);
    const int premier = PremiereArrivee(Trace(r, 0), Fenetre);
    for (int k = 1; k < 4; k++)
      EXPECT_NEAR(PremiereArrivee(Trace(r, k), Fenetre) - premier, k * c.pente, 2.0) << "receiver " << k;
  }
}

}  // namespace
