// Damped update shared by the edge and corner layers.
#pragma once

#include "input/input.h"
#include "pml/pml.h"

// Damping of one profile index n, computed once per row (or column).
struct Amortissement {
  double avant;      // 1 - dt d(n)
  double reciproque; // 1 / (1 + dt d(n))
};

inline Amortissement AmortissementPML(int n) {
  const double d = AttenuationPML[n];
  return {1.0 - DeltaT * d, 1.0 / (1.0 + DeltaT * d)};
}

// P <- ((1 - dt d) P + D) / (1 + dt d), in double precision, rounded on store.
inline void MiseAJourAmortie(float& p, const Amortissement& a, double increment) {
  p = static_cast<float>((a.avant * p + increment) * a.reciproque);
}
