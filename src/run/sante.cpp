// Run health.  A time step above the stability limit (Vmax below the fastest
// wave speed), a density of 0 or a non-finite input make the fields grow
// without bound or turn to NaN; the outputs would then be worthless while the
// run reports success, and a NaN never replaces a maximum, so the maximum
// maps would even look plausible.  The fields are scanned every 64 steps and
// after the last one, for values that are not finite or beyond 1e25: a
// blow-up caught before it overflows (no physical field comes near it).
#include <atomic>
#include <cmath>

#include "common/attente.h"
#include "grid/grid.h"
#include "input/input.h"
#include "run/run.h"

constexpr int PeriodeVerification = 64;
constexpr double AmplitudeLimite = 1e25;

// A count rather than an early exit: the loops vectorise and share among the
// threads like the kernels, all five fields in one parallel region, and an
// integer sum does not depend on its order.  The comparison is made in
// double, exactly; NaN fails it.
// This thread's share of one field, inside the parallel region.
static long long HorsLimite(const float* __restrict champ, long long nb) {
  long long horsLimite = 0;
  if (champ == nullptr) return 0;
#pragma omp for schedule(static) nowait
  for (long long k = 0; k < nb; k++) horsLimite += !(std::fabs(static_cast<double>(champ[k])) <= AmplitudeLimite);
  return horsLimite;
}

// The team's count, summed by its threads and read once all have added theirs.
static std::atomic<long long> HorsLimiteEquipe{0};

void VerificationStabilite(int n) {
  if (n % PeriodeVerification != PeriodeVerification - 1 && n != IndiceTempsMax - 1) return;
  EnEquipe(static_cast<long long>(X) * Y >= 65536, [] {
    long long horsLimite = 0;
    for (float* const* champ : {&Vx, &Vy, &Txx, &Tyy, &Txy}) horsLimite += HorsLimite(*champ, FormeDe(champ).Elements());
    HorsLimiteEquipe += horsLimite;
  });
  ParLePremier([n] {
    const long long horsLimite = HorsLimiteEquipe.exchange(0);
    if (horsLimite == 0) return;
    ArretSurErreur("Error: unstable simulation at step %i (fields not finite or beyond 1e25): Vmax must be at least "
                   "the fastest wave speed of the medium, and every input must be finite\n",
                   n);
  });
}
