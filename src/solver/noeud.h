// The pointwise physics of the velocity-stress scheme, written once for a
// stencil of any radius K (common/stencils.h) and used by every kernel that
// updates a node: the interior rows (interior.cpp), the grid's edge nodes
// (step/bords.cpp), the split and convolutional layers (pml/edges.cpp,
// pml/corners.cpp, pml/cpml.cpp) and the frame of the wider stencils
// (step/cadre.cpp):
//
//   rho dVx/dt = dTxx/dx + dTxy/dy        dTxx/dt = C11 dVx/dx + C12 dVy/dy
//   rho dVy/dt = dTxy/dx + dTyy/dy        dTyy/dt = C12 dVx/dx + C22 dVy/dy
//                                          dTxy/dt = C33 (dVx/dy + dVy/dx)
//
// on the staggered grid of grid.h (J. Virieux, Geophysics 51 (1986) 889-901;
// A. R. Levander, Geophysics 53 (1988) 1425-1436 for the fourth-order
// stencil).  What a node does is here: its derivative (DifferenceCentree),
// its material coefficient (the means of the cells around it), and its
// update, plain, as one damped part of a split field (J.-P. Berenger,
// J. Comput. Phys. 114 (1994) 185-200; F. Collino and C. Tsogka, Geophysics
// 66 (2001) 294-307), or with a derivative stretched by the convolutional
// layer's memory variable (D. Komatitsch and R. Martin, Geophysics 72 (2007)
// SM155-SM167).  The kernels only walk their storage and hand each node its
// samples, coefficients and profiles.
//
// Every kernel reads its samples through a pointer to the sample just after
// the node and the stride between samples (1 along y, the row length along
// x), so that one function serves both axes and every layout: the grid, the
// frame's extended grid, and a split field's two parts (SommeParties).
//
// Precision: each derivative is formed in single precision (under K > 1 each
// difference scaled by its coefficient, summed in increasing k); a plain
// node sums its two derivatives in single precision, then scales by its
// coefficient in double precision; a damped part or a stretched derivative
// is formed in double precision; each new value is rounded once on store.
// Single-precision derivatives keep a wider stencil's rows as vectorisable
// as the second order's: the loads grow, not the width.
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
template <int K, int k, class P> inline void AjouteTermes(float& d, const P& p, long long s) {
  if constexpr (k <= K) {
    d += static_cast<float>(CoefficientStencil<K>(k - 1)) * (p[(k - 1) * s] - p[-k * s]);
    AjouteTermes<K, k + 1, P>(d, p, s);
  }
}

// The samples of a split field (the layers' storage): the sum of its two
// parts, in single precision, at every read.
struct SommeParties {
  const float* a;
  const float* b;
  float operator[](long long i) const { return a[i] + b[i]; }
  SommeParties operator+(long long o) const { return {a + o, b + o}; }
};

// P: a pointer to the samples, or SommeParties.
template <int K, class P> inline float DifferenceCentree(const P& p, long long s) {
  if constexpr (K == 1) {
    return p[0] - p[-s];
  } else {
    // Unrolled at compile time, so that every row loop around it vectorises.
    float d = static_cast<float>(CoefficientStencil<K>(0)) * (p[0] - p[-s]);
    AjouteTermes<K, 2, P>(d, p, s);
    return d;
  }
}

// Material coefficients, from the materials of the cells around a node.
// Coefficient of a node that one cell holds alone, table[m]*DeltaTsurH: b of
// the grid's edge velocities and a layer's normal velocity, C33 of a corner
// of the grid.
inline double CoefficientCellule(const double* table, unsigned char m, double dtsh) { return table[m] * dtsh; }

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

// The same for a shear node on an edge, between two cells.
inline double CoefficientCisaillementBord(const double* c33, unsigned char p, unsigned char q, double dtsh) {
  return MoyenneHarmonique2(c33[p], c33[q]) * dtsh;
}

// Per-step amplitude factor of a node shared by two or four cells: geometric mean.
inline double FacteurFace(const double* qm, unsigned char m1, unsigned char m2) { return std::sqrt(qm[m1] * qm[m2]); }
inline double FacteurCoin(const double* qm, unsigned char p, unsigned char q, unsigned char r, unsigned char s) {
  return std::sqrt(std::sqrt(qm[p] * qm[q] * qm[r] * qm[s]));
}

// The updates of a node.  F <- F + c D, D the sum of its derivatives.
inline float Incremente(float f, double c, float d) { return static_cast<float>(f + c * d); }

// A normal stress: T <- T + (c1 D1 + c2 D2) DeltaTsurH.
inline float IncrementeNormale(float t, double c1, float d1, double c2, float d2, double dtsh) {
  return static_cast<float>(t + (c1 * d1 + c2 * d2) * dtsh);
}

// One part of a split field, damped by the profile d of its axis (1 - dt d,
// 1 / (1 + dt d); 1 and 1 undamped): P <- ((1 - dt d) P + c D) / (1 + dt d),
// centred in time.  An undamped part gives P + c D to the bit.
struct Amortissement {
  double avant = 1.0;      // 1 - dt d
  double reciproque = 1.0; // 1 / (1 + dt d)
};
inline float Amortie(float p, const Amortissement& a, double increment) {
  return static_cast<float>((a.avant * p + increment) * a.reciproque);
}

// The convolutional layer's memory variable of a derivative D, advanced by
// psi' = b psi + a D and rounded on store; its value at the middle of the
// field's time step, (psi + psi') / 2.
inline double Memoire(float& psi, double b, double a, float d) {
  const float ancien = psi;
  const float nouveau = static_cast<float>(b * ancien + a * d);
  psi = nouveau;
  return 0.5 * (static_cast<double>(ancien) + nouveau);
}
// The derivative stretched across a layer: D / kappa + psi (ik = 1 / kappa).
inline double Etiree(float d, float& psi, double b, double a, double ik) {
  const double m = Memoire(psi, b, a, d);
  return d * ik + m;
}
// Along a layer damped along itself: no stretch.
inline double EtireeLong(float d, float& psi, double b, double a) {
  const double m = Memoire(psi, b, a, d);
  return d + m;
}
// F <- F + c1 E1 + c2 E2, from two derivatives of which one at least is
// stretched (E: double precision).
inline float IncrementeEtiree(float f, double c1, double e1, double c2, double e2) {
  return static_cast<float>(f + c1 * e1 + c2 * e2);
}

// v <- v + b (D1 + D2) on [debut, fin) of a row, the derivatives D1 and D2
// along strides s1 and s2 from p1 and p2 (indexed like v), then v <- v q when
// Q (TypeAbsorption 2): the factor of a node only reads that node.
template <int K, bool Q>
inline void Avance(float* __restrict v, const float* __restrict p1, long long s1, const float* __restrict p2,
                   long long s2, int debut, int fin, double b, double q) {
  for (int j = debut; j < fin; j++) {
    const float d = DifferenceCentree<K>(p1 + j, s1) + DifferenceCentree<K>(p2 + j, s2);
    const float n = Incremente(v[j], b, d);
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
    const float a = DifferenceCentree<K>(vx + j, sx);
    const float c = DifferenceCentree<K>(vy + j, 1);
    const float nxx = IncrementeNormale(txx[j], c11, a, c12, c, dtsh);
    const float nyy = IncrementeNormale(tyy[j], c12, a, c22, c, dtsh);
    txx[j] = Q ? static_cast<float>(nxx * q) : nxx;
    tyy[j] = Q ? static_cast<float>(nyy * q) : nyy;
  }
}
