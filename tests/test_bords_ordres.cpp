// The edges of the wider stencils ("Spatial Order" 4, 6, 8) against the
// second order, from whole runs: the sign and level of a plane wave's echo
// from a rigid edge, and the level a source radiates on or next to a free
// edge, next to a symmetry edge and in the interior.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

using namespace harness;

namespace {

const std::string Aluminium = "Starts Materials List\n0 2.7 107.2 107.2 55.4 25.9\nEnds Materials List\n";
const double SommeModules[] = {1.0, 9.0 / 8 + 1.0 / 24, 75.0 / 64 + 25.0 / 384 + 3.0 / 640,
                               1225.0 / 1024 + 245.0 / 3072 + 49.0 / 5120 + 5.0 / 7168};

// Largest |value| of a trace over [debut, fin), signed.
double PicSigne(const Rcv2D& r, int debut, int fin) {
  double pic = 0;
  for (int n = debut; n < fin && n < r.nbEchantillons; n++)
    if (std::fabs(r.at(0, n)) > std::fabs(pic)) pic = r.at(0, n);
  return pic;
}

}  // namespace

// A plane wave starts 50 cells from a rigid edge of aluminium, crosses a
// receiver 20 cells from it, and comes back.  Symmetry edges on both sides
// keep a P wave plane, antisymmetry edges an S wave (the fields do not
// depend on the coordinate along the rigid edge); a convolutional layer
// takes the half that leaves the other way.  A rigid edge holds both
// velocities at zero: the echo of the velocity is the incident pulse
// negated, at every order as at the second order.  An image of the wrong
// parity (the shear stress odd, so that the edge's shear node is held)
// turns the S wave's echo positive.  The same across x and across y.
TEST(BordsOrdres, RigidEdgeReflectsTheVelocityNegated) {
  const int longueur = 100, largeur = 10, source = 50;
  for (const bool enX : {false, true}) {
    for (const bool ondeS : {false, true}) {
      double reference = 0;
      for (int ordre : {2, 4, 6, 8}) {
        const std::string nom = std::string("rigide_") + (enX ? "x_" : "y_") + (ondeS ? "S_" : "P_") + std::to_string(ordre);
        SCOPED_TRACE(nom);
        const std::string rep = NouveauRepertoire(nom);
        const int nx = enX ? longueur : largeur, ny = enX ? largeur : longueur;
        EcrireCarte(rep + "Geometry.map2D", nx, ny);
        // A Gaussian of 3 cells across the edge, the same all along it: the
        // normal velocity for a P wave, the tangential one for an S wave.
        auto pulse = [&](double u) { return static_cast<float>(std::exp(-(u - source) * (u - source) / 18.0)); };
        const bool surVx = enX != ondeS;  // Vx is the normal velocity across x
        std::vector<float> v;
        const int ni = surVx ? nx + 1 : nx, nj = surVx ? ny : ny + 1;
        for (int i = 0; i < ni; i++)
          for (int j = 0; j < nj; j++) v.push_back(pulse(enX ? (surVx ? i : i + 0.5) : (surVx ? j + 0.5 : j)));
        EcrireEtatInitial(rep + (surVx ? "Vx0.snp2D" : "Vy0.snp2D"), ni, nj, v);
        const double cfl = ordre == 2 ? 0.99 : ordre == 4 ? 0.5 : ordre == 6 ? 0.35 : 0.3;
        const std::string cote = ondeS ? "4" : "1";
        // 3 us: the S echo (70 cells at 3.1 mm/us) is back by 2.3 us.
        std::string cles = Cle("Vmax    ", "6.4") + Cle("Grid Step", "0.1") +
                           Cle("CFL Coefficient", std::to_string(cfl)) + Cle("Simulation Length", "3") +
                           Cle("Spatial Order", std::to_string(ordre)) + Cle("PML Type", "1") +
                           Cle("PML Thickness", "10");
        cles += enX ? Cle("Xm Boundary", "3") + Cle("Xp Boundary", "0") + Cle("Ym Boundary", cote) + Cle("Yp Boundary", cote)
                    : Cle("Xm Boundary", cote) + Cle("Xp Boundary", cote) + Cle("Ym Boundary", "3") + Cle("Yp Boundary", "0");
        const std::string position = enX ? "20 5" : "5 20";
        cles += Cle(surVx ? "Nb of Vx Receiving Array" : "Nb of Vy Receiving Array", "1") + "v\n1\n" + position + "\n1 1 1\n";
        EcrireTexte(rep + "Parameters.ini2D", cles + Aluminium);
        const Resultat res = Lancer({rep});
        ASSERT_EQ(res.statut, 0) << res.sortie;
        const Rcv2D t = LireRcv2D(rep + (surVx ? "v_V1.rcv2D" : "v_V2.rcv2D"));
        const double dt = cfl * 0.1 / (1.4142135623730951 * 6.4 * SommeModules[ordre / 2 - 1]);
        // Steps per cell of travel; the incident wave after 30 cells, the echo after 70.
        const double pas = 0.1 / (std::sqrt((ondeS ? 25.9 : 107.2) / 2.7) * dt);
        const int incident = static_cast<int>(30 * pas), echo = static_cast<int>(70 * pas), demi = static_cast<int>(15 * pas);
        const double a = PicSigne(t, incident - demi, incident + demi);
        const double b = PicSigne(t, echo - demi, echo + demi);
        ASSERT_GT(a, 0.3) << "the incident half of the pulse";
        const double r = b / a;
        std::printf("%s: incident %.4f echo %.4f ratio %.4f\n", nom.c_str(), a, b, r);
        EXPECT_NEAR(r, -1.0, 0.03) << "echo / incident";
        if (ordre == 2)
          reference = r;
        else
          EXPECT_NEAR(r, reference, 0.03) << "against the second order";
      }
    }
  }
}

