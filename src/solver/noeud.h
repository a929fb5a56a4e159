// The pointwise physics of the velocity-stress scheme, written once for a
// stencil of any radius K (common/stencils.h) and used by the interior rows
// (interior.cpp) and the frame of the wider stencils (step/cadre.cpp):
//
//   rho dVx/dt = dTxx/dx + dTxy/dy        dTxx/dt = C11 dVx/dx + C12 dVy/dy
//   rho dVy/dt = dTxy/dx + dTyy/dy        dTyy/dt = C12 dVx/dx + C22 dVy/dy
//                                          dTxy/dt = C33 (dVx/dy + dVy/dx)
//
// on the staggered grid of grid.h (J. Virieux, Geophysics 51 (1986) 889-901;
// A. R. Levander, Geophysics 53 (1988) 1425-1436 for the fourth-order
// stencil).  Every kernel reads its fields through a pointer to the sample
// just after the node and the stride between samples (1 along y, the row
// length along x), so that one function serves both axes and every layout
// with the grid's (the grid itself, the frame's extended grid).
//
// Precision: each derivative is formed in single precision (under K > 1 each
// difference scaled by its coefficient, summed in increasing k), the two
// derivatives of a node summed in single precision, then scaled by the
// node's coefficient in double precision; each new value is rounded once on
// store.  Single-precision derivatives keep a wider stencil's rows as
// vectorisable as the second order's: the loads grow, not the width.
#pragma once

#include <cmath>

#include "common/regles_bord.h"
#include "common/stencils.h"

template <int K> constexpr double CoefficientStencil(int k) {
  static_assert(K >= 1 && K <= RayonMaxStencil, "stencil radius");
  static_assert(StencilsSpatiaux[K - 1].rayon == K, "the stencil table lists the radii 1, 2, ... in order");
  return StencilsSpatiaux[K - 1].a[k];
}

// H times the derivative at a node whose first sample after it is p[0] and
// first sample before it p[-s]: sum_k a_k (p[(k-1)s] - p[-ks]), in single
// precision, the coefficients rounded to single precision, summed in
// increasing k.
template <int K, int k> inline void AjouteTermes(float& d, const float* p, long long s) {
  if constexpr (k <= K) {
    d += static_cast<float>(CoefficientStencil<K>(k - 1)) * (p[(k - 1) * s] - p[-k * s]);
    AjouteTermes<K, k + 1>(d, p, s);
  }
}

template <int K> inline float DifferenceCentree(const float* p, long long s) {
  if constexpr (K == 1) {
    return p[0] - p[-s];
  } else {
    // Unrolled at compile time, so that every row loop around it vectorises.
    float d = static_cast<float>(CoefficientStencil<K>(0)) * (p[0] - p[-s]);
    AjouteTermes<K, 2>(d, p, s);
    return d;
  }
}

// Material means, from the materials of the cells around a node.
// Coefficient b*DeltaTsurH of a velocity face, b being the reciprocal of the
// mean density of its two cells (no zero test: a density of 0 is a user error
// that shows as infinities).
inline double CoefficientFace(const double* legerete, unsigned char m1, unsigned char m2, double dtsh) {
  return 2.0 / (1.0 / legerete[m1] + 1.0 / legerete[m2]) * dtsh;
}

// Coefficient g*DeltaTsurH of a shear node, g being the four-cell harmonic
// mean of C33, 0 when one of the four is 0.
inline double CoefficientCisaillement(const double* c33, unsigned char p, unsigned char q, unsigned char r,
                                      unsigned char s, double dtsh) {
  return MoyenneHarmonique4(c33[p], c33[q], c33[r], c33[s]) * dtsh;
}

// Per-step amplitude factor of a node shared by two or four cells: geometric mean.
inline double FacteurFace(const double* qm, unsigned char m1, unsigned char m2) { return std::sqrt(qm[m1] * qm[m2]); }
inline double FacteurCoin(const double* qm, unsigned char p, unsigned char q, unsigned char r, unsigned char s) {
  return std::sqrt(std::sqrt(qm[p] * qm[q] * qm[r] * qm[s]));
}

// v <- v + b (D1 + D2) on [debut, fin) of a row, the derivatives D1 and D2
// along strides s1 and s2 from p1 and p2 (indexed like v), then v <- v q when
// Q (TypeAbsorption 2): the factor of a node only reads that node.
template <int K, bool Q>
inline void Avance(float* __restrict v, const float* __restrict p1, long long s1, const float* __restrict p2,
                   long long s2, int debut, int fin, double b, double q) {
  for (int j = debut; j < fin; j++) {
    const auto d = DifferenceCentree<K>(p1 + j, s1) + DifferenceCentree<K>(p2 + j, s2);
    const float n = static_cast<float>(v[j] + b * d);
    v[j] = Q ? static_cast<float>(n * q) : n;
  }
}

// Txx, Tyy <- + (c11 Dx + c12 Dy, c12 Dx + c22 Dy) DeltaTsurH on [debut, fin),
// Dx from Vx (pointer to Vx of row i+1, stride ny), Dy from Vy (pointer to Vy
// of the same row shifted by one, stride 1).
template <int K, bool Q>
inline void AvanceNormales(float* __restrict txx, float* __restrict tyy, const float* __restrict vx, long long sx,
                           const float* __restrict vy, int debut, int fin, double c11, double c12, double c22,
                           double dtsh, double q) {
  for (int j = debut; j < fin; j++) {
    const auto a = DifferenceCentree<K>(vx + j, sx);
    const auto c = DifferenceCentree<K>(vy + j, 1);
    const float nxx = static_cast<float>(txx[j] + (c11 * a + c12 * c) * dtsh);
    const float nyy = static_cast<float>(tyy[j] + (c12 * a + c22 * c) * dtsh);
    txx[j] = Q ? static_cast<float>(nxx * q) : nxx;
    tyy[j] = Q ? static_cast<float>(nyy * q) : nyy;
  }
}
