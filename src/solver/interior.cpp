// Interior updates of the first-order velocity-stress equations,
//
//   rho dVx/dt = dTxx/dx + dTxy/dy        dTxx/dt = C11 dVx/dx + C12 dVy/dy
//   rho dVy/dt = dTxy/dx + dTyy/dy        dTyy/dt = C12 dVx/dx + C22 dVy/dy
//                                          dTxy/dt = C33 (dVx/dy + dVy/dx)
//
// on the staggered grid of grid.h (J. Virieux, Geophysics 51 (1986) 889-901).
// Differences of stored values are formed in single precision, coefficients
// and increments in double precision, and each sum is rounded once on store.
//
// Each row of nodes is swept run by run (plages.h): the material coefficient
// of a run is formed once, then a plain loop updates its nodes.  Rows are
// independent within a half step: one thread takes a block of them (a
// worksharing loop, so that a half step can share its parallel region with
// the layers), or the single sweep of a whole step walks them one by one
// (step/pas.cpp); every node sees the same operations in the same order
// whatever the thread count or vector width.
#include <cmath>

#include "common/common.h"
#include "grid/grid.h"
#include "input/input.h"
#include "solver/plages.h"
#include "solver/solver.h"

namespace {

// Coefficient b*DeltaTsurH of a velocity face, b being the reciprocal of the
// mean density of its two cells (no zero test: a density of 0 is a user error
// that shows as infinities).
inline double CoefficientFace(const double* legerete, unsigned char m1, unsigned char m2, double dtsh) {
  return 2.0 / (1.0 / legerete[m1] + 1.0 / legerete[m2]) * dtsh;
}

// Coefficient g*DeltaTsurH of an interior shear node, g being the four-cell
// harmonic mean of C33, 0 when one of the four is 0.
inline double CoefficientCisaillement(const double* c33, unsigned char p, unsigned char q, unsigned char r,
                                      unsigned char s, double dtsh) {
  const double g = c33[p] * c33[q] * c33[r] * c33[s] == 0.0
                       ? 0.0
                       : 4.0 / (((1.0 / c33[p] + 1.0 / c33[q]) + 1.0 / c33[r]) + 1.0 / c33[s]);
  return g * dtsh;
}

// Per-step amplitude factor of a node shared by two or four cells: geometric mean.
inline double FacteurFace(const double* qm, unsigned char m1, unsigned char m2) {
  return std::sqrt(qm[m1] * qm[m2]);
}
inline double FacteurCoin(const double* qm, unsigned char p, unsigned char q, unsigned char r, unsigned char s) {
  return std::sqrt(std::sqrt(qm[p] * qm[q] * qm[r] * qm[s]));
}

// v <- v + b d on [debut, fin), then v <- v q when Q (TypeAbsorption 2): the
// factor of a node only reads that node, so applying it at once changes nothing.
template <bool Q>
inline void Avance(float* __restrict v, const float* __restrict gauche1, const float* __restrict droite1,
                   const float* __restrict gauche2, const float* __restrict droite2, int debut, int fin,
                   double b, double q) {
  for (int j = debut; j < fin; j++) {
    const float d = (droite1[j] - gauche1[j]) + (droite2[j] - gauche2[j]);
    const float n = static_cast<float>(v[j] + b * d);
    v[j] = Q ? static_cast<float>(n * q) : n;
  }
}

template <bool Q> void LigneVitesses(const VueEtat& e, int i) {
  const int ny = e.g.Y, nyp = e.g.Y + 1;
  const double dtsh = e.p.DeltaTsurH;
  const double* legerete = e.m.TableLegerete;
  const double* qm = e.m.TableQModel;
  const unsigned char* carte = e.g.Carte;
  float* vx = e.g.Vx;
  float* vy = e.g.Vy;
  const float* txx = e.g.Txx;
  const float* tyy = e.g.Tyy;
  const float* txy = e.g.Txy;
  {
    const unsigned char* c = carte + static_cast<long long>(i) * ny;
    // Vx(i, j) between cells (i-1, j) and (i, j):
    //   (Txx(i,j) - Txx(i-1,j)) + (Txy(i,j+1) - Txy(i,j)).
    if (i > 0) {
      const unsigned char* cm = c - ny;
      float* v = vx + static_cast<long long>(i) * ny;
      const float* t = txx + static_cast<long long>(i) * ny;
      const float* s = txy + static_cast<long long>(i) * nyp;
      for (int a = 0; a < ny;) {
        const int e = FinPlage2(cm, c, a, ny);
        const double b = CoefficientFace(legerete, cm[a], c[a], dtsh);
        const double q = Q ? FacteurFace(qm, cm[a], c[a]) : 1.0;
        Avance<Q>(v, t - ny, t, s, s + 1, a, e, b, q);
        a = e;
      }
    }
    // Vy(i, j) between cells (i, j-1) and (i, j):
    //   (Txy(i+1,j) - Txy(i,j)) + (Tyy(i,j) - Tyy(i,j-1)).
    float* v = vy + static_cast<long long>(i) * nyp;
    const float* s = txy + static_cast<long long>(i) * nyp;
    const float* t = tyy + static_cast<long long>(i) * ny;
    for (int a = 0; a < ny;) {
      const int e = FinPlage(c, a, ny);
      if (a > 0) {
        const double b = CoefficientFace(legerete, c[a - 1], c[a], dtsh);
        const double q = Q ? FacteurFace(qm, c[a - 1], c[a]) : 1.0;
        Avance<Q>(v, s, s + nyp, t - 1, t, a, a + 1, b, q);
      }
      const double b = CoefficientFace(legerete, c[a], c[a], dtsh);
      const double q = Q ? FacteurFace(qm, c[a], c[a]) : 1.0;
      Avance<Q>(v, s, s + nyp, t - 1, t, a + 1, e, b, q);
      a = e;
    }
  }
}

template <bool Q>
inline void AvanceNormales(float* __restrict txx, float* __restrict tyy, const float* __restrict vx,
                           const float* __restrict vy, int ny, int debut, int fin, double c11, double c12,
                           double c22, double dtsh, double q) {
  for (int j = debut; j < fin; j++) {
    const float a = vx[ny + j] - vx[j];
    const float c = vy[j + 1] - vy[j];
    const float nxx = static_cast<float>(txx[j] + (c11 * a + c12 * c) * dtsh);
    const float nyy = static_cast<float>(tyy[j] + (c12 * a + c22 * c) * dtsh);
    txx[j] = Q ? static_cast<float>(nxx * q) : nxx;
    tyy[j] = Q ? static_cast<float>(nyy * q) : nyy;
  }
}

template <bool Q> void LigneContraintes(const VueEtat& e, int i) {
  const int ny = e.g.Y, nyp = e.g.Y + 1;
  const double dtsh = e.p.DeltaTsurH;
  const double *c11 = e.m.TableC11, *c12 = e.m.TableC12, *c22 = e.m.TableC22, *c33 = e.m.TableC33;
  const double* qm = e.m.TableQModel;
  const unsigned char* carte = e.g.Carte;
  const float* vx = e.g.Vx;
  const float* vy = e.g.Vy;
  float* txx = e.g.Txx;
  float* tyy = e.g.Tyy;
  float* txy = e.g.Txy;
  {
    const unsigned char* c = carte + static_cast<long long>(i) * ny;
    {
      float* a = txx + static_cast<long long>(i) * ny;
      float* b = tyy + static_cast<long long>(i) * ny;
      const float* u = vx + static_cast<long long>(i) * ny;
      const float* w = vy + static_cast<long long>(i) * nyp;
      for (int d = 0; d < ny;) {
        const int e = FinPlage(c, d, ny);
        const unsigned char m = c[d];
        AvanceNormales<Q>(a, b, u, w, ny, d, e, c11[m], c12[m], c22[m], dtsh, Q ? qm[m] : 1.0);
        d = e;
      }
    }
    // Shear at the cell corners (i, j), 1 <= i < X, 1 <= j < Y: four-cell
    // harmonic mean of C33, so a node that touches a fluid cell carries no
    // shear stress.  (Vx(i,j) - Vx(i,j-1)) + (Vy(i,j) - Vy(i-1,j)).
    if (i == 0) return;
    const unsigned char* cm = c - ny;
    float* t = txy + static_cast<long long>(i) * nyp;
    const float* u = vx + static_cast<long long>(i) * ny;
    const float* w = vy + static_cast<long long>(i) * nyp;
    for (int a = 0; a < ny;) {
      const int e = FinPlage2(cm, c, a, ny);
      if (a > 0) {
        const double g = CoefficientCisaillement(c33, cm[a - 1], cm[a], c[a - 1], c[a], dtsh);
        const double q = Q ? FacteurCoin(qm, cm[a - 1], cm[a], c[a - 1], c[a]) : 1.0;
        Avance<Q>(t, u - 1, u, w - nyp, w, a, a + 1, g, q);
      }
      const double g = CoefficientCisaillement(c33, cm[a], cm[a], c[a], c[a], dtsh);
      const double q = Q ? FacteurCoin(qm, cm[a], cm[a], c[a], c[a]) : 1.0;
      Avance<Q>(t, u - 1, u, w - nyp, w, a + 1, e, g, q);
      a = e;
    }
  }
}

}  // namespace