// A source on or next to a free edge radiates the same level at every
// order: the adjusted differences weight the nodes next to the edge
// otherwise than the second order does (the normal velocity on the edge
// line carries 0.354 of a cell instead of half a cell, so that a force
// there radiated 0.71 of the second order's level), and the sources there
// are scaled back.  Aluminium, 0.05 mm cells, a 2 MHz burst (31 cells per
// S wavelength), the same time step at every order; the P wave read 2.5 mm
// straight below the source (Vy and Tyy), against the second order.  The
// same next to a symmetry edge and in the interior, which needed nothing.
TEST(BordsOrdres, SourceLevelOnAndNextToAnEdgeIsTheSameAtEveryOrder) {
  struct CasSource {
    const char* nom;
    const char* champ;  // the emitting field
    int y;              // its row
    const char* code;   // the Ym edge
    double tolerance;
  };
  const CasSource cas[] = {
      {"force_libre", "Vy", 0, "2", 0.02},       // a contact probe's force on the free surface
      {"force_libre_1", "Vy", 1, "2", 0.02},     // one line below it
      {"tangente_libre", "Vx", 0, "2", 0.03},    // along the surface, next to it (read: Vx below)
      {"contrainte_libre", "Tyy", 0, "2", 0.03}, // a normal stress next to the surface
      {"contrainte_symetrie", "Tyy", 0, "1", 0.02},
      {"force_interieur", "Vy", 25, "0", 0.02},
  };
  const int nx = 160, ny = 110, x = 80, profondeur = 50;
  for (const CasSource& c : cas) {
    double reference[2] = {0, 0};
    for (int ordre : {2, 4, 6, 8}) {
      const std::string nom = std::string("niveau_") + c.nom + "_" + std::to_string(ordre);
      SCOPED_TRACE(nom);
      const std::string rep = NouveauRepertoire(nom);
      EcrireCarte(rep + "Geometry.map2D", nx, ny);
      char cfl[32];
      std::snprintf(cfl, sizeof cfl, "%.15g", 0.3 * SommeModules[ordre / 2 - 1]);  // the same DeltaT
      std::string cles = Cle("Vmax    ", "6.4") + Cle("Grid Step", "0.05") + Cle("CFL Coefficient", cfl) +
                         Cle("Simulation Length", "2.2") + Cle("Spatial Order", std::to_string(ordre)) +
                         Cle("PML Type", "1") + Cle("PML Thickness", "10") + Cle("Xm Boundary", "0") +
                         Cle("Xp Boundary", "0") + Cle("Ym Boundary", c.code) + Cle("Yp Boundary", "0");
      cles += Cle(std::string("Nb of ") + c.champ + " Emitting Array", "1") + "1 2 0.8 0.5\n2\n" + std::to_string(x) +
              " " + std::to_string(c.y) + "\n1 1 1 0 0\n0 0\n";
      const bool tangente = std::string(c.champ) == "Vx";
      const std::string position = std::to_string(x) + " " + std::to_string(c.y + profondeur) + "\n1 1 1\n";
      cles += Cle(tangente ? "Nb of Vx Receiving Array" : "Nb of Vy Receiving Array", "1") + "v\n2\n" + position;
      cles += Cle(tangente ? "Nb of Txy Receiving Array" : "Nb of Tyy Receiving Array", "1") + "t\n2\n" + position;
      EcrireTexte(rep + "Parameters.ini2D", cles + Aluminium);
      const Resultat res = Lancer({rep});
      ASSERT_EQ(res.statut, 0) << res.sortie;
      const Rcv2D v = LireRcv2D(rep + (tangente ? "v_V1.rcv2D" : "v_V2.rcv2D"));
      const Rcv2D t = LireRcv2D(rep + (tangente ? "t_T12.rcv2D" : "t_T22.rcv2D"));
      const double pics[2] = {std::fabs(PicSigne(v, 0, v.nbEchantillons)), std::fabs(PicSigne(t, 0, t.nbEchantillons))};
      for (int k = 0; k < 2; k++) {
        ASSERT_GT(pics[k], 0.0);
        if (ordre == 2) {
          reference[k] = pics[k];
          continue;
        }
        std::printf("%s %s: %.4f of the second order\n", nom.c_str(), k == 0 ? "V" : "T", pics[k] / reference[k]);
        EXPECT_NEAR(pics[k] / reference[k], 1.0, c.tolerance) << (k == 0 ? "velocity" : "stress");
      }
    }
  }
}
