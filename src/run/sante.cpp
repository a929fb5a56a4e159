// Run health.  A time step above the stability limit (Vmax below the fastest
// wave speed), a density of 0 or a non-finite input make the fields grow
// without bound or turn to NaN; the outputs would then be worthless while the
// run reports success, and a NaN never replaces a maximum, so the maximum
// maps would even look plausible.  The fields are scanned every 64 steps and
// after the last one, for values that are not finite or beyond 1e25: a
// blow-up caught before it overflows (no physical field comes near it).
#include <cmath>

#include "grid/grid.h"
#include "input/input.h"
#include "run/run.h"

constexpr int PeriodeVerification = 64;
constexpr double AmplitudeLimite = 1e25;

// A count rather than an early exit: the loop vectorises and shares among the
// threads like the kernels, and an integer sum does not depend on its order.
// The comparison is made in double, exactly; NaN fails it.
static bool ChampSain(const float* __restrict champ, long long nb) {
  if (champ == nullptr) return true;
  long long horsLimite = 0;
#pragma omp parallel for schedule(static) reduction(+ : horsLimite) if (nb >= 65536)
  for (long long k = 0; k < nb; k++) horsLimite += !(std::fabs(static_cast<double>(champ[k])) <= AmplitudeLimite);
  return horsLimite == 0;
}

void VerificationStabilite() {
  const int n = IndiceTemps;
  if (n % PeriodeVerification != PeriodeVerification - 1 && n != parametres.IndiceTempsMax - 1) return;
  bool sain = true;
  for (float* const* champ : {&grille.Vx, &grille.Vy, &grille.Txx, &grille.Tyy, &grille.Txy}) sain = sain && ChampSain(*champ, FormeDe(champ).Elements());
  if (sain) return;
  ArretSurErreur("Error: unstable simulation at step %i (fields not finite or beyond 1e25): Vmax must be at least "
                 "the fastest wave speed of the medium, and every input must be finite\n",
                 n);
}