void LigneInterieureVitesses(const VueEtat& e, int i) {
  if (e.p.TypeAbsorption == 2) {
    LigneVitesses<true>(e, i);
  } else {
    LigneVitesses<false>(e, i);
  }
}

void LigneInterieureContraintes(const VueEtat& e, int i) {
  if (e.p.TypeAbsorption == 2) {
    LigneContraintes<true>(e, i);
  } else {
    LigneContraintes<false>(e, i);
  }
}

void LignesInterieuresVitesses(const VueEtat& e) {
  const int nx = e.g.X;
#pragma omp for schedule(static) nowait
  for (int i = 0; i < nx; i++) LigneInterieureVitesses(e, i);
}

void LignesInterieuresContraintes(const VueEtat& e) {
  const int nx = e.g.X;
#pragma omp for schedule(static) nowait
  for (int i = 0; i < nx; i++) LigneInterieureContraintes(e, i);
}

void CalculVitesses(const VueEtat& e) {
#pragma omp parallel if (static_cast<long long>(e.g.X) * e.g.Y >= SeuilParallele)
  LignesInterieuresVitesses(e);
}

void CalculContraintes(const VueEtat& e) {
#pragma omp parallel if (static_cast<long long>(e.g.X) * e.g.Y >= SeuilParallele)
  LignesInterieuresContraintes(e);
}
