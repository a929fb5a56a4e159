// The rules of the grid's edges shared by the grid's own edge nodes and the
// absorbing layers: which edge codes mirror which value into the ghost beyond
// the edge, the per-step amplitude factor and the material means of the
// stencils.  A leaf: it includes nothing.
#pragma once

// Edge codes whose update of the edge nodes mirrors the inner value, negated,
// into the ghost beyond the edge: the normal stress for the velocity update
// (free surface, codes 2 and 4), the tangential velocity for the shear-stress
// update (rigid, codes 3 and 4).  Code 0 reads the absorbing layer instead.
inline bool MiroirVitesse(int code) { return code == 2 || code == 4; }
inline bool MiroirContrainte(int code) { return code == 3 || code == 4; }

// The factor of an additive source's value at node (x, y) of a grid field
// (the grid's own array, grille.Vx ...): the second order's weight of that
// node over the weight the wider stencils' free-edge differences give it
// (step/cadre.cpp), so that a source next to a free edge radiates the same
// level at every order; 1 at the second order and away from free edges.
double FacteurSourceBord(const float* champ, long long x, long long y);

// p <- p q, rounded once: the per-step amplitude factor of TypeAbsorption 2.
inline void Facteur(float& p, double q) { p = static_cast<float>(p * q); }

// Material means shared by the stencils: 0 when a product of the values is 0.
inline double MoyenneHarmonique2(double p, double q) {
  if (p * q == 0.0) return 0.0;
  return 2.0 / (1.0 / p + 1.0 / q);
}

inline double MoyenneHarmonique4(double p, double q, double r, double s) {
  if (p * q * r * s == 0.0) return 0.0;
  return 4.0 / (((1.0 / p + 1.0 / q) + 1.0 / r) + 1.0 / s);
}
