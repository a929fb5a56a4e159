// Staggered first-derivative stencils of the spatial orders the solver
// offers.  With the samples f(x + (k - 1/2) H) of a staggered field,
//
//   H df/dx (x) ~ sum_{k=1..K} a_k (f(x + (k - 1/2) H) - f(x - (k - 1/2) H)),
//
// the coefficients a_k are the Taylor ones of order 2K (A. R. Levander,
// Geophysics 53 (1988) 1425-1436; B. Fornberg, Math. Comp. 51 (1988)
// 699-706).  A plane wave sees the stencil as (2i/H) sum_k a_k
// sin((2k-1) k_x H/2); at k_x = pi/H its magnitude is (2/H) sum_k |a_k|, which
// scales the stability limit of the time step.
//
// A new order is a row here: the kernels are written for any radius K up to
// RayonMaxStencil, the reader accepts every order of the table, the time
// step follows sommeModules, and the check tool and the Python toolkit take
// the recommended settings from the same row (wave2d-check --settings).
//
// The recommended settings come from the dispersion relation of the scheme
// (docs/validation/dispersion.py, docs/physics.md#spatial-order): the pulse
// of signal code 11 after 20 wavelengths in water alone, worst direction.
// Order 2 at 15 cells by the project's rule (the slowest wave speed over the
// top of the band, 1.5 f, times H) and CFL 0.99 is the reference; each higher
// order's row is the CFL fraction and the grid that reach the same waveform
// error at the least cost in cell updates (cells^3 S / CFL), the cells
// rounded up to half a cell.  The floor is the grid that matches order 2 at
// its floor of 10 cells.  Above its CFL the leapfrog's time error takes over
// from the stencil's, and a higher order needs nearly the cells of order 2
// (order 4 at CFL 0.99: 12.3 by the rule).
#pragma once

constexpr int RayonMaxStencil = 4;

struct StencilSpatial {
  int ordre;                   // the value of "Spatial Order"
  int rayon;                   // K: the samples on each side of a node
  double a[RayonMaxStencil];   // a_1 .. a_K
  double sommeModules;         // sum of |a_k|
  double cflConseille;         // recommended "CFL Coefficient"
  double cellulesParLongueur;  // cells per wavelength by the rule: the accuracy of order 2 at 15
  double cellulesMinimum;      // the floor: the accuracy of order 2 at 10 cells
  // Cost of one cell update against order 2, for run-time estimates: the
  // measured time per step of an order over that of order 2 on one thread
  // (400 x 400 cells with 10-cell layers, docs/physics.md).
  double coutRelatif;
};

constexpr StencilSpatial StencilsSpatiaux[] = {
    {2, 1, {1.0, 0, 0, 0}, 1.0, 0.99, 15.0, 10.0, 1.0},
    {4, 2, {9.0 / 8, -1.0 / 24, 0, 0}, 9.0 / 8 + 1.0 / 24, 0.5, 5.5, 4.0, 2.0},
    {6, 3, {75.0 / 64, -25.0 / 384, 3.0 / 640, 0}, 75.0 / 64 + 25.0 / 384 + 3.0 / 640, 0.35, 4.5, 3.0, 3.6},
    {8, 4, {1225.0 / 1024, -245.0 / 3072, 49.0 / 5120, -5.0 / 7168},
     1225.0 / 1024 + 245.0 / 3072 + 49.0 / 5120 + 5.0 / 7168, 0.3, 3.5, 2.5, 4.3},
};
constexpr int NbStencilsSpatiaux = sizeof StencilsSpatiaux / sizeof StencilsSpatiaux[0];

// The row of an order; null when the table has none.
inline const StencilSpatial* StencilDOrdre(int ordre) {
  for (const StencilSpatial& s : StencilsSpatiaux)
    if (s.ordre == ordre) return &s;
  return nullptr;
}

// K of an order; 1 for an order the table lacks (the reader refuses those).
inline int RayonStencil(int ordre) {
  const StencilSpatial* s = StencilDOrdre(ordre);
  return s != nullptr ? s->rayon : 1;
}
