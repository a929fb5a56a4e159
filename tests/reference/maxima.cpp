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
  if (parametres.SnapshotMaxTxx != 0 && grille.MaxTxx != nullptr) MiseAJourChamp(grille.MaxTxx, grille.Txx, x * y);
  if (parametres.SnapshotMaxTyy != 0 && grille.MaxTyy != nullptr) MiseAJourChamp(grille.MaxTyy, grille.Tyy, x * y);
  if (parametres.SnapshotMaxTxy != 0 && grille.MaxTxy != nullptr) MiseAJourChamp(grille.MaxTxy, grille.Txy, (x + 1) * (y + 1));
  if (parametres.SnapshotMaxVx != 0 && grille.MaxVx != nullptr) MiseAJourChamp(grille.MaxVx, grille.Vx, (x + 1) * y);
  if (parametres.SnapshotMaxVy != 0 && grille.MaxVy != nullptr) MiseAJourChamp(grille.MaxVy, grille.Vy, x * (y + 1));
  if (parametres.SnapshotMaxDiv != 0 && grille.MaxDiv != nullptr) {
    for (int i = 0; i < grille.X; i++)
      for (int j = 0; j < grille.Y; j++) Maximum(grille.MaxDiv[i * yv + j], DivergenceVitesse(i, j, r));
  }
  if (parametres.SnapshotMaxCurl != 0 && grille.MaxCurl != nullptr) {
    for (int i = 1; i < grille.X; i++)
      for (int j = 0; j < grille.Y - 1; j++) Maximum(grille.MaxCurl[(i - 1) * (grille.Y - 1) + j], RotationnelVitesse(i, j, r));
  }
  if (parametres.SnapshotMaxV != 0 && grille.MaxV != nullptr) {
    for (int i = 0; i < grille.X; i++) {
      for (int j = 0; j < grille.Y; j++) {
        const float vx = grille.Vx[i * yv + j], vy = grille.Vy[i * yvp + j];
        Maximum(grille.MaxV[i * yv + j], std::sqrt(vy * vy + vx * vx));
      }
    }
  }
  if (parametres.SnapshotMaxEc != 0 && grille.MaxEc != nullptr) {
    for (int i = 0; i < grille.X; i++) {
      for (int j = 0; j < grille.Y; j++) {
        const float vx = grille.Vx[i * yv + j], vy = grille.Vy[i * yvp + j];
        const float v2 = vy * vy + vx * vx;
        // TableLegerete holds 1/rho: Ec = rho v^2 / 2.
        Maximum(grille.MaxEc[i * yv + j], static_cast<float>(v2 * 0.5 / milieu.TableLegerete[grille.Carte[i * yv + j]]));
      }
    }
  }
}

}  // namespace reference
