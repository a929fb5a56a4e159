// Reference copy, kept literally, of the scalar per-node kernel that the fast
// kernel replaced; the tests compare the two bit for bit.  Original notes:
//
// Maximum maps: for every grid position, the largest absolute value a
// quantity has reached since the start of the run.  They are folded in at
// every step and written, in the snapshot format with a time field of 0, at
// every snapshot time and once more at the end; they are never reset.
//
// The speed and kinetic-energy maps take the two velocity components stored
// at the same indices, without the averaging to the cell centre that the
// snapshots use: cheaper at every step, and a maximum does not need the
// centring.
#include <cmath>
#include "grid/grid.h"
#include "input/input.h"
#include "recording/recording.h"
#include "common/common.h"
#include "reference/reference.h"

namespace reference {


// Only a strictly greater value is kept; a comparison with NaN is false, so a
// NaN never replaces a stored maximum.
static inline void Maximum(float& maximum, float valeur) {
  const float q = std::fabs(valeur);
  if (q > maximum) maximum = q;
}

static void MiseAJourChamp(float* maximum, const float* champ, long long nb) {
  for (long long k = 0; k < nb; k++) Maximum(maximum[k], champ[k]);
}

void UpdateMaxSnapshot() {
  const long long x = X, y = Y;
  const int yv = Y, yvp = Y + 1;
  const double r = 1.0 / H;
  if (SnapshotMaxTxx != 0 && MaxTxx != nullptr) MiseAJourChamp(MaxTxx, Txx, x * y);
  if (SnapshotMaxTyy != 0 && MaxTyy != nullptr) MiseAJourChamp(MaxTyy, Tyy, x * y);
  if (SnapshotMaxTxy != 0 && MaxTxy != nullptr) MiseAJourChamp(MaxTxy, Txy, (x + 1) * (y + 1));
  if (SnapshotMaxVx != 0 && MaxVx != nullptr) MiseAJourChamp(MaxVx, Vx, (x + 1) * y);
  if (SnapshotMaxVy != 0 && MaxVy != nullptr) MiseAJourChamp(MaxVy, Vy, x * (y + 1));
  if (SnapshotMaxDiv != 0 && MaxDiv != nullptr) {
    for (int i = 0; i < X; i++)
      for (int j = 0; j < Y; j++) Maximum(MaxDiv[i * yv + j], DivergenceVitesse(i, j, r));
  }
  if (SnapshotMaxCurl != 0 && MaxCurl != nullptr) {
    for (int i = 1; i < X; i++)
      for (int j = 0; j < Y - 1; j++) Maximum(MaxCurl[(i - 1) * (Y - 1) + j], RotationnelVitesse(i, j, r));
  }
  if (SnapshotMaxV != 0 && MaxV != nullptr) {
    for (int i = 0; i < X; i++) {
      for (int j = 0; j < Y; j++) {
        const float vx = Vx[i * yv + j], vy = Vy[i * yvp + j];
        Maximum(MaxV[i * yv + j], std::sqrt(vy * vy + vx * vx));
      }
    }
  }
  if (SnapshotMaxEc != 0 && MaxEc != nullptr) {
    for (int i = 0; i < X; i++) {
      for (int j = 0; j < Y; j++) {
        const float vx = Vx[i * yv + j], vy = Vy[i * yvp + j];
        const float v2 = vy * vy + vx * vx;
        // TableLegerete holds 1/rho: Ec = rho v^2 / 2.
        Maximum(MaxEc[i * yv + j], static_cast<float>(v2 * 0.5 / TableLegerete[Carte[i * yv + j]]));
      }
    }
  }
}

}  // namespace reference
