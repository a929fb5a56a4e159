// Run health.  A time step above the stability limit (Vmax below the fastest
// wave speed), a density of 0 or a non-finite input make the fields grow
// without bound or turn to NaN; the outputs would then be worthless while the
// run reports success, and a NaN never replaces a maximum, so the maximum
// maps would even look plausible.  The fields are scanned every 64 steps and
// after the last one.
#include <cmath>

#include "grid/grid.h"
#include "input/input.h"
#include "run/run.h"

constexpr int PeriodeVerification = 64;

// A count rather than an early exit: the loop vectorises and shares among the
// threads like the kernels, and an integer sum does not depend on its order.
static bool ChampFini(const float* __restrict champ, long long nb) {
  if (champ == nullptr) return true;
  long long nonFinis = 0;
#pragma omp parallel for schedule(static) reduction(+ : nonFinis) if (nb >= 65536)
  for (long long k = 0; k < nb; k++) nonFinis += !std::isfinite(champ[k]);
  return nonFinis == 0;
}

void VerificationStabilite() {
  const int n = IndiceTemps;
  if (n % PeriodeVerification != PeriodeVerification - 1 && n != IndiceTempsMax - 1) return;
  bool fini = true;
  for (float* const* champ : {&Vx, &Vy, &Txx, &Tyy, &Txy}) fini = fini && ChampFini(*champ, FormeDe(champ).Elements());
  if (fini) return;
  ArretSurErreur("Error: unstable simulation at step %i (fields not finite): Vmax must be at least the fastest "
                 "wave speed of the medium, and every input must be finite\n",
                 n);
}
