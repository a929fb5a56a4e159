// Array source files: every element plays back its own recorded trace, one
// sample per time step, without delay or weighting.  The file is a receiver
// file read back, so the traces a receiver array recorded in one run can
// drive an array at the same place in the next one (time reversal).
//
// Layout, little-endian, no padding:
//   char Orientation | int32 NbElements, Position1, Position2, Pitch,
//   ElementWidth | double (grid step, ignored) | int32 NbSamples |
//   double (sampling period, ignored) | NbElements*NbSamples doubles,
//   element-major.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grid/grid.h"
#include "input/input.h"
#include "common/common.h"
#include "sources/sources.h"
#include "sources/sources_internal.h"

void ActivationBarretteSourceFile(float* champ, const BarretteSourceFile* barrette, int nx, int ny, long long debut,
                                  long long fin) {
  const int n = IndiceTemps;
  const int nb = barrette->NbElements;
  if (n < 0 || n >= barrette->NbSamples || nb <= 0 || barrette->Data == nullptr) return;
  if (parametres.SourceType != 1 && parametres.SourceType != 2) return;
  const char o = barrette->Orientation;
  const bool selonY = OrientationSelonY(o);
  // Kinds "A" to "D" pass the receivers' fit check but drive nothing.
  if (!selonY && !OrientationSelonX(o)) return;

  const long long p1 = barrette->Position1, p2 = barrette->Position2, pas = barrette->Pitch;
  for (int k = 0; k < nb; k++) {
    if (!ElementDansLignes(selonY, p1, k * pas, barrette->ElementWidth, debut, fin)) continue;
    const double v = barrette->Data[static_cast<long long>(k) * barrette->NbSamples + n];
    DepotElement(champ, nx, ny, selonY, p1, p2, k * pas, barrette->ElementWidth, v, debut, fin);
  }
}

