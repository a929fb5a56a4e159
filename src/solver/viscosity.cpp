// Viscous attenuation (TypeAbsorption 1): a Kelvin-Voigt solid, whose stress
// carries besides the elastic term a viscosity times the strain rate,
//
//   Txx += X11 dVx/dx + X12 dVy/dy     Tyy += X12 dVx/dx + X22 dVy/dy
//   Txy += X33 (dVx/dy + dVy/dx).
//
// Each step adds the viscosity times the change of the velocity differences
// over the step (velocities after the whole velocity half-step, edges and
// sources included, minus those saved at its start), scaled by 1/H, so that
// the increments summed over the run give the viscosity times the strain rate
// reached.  The edge nodes of Txy and the absorbing layers carry no viscous
// term; the cells next to the edges do, through the edge velocities.
//
// Rows are shared among the threads and swept run by run of constant
// material (plages.h), like the elastic update.
#include <cstring>

#include "common/attente.h"
#include "common/common.h"
#include "grid/grid.h"
#include "input/input.h"
#include "solver/plages.h"
#include "solver/solver.h"

void SauvegardeVitesseOld(const VueEtat& e) {
  const Grille& g = e.g;
  if (g.Vx_Old == nullptr || g.Vy_Old == nullptr) return; // only created for TypeAbsorption 1
  std::memcpy(g.Vx_Old, g.Vx, sizeof(float) * static_cast<std::size_t>(g.X + 1) * static_cast<std::size_t>(g.Y));
  std::memcpy(g.Vy_Old, g.Vy, sizeof(float) * static_cast<std::size_t>(g.X) * static_cast<std::size_t>(g.Y + 1));
}

namespace {

// Txy <- Txy + e d on [debut, fin), d the change over the step of
// (Vx(i,j) - Vx(i,j-1)) + (Vy(i,j) - Vy(i-1,j)).
inline void Cisaillement(float* __restrict t, const float* __restrict u, const float* __restrict uOld,
                         const float* __restrict v, const float* __restrict vOld, int nyp, int debut, int fin,
                         double e) {
  for (int j = debut; j < fin; j++) {
    const float maintenant = (u[j] - u[j - 1]) + (v[j] - v[j - nyp]);
    const float avant = (uOld[j] - uOld[j - 1]) + (vOld[j] - vOld[j - nyp]);
    const float d = maintenant - avant;
    t[j] = static_cast<float>(t[j] + e * d);
  }
}

// The rows of the step, inside the parallel region: shared among the threads.
void LignesViscosite(const VueEtat& etat) {
  const Grille& g = etat.g;
  const int nx = g.X, ny = g.Y, nyp = g.Y + 1;
  const double r = 1.0 / etat.p.H;
  const double *x11 = etat.m.TableX11, *x12 = etat.m.TableX12, *x22 = etat.m.TableX22, *x33 = etat.m.TableX33;
  const unsigned char* carte = g.Carte;
  const float *vx = g.Vx, *vy = g.Vy, *vxOld = g.Vx_Old, *vyOld = g.Vy_Old;
  float *txx = g.Txx, *tyy = g.Tyy, *txy = g.Txy;
#pragma omp for schedule(static) nowait
  for (int i = 0; i < nx; i++) {
    const long long l = static_cast<long long>(i) * ny, lp = static_cast<long long>(i) * nyp;
    const unsigned char* c = carte + l;
    float* __restrict a = txx + l;
    float* __restrict b = tyy + l;
    const float *u = vx + l, *uOld = vxOld + l, *v = vy + lp, *vOld = vyOld + lp;
    for (int d = 0; d < ny;) {
      const int e = FinPlage(c, d, ny);
      const double k11 = x11[c[d]], k12 = x12[c[d]], k22 = x22[c[d]];
      for (int j = d; j < e; j++) {
        const float da = (u[ny + j] - u[j]) - (uOld[ny + j] - uOld[j]);
        const float dc = (v[j + 1] - v[j]) - (vOld[j + 1] - vOld[j]);
        a[j] = static_cast<float>(a[j] + (da * k11 + dc * k12) * r);
        b[j] = static_cast<float>(b[j] + (da * k12 + dc * k22) * r);
      }
      d = e;
    }
    // Shear viscosity: four-cell harmonic mean, so a node touching a
    // fluid-like cell (X33 = 0) gets no shear increment.
    if (i == 0) continue;
    const unsigned char* cm = c - ny;
    float* t = txy + lp;
    for (int d = 0; d < ny;) {
      const int e = FinPlage2(cm, c, d, ny);
      if (d > 0) {
        const double m = MoyenneHarmonique4(x33[cm[d - 1]], x33[cm[d]], x33[c[d - 1]], x33[c[d]]);
        Cisaillement(t, u, uOld, v, vOld, nyp, d, d + 1, m * r);
      }
      const double m = MoyenneHarmonique4(x33[cm[d]], x33[cm[d]], x33[c[d]], x33[c[d]]);
      Cisaillement(t, u, uOld, v, vOld, nyp, d + 1, e, m * r);
      d = e;
    }
  }
}

}  // namespace

void CalculViscosite(const VueEtat& e) {
  if (e.g.Vx_Old == nullptr || e.g.Vy_Old == nullptr) return;
  EnEquipe(static_cast<long long>(e.g.X) * e.g.Y >= SeuilParallele, [&e] { LignesViscosite(e); });
}
