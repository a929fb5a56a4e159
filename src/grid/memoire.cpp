// The memory a run needs, checked before it is taken.  calloc of a block the
// machine cannot hold may still succeed (pages are only given when touched),
// and the run is then killed by the system without a word; counting first
// turns this into an error message.
#include <unistd.h>

#include "common/common.h"
#include "grid/grid.h"
#include "input/input.h"

unsigned long long MemoireDisponible = 0;

unsigned long long LimiteMemoire() {
  if (MemoireDisponible == 0) {
    const long pages = ::sysconf(_SC_PHYS_PAGES), taille = ::sysconf(_SC_PAGE_SIZE);
    MemoireDisponible = pages > 0 && taille > 0 ? static_cast<unsigned long long>(pages) * taille : ~0ULL;
  }
  return MemoireDisponible;
}

// The sizes of AllocationGrilles and AllocationCouchesPML, element by element.
unsigned long long OctetsGrilles() {
  const unsigned long long x = X > 0 ? X : 0, y = Y > 0 ? Y : 0, w = W > 0 ? W : 0;
  const unsigned long long cellules = x * y, faceX = (x + 1) * y, faceY = x * (y + 1), coins = (x + 1) * (y + 1);
  unsigned long long flottants = faceX + faceY + 2 * cellules + coins;
  if (SnapshotUx != 0) flottants += faceX;
  if (SnapshotUy != 0) flottants += faceY;
  if (SnapshotMaxTxx != 0) flottants += cellules;
  if (SnapshotMaxTyy != 0) flottants += cellules;
  if (SnapshotMaxTxy != 0) flottants += coins;
  if (SnapshotMaxVx != 0) flottants += faceX;
  if (SnapshotMaxVy != 0) flottants += faceY;
  if (SnapshotMaxV != 0) flottants += cellules;
  if (SnapshotMaxEc != 0) flottants += cellules;
  if (SnapshotMaxCurl != 0 && x > 0 && y > 0) flottants += (x - 1) * (y - 1);
  if (SnapshotMaxDiv != 0) flottants += cellules;
  if (TypeAbsorption == 1) flottants += faceX + faceY;

  // Absorbing layers: ten arrays per absorbing edge, ten per corner between
  // two of them.
  auto bord = [&](unsigned long long n) {
    return 2 * (w * n + (w + 1) * (n + 1) + 2 * (w + 1) * n + w * (n + 1));
  };
  const unsigned long long coin = 2 * (2 * w * (w + 1) + 2 * (w + 1) * (w + 1) + w * w);
  const bool xp = ConditionBordXp == 0, xm = ConditionBordXm == 0, yp = ConditionBordYp == 0,
             ym = ConditionBordYm == 0;
  flottants += (xp ? bord(y) : 0) + (xm ? bord(y) : 0) + (yp ? bord(x) : 0) + (ym ? bord(x) : 0);
  flottants += ((xp && yp) + (xp && ym) + (xm && yp) + (xm && ym)) * coin;
  const unsigned long long nmax = (x > y ? x : y) + 1;
  flottants += nmax + 2 * (w + 1);

  unsigned long long octets = flottants * sizeof(float) + cellules * (ModePhotoAc != 0 ? 2 : 1) + nmax;
  octets += (2 * w + 1) * sizeof(double);
  return octets;
}

void VerificationMemoire() {
  if (OctetsGrilles() > LimiteMemoire()) ArretSurErreur("Error: not enough memory\n");
}
