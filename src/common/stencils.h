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
// RayonMaxStencil, the reader accepts every order of the table and the time
// step follows SommeModules.
#pragma once

constexpr int RayonMaxStencil = 4;

struct StencilSpatial {
  int ordre;                   // the value of "Spatial Order"
  int rayon;                   // K: the samples on each side of a node
  double a[RayonMaxStencil];   // a_1 .. a_K
  double sommeModules;         // sum of |a_k|
};

constexpr StencilSpatial StencilsSpatiaux[] = {
    {2, 1, {1.0, 0, 0, 0}, 1.0},
    {4, 2, {9.0 / 8, -1.0 / 24, 0, 0}, 9.0 / 8 + 1.0 / 24},
    {6, 3, {75.0 / 64, -25.0 / 384, 3.0 / 640, 0}, 75.0 / 64 + 25.0 / 384 + 3.0 / 640},
    {8, 4, {1225.0 / 1024, -245.0 / 3072, 49.0 / 5120, -5.0 / 7168},
     1225.0 / 1024 + 245.0 / 3072 + 49.0 / 5120 + 5.0 / 7168},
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
