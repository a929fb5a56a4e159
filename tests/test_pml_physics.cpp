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

// Pressure traces (Txx) at the given cells, pulse of width sigma centred on
// the cell (si, sj); every position is given in the grid's cells.
std::vector<std::vector<float>> Traces(const Grille& g, double si, double sj, double sigma,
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
int PasPourParcours(const Grille& g, double d, double c) {
  const double dt = (g.cfl * g.h) / (1.4142135623730951 * g.vmax);
  return static_cast<int>(d * g.h / c / dt) + 1;
}

// A plane wave meeting the Xp layer at normal incidence, in water: a strip of
// 200 x 2 cells between two symmetry planes (Ym, Yp code 1) keeps the wave
// exactly plane.  The pulse starts at x = 100 and splits in two; the point
// x = 150 sees the half going right, then its echo from the layer, its
// entrance and its closed outer end (path 150 + 2W cells).  The same strip
// 200 cells longer on the right gives the reference trace.
double EchoOndePlane(int w) {
  Grille g;
  g.x = 200;
  g.y = 2;
  g.w = w;
  g.ym = g.yp = 1;
  const int nbPas = PasPourParcours(g, 150 + 2 * w + 25, 1.5);
  const auto essai = Traces(g, 100, 0.5, 4.0, {{150, 0}}, nbPas);
  // Plane pulse: ImpulsionPression varies with j too; Y = 2 and a centre on
  // the line between the two rows gives both rows the same values.
  Grille r = g;
  r.x = 400;
  const auto ref = Traces(r, 100, 0.5, 4.0, {{150, 0}}, nbPas);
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

Echos EchosPonctuels(int w) {
  const int n = 100, marge = 90;
  const double sigma = 3.0;
  Grille g;
  g.x = g.y = n;
  g.w = w;
  const int nbPas = PasPourParcours(g, 100 + 3 * w + 15, 1.5);
  const auto essai = Traces(g, 50, 50, sigma, {{90, 50}, {90, 90}}, nbPas);
  Grille r = g;
  r.x = r.y = n + 2 * marge;
  const auto ref = Traces(r, 50 + marge, 50 + marge, sigma, {{90 + marge, 50 + marge}, {90 + marge, 90 + marge}}, nbPas);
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

EchosCoin EchoVersLeCoin(int w) {
  const int n = 100, marge = 80;
  Grille g;
  g.x = g.y = n;
  g.w = w;
  const double tBords = 30 + 2 * w, tCoin = 2 * std::sqrt(2.0) * (15 + w);
  const int coupure = PasPourParcours(g, 0.5 * (tBords + tCoin), 1.5);
  const int nbPas = PasPourParcours(g, tCoin + 20, 1.5);
  const auto essai = Traces(g, 85, 85, 3.0, {{85, 85}}, nbPas);
  Grille r = g;
  r.x = r.y = n + 2 * marge;
  const auto ref = Traces(r, 85 + marge, 85 + marge, 3.0, {{85 + marge, 85 + marge}}, nbPas);
  const std::vector<float> a(essai[0].begin(), essai[0].begin() + coupure), b(ref[0].begin(), ref[0].begin() + coupure);
  const std::vector<float> c(essai[0].begin() + coupure, essai[0].end()), d(ref[0].begin() + coupure, ref[0].end());
  return {Decibels(Ecart(a, b)), Decibels(Ecart(c, d))};
}

TEST_F(Physique, EchoDesCouchesAIncidenceNormale) {
  for (int w : {10, 20, 40}) {
    std::printf("W = %d: plane wave echo %.1f dB\n", w, EchoOndePlane(w));
  }
}

TEST_F(Physique, EchoDesCouchesEtDesCoins) {
  for (int w : {10, 20, 40}) {
    const Echos e = EchosPonctuels(w);
    std::printf("W = %d: edge echo %.1f dB, corner echo %.1f dB\n", w, e.bord, e.coin);
    const EchosCoin c = EchoVersLeCoin(w);
    std::printf("W = %d: aimed at corner: edges %.1f dB, corner %.1f dB\n", w, c.bords, c.coin);
  }
}

}  // namespace
