// The scalar, per-node kernels as they were before the fast kernels replaced
// them: one node at a time, in storage order, on the calling thread.  They
// read and write the same globals as the fast kernels, so a test runs one,
// then the other on the same inputs, and compares the bits.
#pragma once

#include "input/input.h"
#include "pml/pml.h"
#include "solver/noeud.h"

namespace reference {

// The split layer's damping helpers as they were (the run's own now take the
// layer's profiles as an argument).
inline Amortissement AmortissementPML(int n) {
  const double d = profils.AttenuationPML[n];
  return {1.0 - parametres.DeltaT * d, 1.0 / (1.0 + parametres.DeltaT * d)};
}
inline void MiseAJourAmortie(float& p, const Amortissement& a, double increment) {
  p = static_cast<float>((a.avant * p + increment) * a.reciproque);
}

double MoyenneHarmonique2(double p, double q);
double MoyenneHarmonique4(double p, double q, double r, double s);

void CalculVitesses();
void CalculContraintes();
void CalculViscosite();
void UpdateMaxSnapshot();

void CalculPMLBordVitesses(float* Vi_I, float* Vi_J, float* Vj_I, float* Vj_J, float* Tii_I, float* Tii_J,
                           float* Tjj_I, float* Tjj_J, float* Tij_I, float* Tij_J, int N, const char* nom);
void CalculPMLBordContraintes(float* Vi_I, float* Vi_J, float* Vj_I, float* Vj_J, float* Tii_I, float* Tii_J,
                              float* Tjj_I, float* Tjj_J, float* Tij_I, float* Tij_J, int N, const char* nom);
void CalculPMLCoinVitesses(float* Vx_X, float* Vx_Y, float* Vy_X, float* Vy_Y, float* Txx_X, float* Txx_Y,
                           float* Tyy_X, float* Tyy_Y, float* Txy_X, float* Txy_Y, const char* nom);
void CalculPMLCoinContraintes(float* Vx_X, float* Vx_Y, float* Vy_X, float* Vy_Y, float* Txx_X, float* Txx_Y,
                              float* Tyy_X, float* Tyy_Y, float* Txy_X, float* Txy_Y, const char* nom);

}  // namespace reference
