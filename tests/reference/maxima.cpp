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
  const long long x = grille.X, y = grille.Y;
  const int yv = grille.Y, yvp = grille.Y + 1;
  const double r = 1.0 / parametres.H;
  if (Grandeurs[SnapshotMaxTxx].interrupteur != 0 && Grandeurs[SnapshotMaxTxx].carte != nullptr) MiseAJourChamp(Grandeurs[SnapshotMaxTxx].carte, grille.Txx, x * y);
  if (Grandeurs[SnapshotMaxTyy].interrupteur != 0 && Grandeurs[SnapshotMaxTyy].carte != nullptr) MiseAJourChamp(Grandeurs[SnapshotMaxTyy].carte, grille.Tyy, x * y);
  if (Grandeurs[SnapshotMaxTxy].interrupteur != 0 && Grandeurs[SnapshotMaxTxy].carte != nullptr) MiseAJourChamp(Grandeurs[SnapshotMaxTxy].carte, grille.Txy, (x + 1) * (y + 1));
  if (Grandeurs[SnapshotMaxVx].interrupteur != 0 && Grandeurs[SnapshotMaxVx].carte != nullptr) MiseAJourChamp(Grandeurs[SnapshotMaxVx].carte, grille.Vx, (x + 1) * y);
  if (Grandeurs[SnapshotMaxVy].interrupteur != 0 && Grandeurs[SnapshotMaxVy].carte != nullptr) MiseAJourChamp(Grandeurs[SnapshotMaxVy].carte, grille.Vy, x * (y + 1));
  if (Grandeurs[SnapshotMaxDiv].interrupteur != 0 && Grandeurs[SnapshotMaxDiv].carte != nullptr) {
    for (int i = 0; i < grille.X; i++)
      for (int j = 0; j < grille.Y; j++) Maximum(Grandeurs[SnapshotMaxDiv].carte[i * yv + j], DivergenceVitesse(i, j, r));
  }
  if (Grandeurs[SnapshotMaxCurl].interrupteur != 0 && Grandeurs[SnapshotMaxCurl].carte != nullptr) {
    for (int i = 1; i < grille.X; i++)
      for (int j = 0; j < grille.Y - 1; j++) Maximum(Grandeurs[SnapshotMaxCurl].carte[(i - 1) * (grille.Y - 1) + j], RotationnelVitesse(i, j, r));
  }
  if (Grandeurs[SnapshotMaxV].interrupteur != 0 && Grandeurs[SnapshotMaxV].carte != nullptr) {
    for (int i = 0; i < grille.X; i++) {
      for (int j = 0; j < grille.Y; j++) {
        const float vx = grille.Vx[i * yv + j], vy = grille.Vy[i * yvp + j];
        Maximum(Grandeurs[SnapshotMaxV].carte[i * yv + j], std::sqrt(vy * vy + vx * vx));
      }
    }
  }
  if (Grandeurs[SnapshotMaxEc].interrupteur != 0 && Grandeurs[SnapshotMaxEc].carte != nullptr) {
    for (int i = 0; i < grille.X; i++) {
      for (int j = 0; j < grille.Y; j++) {
        const float vx = grille.Vx[i * yv + j], vy = grille.Vy[i * yvp + j];
        const float v2 = vy * vy + vx * vx;
        // TableLegerete holds 1/rho: Ec = rho v^2 / 2.
        Maximum(Grandeurs[SnapshotMaxEc].carte[i * yv + j], static_cast<float>(v2 * 0.5 / milieu.TableLegerete[grille.Carte[i * yv + j]]));
      }
    }
  }
}

}  // namespace reference
