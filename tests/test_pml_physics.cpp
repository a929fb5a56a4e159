// Physics of the absorbing layers and of the outer boundary conditions, run
// in-process: an initial pulse in the fields, the solver's time step, and the
// fields read directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "test_pml_outils.h"

using namespace pmltest;

namespace {

using Physique = Fixture;

// Traces of Txx (minus the pressure in a fluid) at the given cells, pulse of width sigma centred on
// the cell (si, sj); every position is given in the grid's cells.
std::vector<std::vector<float>> Traces(const GrilleEssai& g, double si, double sj, double sigma,
                                       const std::vector<std::pair<int, int>>& points, int nbPas) {
  Preparer(g);
  ImpulsionPression(si, sj, sigma);
  std::vector<std::vector<float>> t(points.size());
  for (int n = 0; n < nbPas; n++) {
    Pas();
    for (size_t p = 0; p < points.size(); p++) t[p].push_back(txx(points[p].first, points[p].second));
  }
  LiberationMemoire();
  return t;
}

double Maximum(const std::vector<float>& v) {
  double m = 0;
  for (float e : v) m = std::max(m, std::fabs(static_cast<double>(e)));
  return m;
}

double Ecart(const std::vector<float>& a, const std::vector<float>& b) {
  double m = 0;
  for (size_t n = 0; n < a.size(); n++) m = std::max(m, std::fabs(static_cast<double>(a[n]) - b[n]));
  return m;
}

double Decibels(double r) { return 20.0 * std::log10(r); }

// Number of steps for a wave at speed c to travel d cells.
int PasPourParcours(const GrilleEssai& g, double d, double c) {
  const double dt = (g.cfl * g.h) / (1.4142135623730951 * g.vmax);
  return static_cast<int>(d * g.h / c / dt) + 1;
}

// A plane wave meeting the Xp layer at normal incidence, in water: a strip of
// 260 x 2 cells between two symmetry planes (Ym, Yp code 1) keeps the wave
// exactly plane (the pulse is centred between the two rows of cells).  The
// pulse starts at x = 160 and splits in two; the point x = 210 sees the half
// going right, then its echo from the layer, its entrance and its closed
// outer end (path 150 + 2W cells); the other half's echo from Xm comes after
// 370 cells.  The same strip 200 cells longer on the right gives the
// reference trace.
double EchoOndePlane(int w) {
  GrilleEssai g;
  g.x = 260;
  g.y = 2;
  g.w = w;
  g.ym = g.yp = 1;
  const int nbPas = PasPourParcours(g, 150 + 2 * w + 25, 1.5);
  const auto essai = Traces(g, 160, 0.5, 4.0, {{210, 0}}, nbPas);
  GrilleEssai r = g;
  r.x = 460;
  const auto ref = Traces(r, 160, 0.5, 4.0, {{210, 0}}, nbPas);
  return Decibels(Ecart(essai[0], ref[0]) / Maximum(ref[0]));
}

// Echo of the four layers and their corners for a pulse from a point, all
// edges absorbing.  The pulse starts at the centre of a 100 x 100 grid; one
// point lies 10 cells before the Xp edge on the pulse's axis (normal
// incidence), one 10 cells before the XpYp corner on the diagonal.  The same
// pulse on a grid 90 cells larger on each side gives the reference traces,
// whose own echoes arrive after the window.  The window covers the echoes of
// the layers' closed outer ends (on the diagonal, 198 cells for W = 40).
struct Echos {
  double bord, coin; // dB below the incident peak at the same point
};

using Traces2 = std::vector<std::vector<float>>;

const int MargeReference = 90;

GrilleEssai GrilleCarree(int w) {
  GrilleEssai g;
  g.x = g.y = 100;
  g.w = w;
  return g;
}

// Reference traces for every W up to 40: the reference's own echoes come
// after the longest window, so one run serves all.
Traces2 ReferencePonctuelle() {
  GrilleEssai r = GrilleCarree(10);
  const int m = MargeReference;
  r.x = r.y = 100 + 2 * m;
  return Traces(r, 50 + m, 50 + m, 3.0, {{90 + m, 50 + m}, {90 + m, 90 + m}},
                PasPourParcours(r, 100 + 3 * 40 + 15, 1.5));
}

Echos EchosPonctuels(int w, const Traces2& ref) {
  const GrilleEssai g = GrilleCarree(w);
  const auto essai = Traces(g, 50, 50, 3.0, {{90, 50}, {90, 90}}, PasPourParcours(g, 100 + 3 * w + 15, 1.5));
  return {Decibels(Ecart(essai[0], ref[0]) / Maximum(ref[0])), Decibels(Ecart(essai[1], ref[1]) / Maximum(ref[1]))};
}

// A pulse aimed at the XpYp corner from the diagonal point (85, 85), 15 cells
// from both absorbing edges, seen where it starts.  The two edges send back
// their normal-incidence echoes first (entrance at 30 cells of travel, closed
// outer ends at 30 + 2W); the corner square's echo (the corner-reflector path
// through both outer ends, 2 sqrt(2) (15 + W)) comes later, and the far
// edges later still.  Echo levels in dB of the starting amplitude.
struct EchosCoin {
  double bords, coin;
};

double ParcoursCoin(int w) { return 2 * std::sqrt(2.0) * (15 + w); }

Traces2 ReferenceCoin() {
  GrilleEssai r = GrilleCarree(10);
  const int m = 80;
  r.x = r.y = 100 + 2 * m;
  return Traces(r, 85 + m, 85 + m, 3.0, {{85 + m, 85 + m}}, PasPourParcours(r, ParcoursCoin(40) + 20, 1.5));
}

EchosCoin EchoVersLeCoin(int w, const Traces2& ref) {
  const GrilleEssai g = GrilleCarree(w);
  const double tBords = 30 + 2 * w, tCoin = ParcoursCoin(w);
  const int coupure = PasPourParcours(g, 0.5 * (tBords + tCoin), 1.5);
  const auto essai = Traces(g, 85, 85, 3.0, {{85, 85}}, PasPourParcours(g, tCoin + 20, 1.5));
  const std::vector<float> a(essai[0].begin(), essai[0].begin() + coupure), b(ref[0].begin(), ref[0].begin() + coupure);
  const std::vector<float> c(essai[0].begin() + coupure, essai[0].end()), d(ref[0].begin() + coupure, ref[0].end());
  return {Decibels(Ecart(a, b)), Decibels(Ecart(c, d))};
}

// The default layer (CoeffPML 80) is built for an echo of 10^(-80/20): the
// profile damps at the rate 2 d(x) with d growing as x^2 to
// CoeffPML 0.0863 VmaxPML / (W H), so the round trip returns
// exp(-(4/3) 80 0.0863) = -80 dB at any W; the grid adds a little at small W.
TEST_F(Physique, OndePlaneRevientA80dBSousLIncidente) {
  for (int w : {10, 20, 40}) {
    const double db = EchoOndePlane(w);
    std::printf("W = %d: plane wave at normal incidence, echo %.1f dB\n", w, db);
    EXPECT_LT(db, -72.0) << w;
    EXPECT_GT(db, -86.0) << w << ": the echo of the closed outer end must be in the window";
  }
}

TEST_F(Physique, SourcePonctuelleEntreQuatreCouches) {
  const Traces2 ref = ReferencePonctuelle();
  for (int w : {10, 20, 40}) {
    const Echos e = EchosPonctuels(w, ref);
    std::printf("W = %d: point source, echo %.1f dB before the edge, %.1f dB before the corner\n", w, e.bord, e.coin);
    EXPECT_LT(e.bord, -70.0) << w;
    EXPECT_LT(e.coin, -62.0) << w;
  }
}

TEST_F(Physique, ImpulsionVisantUnCoin) {
  const Traces2 ref = ReferenceCoin();
  for (int w : {10, 20, 40}) {
    const EchosCoin c = EchoVersLeCoin(w, ref);
    std::printf("W = %d: pulse aimed at a corner, edge echoes %.1f dB, corner echo %.1f dB\n", w, c.bords, c.coin);
    EXPECT_LT(c.bords, -85.0) << w;
    EXPECT_LT(c.coin, c.bords - 10.0) << w;
  }
}

// Material layers along y, the same for every x: water below j = 8, then two
// solids.  Speeds up to 2.5.
void MilieuStratifie(int i0, int i1) {
  Materiau(1, 2.0, 2.5, 1.2);
  Materiau(2, 1.2, 2.0, 0.9);
  for (int i = i0; i < i1; i++)
    for (int j = 0; j < grille.Y; j++) carte(i, j) = static_cast<unsigned char>(j < 8 ? 0 : (j < 18 ? 1 : 2));
}

// A symmetry edge (code 1) is a mirror: a pulse on the centre line of a full
// grid and the same pulse against the symmetry edge of the half grid give the
// same fields on the shared half, layers of the other edges included.
TEST_F(Physique, PlanDeSymetrieCommeUnMiroir) {
  const int demi = 24, nbPas = 150;
  auto Executer = [&](bool complet, std::vector<std::vector<float>>& sorties) {
    GrilleEssai g;
    g.x = complet ? 2 * demi : demi;
    g.y = 28;
    g.w = 10;
    g.xm = complet ? 0 : 1;
    g.vmax = 2.5;
    Preparer(g);
    MilieuStratifie(0, grille.X);
    const int decalage = complet ? demi : 0;
    // Symmetric about the face line x = demi of the full grid.
    for (int i = 0; i < grille.X; i++)
      for (int j = 0; j < grille.Y; j++) {
        const double di = i - decalage + 0.5, dj = j - 12.0;
        const float f = static_cast<float>(std::exp(-(di * di + dj * dj) / 8.0));
        txx(i, j) = f;
        tyy(i, j) = 0.5f * f;
      }
    for (int n = 0; n < nbPas; n++) {
      Pas();
      if (n % 10 != 9) continue;
      std::vector<float> etat;
      for (int i = 0; i < demi; i++)
        for (int j = 0; j < grille.Y; j++) {
          etat.push_back(txx(decalage + i, j));
          etat.push_back(tyy(decalage + i, j));
          etat.push_back(vx(decalage + i, j));
          etat.push_back(vy(decalage + i, j));
          etat.push_back(txy(decalage + i, j));
        }
      sorties.push_back(etat);
    }
    LiberationMemoire();
  };
  std::vector<std::vector<float>> complet, demiGrille;
  Executer(true, complet);
  Executer(false, demiGrille);
  ASSERT_EQ(complet.size(), demiGrille.size());
  double ecart = 0, maximum = 0;
  for (size_t t = 0; t < complet.size(); t++)
    for (size_t e = 0; e < complet[t].size(); e++) {
      ecart = std::max(ecart, std::fabs(static_cast<double>(complet[t][e]) - demiGrille[t][e]));
      maximum = std::max(maximum, std::fabs(static_cast<double>(complet[t][e])));
    }
  std::printf("mirror: largest difference %.3g of the largest value %.3g\n", ecart, maximum);
  EXPECT_GT(maximum, 0.01);
  EXPECT_LE(ecart, 1e-6 * maximum);
}

// Rayleigh speed of a half-space from (2 - x^2)^2 = 4 sqrt(1 - x^2) sqrt(1 - x^2 / k^2),
// x = cR / cs, k = cp / cs, root between 0.8 and 1.
double VitesseRayleigh(double cp, double cs) {
  const double k2 = (cp / cs) * (cp / cs);
  auto f = [&](double x) {
    const double x2 = x * x;
    return (2 - x2) * (2 - x2) - 4 * std::sqrt(1 - x2) * std::sqrt(1 - x2 / k2);
  };
  double a = 0.5, b = 0.999999;
  for (int n = 0; n < 100; n++) {
    const double m = 0.5 * (a + b);
    if ((f(a) < 0) == (f(m) < 0)) a = m;
    else b = m;
  }
  return 0.5 * (a + b) * cs;
}

// Lag of b behind a, in steps, at the peak of their cross-correlation
// refined by a parabola through its three top values.
double Retard(const std::vector<float>& a, const std::vector<float>& b) {
  const int n = static_cast<int>(a.size());
  std::vector<double> c(n, 0.0);
  for (int l = 0; l < n; l++)
    for (int t = 0; t + l < n; t++) c[l] += static_cast<double>(a[t]) * b[t + l];
  const int l = static_cast<int>(std::max_element(c.begin() + 1, c.end() - 1) - c.begin());
  return l + 0.5 * (c[l - 1] - c[l + 1]) / (c[l - 1] - 2 * c[l] + c[l + 1]);
}

// Free surface (code 2) on a solid of Poisson ratio 1/4: a vertical impulse
// at the surface sends a Rayleigh wave along it at 0.919 cs.  Its speed is
// measured between two surface points 120 cells apart, the pulse's shear
// wavelength being about 30 cells.
TEST_F(Physique, OndeDeRayleighSurUneSurfaceLibre) {
  const double cs = 1.0, cp = std::sqrt(3.0);
  GrilleEssai g;
  g.x = 300;
  g.y = 50;
  g.w = 20;
  g.ym = 2;
  g.vmax = cp;
  g.vmaxPML = cp;
  Preparer(g);
  Materiau(0, 1.0, cp, cs);
  const double sigma = 5.0;
  for (int i = 0; i < grille.X; i++)
    for (int j = 0; j <= grille.Y; j++) vy(i, j) = static_cast<float>(std::exp(-((i - 40.0) * (i - 40.0) + 1.0 * j * j) / (2 * sigma * sigma)));
  const int p1 = 120, p2 = 240;
  const int nbPas = static_cast<int>((p2 - 40 + 4 * sigma) * parametres.H / (0.9 * cs) / parametres.DeltaT);
  std::vector<float> a, b;
  for (int n = 0; n < nbPas; n++) {
    Pas();
    a.push_back(vy(p1, 0));
    b.push_back(vy(p2, 0));
  }
  const double mesure = (p2 - p1) * parametres.H / (Retard(a, b) * parametres.DeltaT);
  const double theorie = VitesseRayleigh(cp, cs);
  std::printf("Rayleigh wave: %.4f mm/us measured, %.4f from the Rayleigh equation (%.2f %%)\n", mesure, theorie,
              100 * (mesure / theorie - 1));
  EXPECT_NEAR(theorie, 0.9194 * cs, 1e-3);
  EXPECT_NEAR(mesure / theorie, 1.0, 0.02);
}

// With CoeffPML = 0 a layer is the interior scheme carried on by the boundary
// materials: before the wave reaches the layer's closed outer row, the sums
// of its split parts equal the fields of a wider grid whose extra cells take
// the material of the last column.
TEST_F(Physique, CoucheSansAmortissementProlongeLaGrille) {
  const int x = 40, w = 30, nbPas = 25; // the front travels 0.7 cell per step at most
  auto Preparation = [&](int largeur, int codeXp) {
    GrilleEssai g;
    g.x = largeur;
    g.y = 30;
    g.w = w;
    g.xp = codeXp;
    g.xm = g.ym = g.yp = 1;
    g.coeffPML = 0.0;
    g.vmax = 2.5;
    Preparer(g);
    MilieuStratifie(0, grille.X);
    ImpulsionPression(33, 14, 2.0);
    // The layer starts at rest: so do the wider grid's extra cells.
    for (int i = x; i < grille.X; i++)
      for (int j = 0; j < grille.Y; j++) txx(i, j) = tyy(i, j) = 0.0f;
  };
  Preparation(x + w + 40, 1);
  for (int n = 0; n < nbPas; n++) Pas();
  const int nyB = grille.Y;
  std::vector<float> bVx(grille.Vx, grille.Vx + (grille.X + 1) * nyB), bVy(grille.Vy, grille.Vy + grille.X * (nyB + 1)), bTxx(grille.Txx, grille.Txx + grille.X * nyB),
      bTyy(grille.Tyy, grille.Tyy + grille.X * nyB), bTxy(grille.Txy, grille.Txy + (grille.X + 1) * (nyB + 1));
  LiberationMemoire();
  Preparation(x, 0);
  for (int n = 0; n < nbPas; n++) Pas();
  double ecart = 0, maximum = 0, dansLaCouche = 0;
  auto Comparer = [&](float a, float b, bool couche) {
    ecart = std::max(ecart, std::fabs(static_cast<double>(a) - b));
    maximum = std::max(maximum, std::fabs(static_cast<double>(b)));
    if (couche) dansLaCouche = std::max(dansLaCouche, std::fabs(static_cast<double>(a)));
  };
  const int ny = grille.Y, nyp = grille.Y + 1;
  for (int i = 0; i <= grille.X; i++)
    for (int j = 0; j < ny; j++) Comparer(vx(i, j), bVx[i * ny + j], false);
  for (int i = 0; i < grille.X; i++)
    for (int j = 0; j < ny; j++) {
      Comparer(txx(i, j), bTxx[i * ny + j], false);
      Comparer(tyy(i, j), bTyy[i * ny + j], false);
    }
  for (int i = 0; i < grille.X; i++)
    for (int j = 0; j <= ny; j++) Comparer(vy(i, j), bVy[i * nyp + j], false);
  for (int i = 0; i <= grille.X; i++)
    for (int j = 0; j <= ny; j++) Comparer(txy(i, j), bTxy[i * nyp + j], false);
  // Layer rows r: Vx on face X+1+r, Txx and Tyy in cell X+r, Vy in cell
  // column X+r, Txy on node line X+1+r.
  for (int r = 0; r < w; r++) {
    for (int k = 0; k < ny; k++) {
      Comparer(Vx_Xp_X[r * ny + k] + Vx_Xp_Y[r * ny + k], bVx[(grille.X + 1 + r) * ny + k], true);
      Comparer(Txx_Xp_X[r * ny + k] + Txx_Xp_Y[r * ny + k], bTxx[(grille.X + r) * ny + k], true);
      Comparer(Tyy_Xp_X[r * ny + k] + Tyy_Xp_Y[r * ny + k], bTyy[(grille.X + r) * ny + k], true);
    }
    for (int k = 0; k <= ny; k++) {
      Comparer(Vy_Xp_X[r * nyp + k] + Vy_Xp_Y[r * nyp + k], bVy[(grille.X + r) * nyp + k], true);
      Comparer(Txy_Xp_X[r * nyp + k] + Txy_Xp_Y[r * nyp + k], bTxy[(grille.X + 1 + r) * nyp + k], true);
    }
  }
  std::printf("undamped layer: largest difference %.3g, largest value %.3g, largest in the layer %.3g\n", ecart,
              maximum, dansLaCouche);
  EXPECT_GT(dansLaCouche, 0.05 * maximum) << "the wave must have entered the layer";
  EXPECT_LE(ecart, 1e-6 * maximum);
}

// A long run in a medium of strong contrasts (water, two solids, a water
// pocket) with every edge absorbing stays finite and steady: the waves leave
// through the layers, and what remains is the static stress that the initial
// pressure leaves in the solids (an eigenstrain's residual stress), which must
// not grow.
TEST_F(Physique, LongueMarcheStable) {
  GrilleEssai g;
  g.x = 40;
  g.y = 40;
  g.w = 10;
  g.vmax = 2.5;
  Preparer(g);
  MilieuStratifie(0, grille.X);
  for (int i = 10; i < 20; i++)
    for (int j = 25; j < 35; j++) carte(i, j) = 0;
  ImpulsionPression(20, 20, 2.0);
  auto Contraintes = [&]() {
    double e = 0;
    for (int k = 0; k < grille.X * grille.Y; k++) e += static_cast<double>(grille.Txx[k]) * grille.Txx[k] + static_cast<double>(grille.Tyy[k]) * grille.Tyy[k];
    for (int k = 0; k < (grille.X + 1) * (grille.Y + 1); k++) e += static_cast<double>(grille.Txy[k]) * grille.Txy[k];
    return e;
  };
  auto Cinetique = [&]() {
    double e = 0;
    for (int k = 0; k < (grille.X + 1) * grille.Y; k++) e += static_cast<double>(grille.Vx[k]) * grille.Vx[k];
    for (int k = 0; k < grille.X * (grille.Y + 1); k++) e += static_cast<double>(grille.Vy[k]) * grille.Vy[k];
    return e;
  };
  double cinetiqueMax = 0, contraintes1000 = 0, contraintesMax = 0;
  for (int n = 1; n <= 4000; n++) {
    Pas();
    cinetiqueMax = std::max(cinetiqueMax, Cinetique());
    if (n == 1000) contraintes1000 = Contraintes();
    if (n > 1000) contraintesMax = std::max(contraintesMax, Contraintes());
  }
  const double cinetique = Cinetique();
  std::printf("after 4000 steps: kinetic %.3g of its peak, stresses at most %.4f of those at step 1000\n",
              cinetique / cinetiqueMax, contraintesMax / contraintes1000);
  EXPECT_TRUE(std::isfinite(contraintesMax));
  EXPECT_LT(cinetique, 1e-3 * cinetiqueMax);
  EXPECT_LT(contraintesMax, 1.1 * contraintes1000);
}

}  // namespace
