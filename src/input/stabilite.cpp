// The time step against the stability limit of each material of the map,
// checked once the map is loaded and before the first step, so that a step
// that can only grow is refused instead of run to a wrong result.
//
// Leapfrog in time on the staggered grid (J. Virieux, Geophysics 51 (1986)
// 889-901): a plane wave exp(i(kx x + ky y)) sees each centred difference as
// (2i/H) sin(k H/2) times the sum of the magnitudes of the stencil's
// coefficients, largest at kx = ky = pi/H.  There the velocity-stress system
// of an orthotropic material reduces to the 2 x 2 matrix (4/H^2) L
// [[C11 + C33, C12 + C33], [C12 + C33, C22 + C33]], and the scheme is stable
// while DeltaT^2 (4/H^2) L lambda <= 4, lambda the larger eigenvalue of the
// bracket: DeltaT^2 lambda L <= H^2.  For an isotropic material lambda L =
// 2 C11 / rho, the limit H / (sqrt 2 vP) of the time step's own formula.
#include <cmath>

#include "common/common.h"
#include "common/stencils.h"
#include "input/input.h"

namespace {

// lambda L: the largest eigenvalue of the fastest mode times the reciprocal density.
struct ModeRapide {
  double lambda, L;
};
ModeRapide ModeLePlusRapide(int m, double sommeCoefficients) {
  const double a = milieu.TableC11[m] + milieu.TableC33[m];
  const double d = milieu.TableC22[m] + milieu.TableC33[m];
  const double b = milieu.TableC12[m] + milieu.TableC33[m];
  const double demiEcart = (a - d) / 2;
  return {((a + d) / 2 + std::sqrt(demiEcart * demiEcart + b * b)) * (sommeCoefficients * sommeCoefficients),
          milieu.TableLegerete[m]};
}

}  // namespace

double SommeCoefficientsStencil() {
  const StencilSpatial* s = StencilDOrdre(parametres.OrdreSpatial);
  return s != nullptr ? s->sommeModules : 1.0;
}

bool PasDeTempsAuDelaDeLaLimite(int m, double sommeCoefficients, double* vmaxRequise) {
  const ModeRapide r = ModeLePlusRapide(m, sommeCoefficients);
  const double produit = parametres.DeltaT * parametres.DeltaT * r.lambda * r.L;
  if (!std::isfinite(produit) || !(r.L > 0)) return false;
  if (!(produit > parametres.H * parametres.H * (1 + 1e-9))) return false;
  // The run's step already divides by its own stencil's sum: the Vmax that
  // holds is CoeffDeltaT times the fastest speed, scaled by how much wider
  // the judged stencil is than the run's.
  *vmaxRequise = parametres.CoeffDeltaT * std::sqrt(r.lambda * r.L / 2) / SommeCoefficientsStencil();
  return true;
}

void VerificationLimiteStabilite(const bool presents[256], double sommeCoefficients) {
  for (int m = 0; m < 256; m++) {
    double vmax = 0;
    if (presents[m] && PasDeTempsAuDelaDeLaLimite(m, sommeCoefficients, &vmax))
      ArretSurErreur("Error: the time step is beyond the stability limit of material %i: Vmax must be at least %.6g\n",
                     m, vmax);
  }
}

void VerificationLimiteStabiliteCarte(const unsigned char* carte, long long nbCellules, double sommeCoefficients) {
  bool presents[256] = {};
  for (long long k = 0; k < nbCellules; k++) presents[carte[k]] = true;
  VerificationLimiteStabilite(presents, sommeCoefficients);
}
