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
#include "solver/noeud.h"
#include "solver/plages.h"
#include "solver/solver.h"

namespace {

template <int K, bool Q> void LigneVitesses(const VueEtat& e, int i) {
  const int nx = e.g.X, ny = e.g.Y, nyp = e.g.Y + 1;
  const PlagesInterieures p = PlagesInterieuresDuRayon(K, nx, ny);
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
    // Vx(i, j) between cells (i-1, j) and (i, j): Txx across x, Txy along y.
    if (i >= p.noeudDebut && i < p.noeudFinX) {
      const unsigned char* cm = c - ny;
      float* v = vx + static_cast<long long>(i) * ny;
      const float* t = txx + static_cast<long long>(i) * ny;
      const float* s = txy + static_cast<long long>(i) * nyp + 1;
      for (int a = p.celluleDebut; a < p.celluleFinY;) {
        const int e = FinPlage2(cm, c, a, p.celluleFinY);
        const double b = CoefficientFace(legerete, cm[a], c[a], dtsh);
        const double q = Q ? FacteurFace(qm, cm[a], c[a]) : 1.0;
        Avance<K, Q>(v, t, ny, s, 1, a, e, b, q);
        a = e;
      }
    }
    // Vy(i, j) between cells (i, j-1) and (i, j): Txy across x, Tyy along y.
    if (i < p.celluleDebut || i >= p.celluleFinX) return;
    float* v = vy + static_cast<long long>(i) * nyp;
    const float* s = txy + static_cast<long long>(i + 1) * nyp;
    const float* t = tyy + static_cast<long long>(i) * ny;
    for (int a = p.noeudDebut; a < p.noeudFinY;) {
      const int e = FinPlage(c, a, p.noeudFinY);
      {
        const double b = CoefficientFace(legerete, c[a - 1], c[a], dtsh);
        const double q = Q ? FacteurFace(qm, c[a - 1], c[a]) : 1.0;
        Avance<K, Q>(v, s, nyp, t, 1, a, a + 1, b, q);
      }
      const double b = CoefficientFace(legerete, c[a], c[a], dtsh);
      const double q = Q ? FacteurFace(qm, c[a], c[a]) : 1.0;
      Avance<K, Q>(v, s, nyp, t, 1, a + 1, e, b, q);
      a = e;
    }
  }
}

template <int K, bool Q> void LigneContraintes(const VueEtat& e, int i) {
  const int nx = e.g.X, ny = e.g.Y, nyp = e.g.Y + 1;
  const PlagesInterieures p = PlagesInterieuresDuRayon(K, nx, ny);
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
    if (i >= p.celluleDebut && i < p.celluleFinX) {
      float* a = txx + static_cast<long long>(i) * ny;
      float* b = tyy + static_cast<long long>(i) * ny;
      const float* u = vx + static_cast<long long>(i + 1) * ny;
      const float* w = vy + static_cast<long long>(i) * nyp + 1;
      for (int d = p.celluleDebut; d < p.celluleFinY;) {
        const int e = FinPlage(c, d, p.celluleFinY);
        const unsigned char m = c[d];
        AvanceNormales<K, Q>(a, b, u, ny, w, d, e, c11[m], c12[m], c22[m], dtsh, Q ? qm[m] : 1.0);
        d = e;
      }
    }
    // Shear at the cell corners (i, j): four-cell harmonic mean of C33, so a
    // node that touches a fluid cell carries no shear stress.  Vx along y,
    // Vy across x.
    if (i < p.noeudDebut || i >= p.noeudFinX) return;
    const unsigned char* cm = c - ny;
    float* t = txy + static_cast<long long>(i) * nyp;
    const float* u = vx + static_cast<long long>(i) * ny;
    const float* w = vy + static_cast<long long>(i) * nyp;
    for (int a = p.noeudDebut; a < p.noeudFinY;) {
      const int e = FinPlage2(cm, c, a, p.noeudFinY);
      {
        const double g = CoefficientCisaillement(c33, cm[a - 1], cm[a], c[a - 1], c[a], dtsh);
        const double q = Q ? FacteurCoin(qm, cm[a - 1], cm[a], c[a - 1], c[a]) : 1.0;
        Avance<K, Q>(t, u, 1, w, nyp, a, a + 1, g, q);
      }
      const double g = CoefficientCisaillement(c33, cm[a], cm[a], c[a], c[a], dtsh);
      const double q = Q ? FacteurCoin(qm, cm[a], cm[a], c[a], c[a]) : 1.0;
      Avance<K, Q>(t, u, 1, w, nyp, a + 1, e, g, q);
      a = e;
    }
  }
}

// The row kernel of the run's stencil and attenuation.
using Noyau = void (*)(const VueEtat&, int);
template <bool Vitesses, int K> Noyau NoyauDe(bool q) {
  if constexpr (Vitesses) return q ? LigneVitesses<K, true> : LigneVitesses<K, false>;
  return q ? LigneContraintes<K, true> : LigneContraintes<K, false>;
}

template <bool Vitesses> Noyau Choix(const VueEtat& e) {
  const bool q = e.p.TypeAbsorption == 2;
  switch (RayonStencil(e.p.OrdreSpatial)) {
    case 2: return NoyauDe<Vitesses, 2>(q);
    case 3: return NoyauDe<Vitesses, 3>(q);
    case 4: return NoyauDe<Vitesses, 4>(q);
    default: return NoyauDe<Vitesses, 1>(q);
  }
}

}  // namespace

void LigneInterieureVitesses(const VueEtat& e, int i) { Choix<true>(e)(e, i); }

void LigneInterieureContraintes(const VueEtat& e, int i) { Choix<false>(e)(e, i); }

void LignesInterieuresVitesses(const VueEtat& e) {
  const int nx = e.g.X;
  const Noyau ligne = Choix<true>(e);
#pragma omp for schedule(static) nowait
  for (int i = 0; i < nx; i++) ligne(e, i);
}

void LignesInterieuresContraintes(const VueEtat& e) {
  const int nx = e.g.X;
  const Noyau ligne = Choix<false>(e);
#pragma omp for schedule(static) nowait
  for (int i = 0; i < nx; i++) ligne(e, i);
}

void CalculVitesses(const VueEtat& e) {
#pragma omp parallel if (static_cast<long long>(e.g.X) * e.g.Y >= SeuilParallele)
  LignesInterieuresVitesses(e);
}

void CalculContraintes(const VueEtat& e) {
#pragma omp parallel if (static_cast<long long>(e.g.X) * e.g.Y >= SeuilParallele)
  LignesInterieuresContraintes(e);
}
