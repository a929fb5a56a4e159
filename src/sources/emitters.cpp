// Emitter arrays: a row of N equal elements of w adjacent cells, first cells
// p cells apart, driving one field component with the array's signal.
//
//   orientation "1"/"X"  (along y, on the line x = Position1)
//
//       y ->  |<-- w -->|        |<-- w -->|        |<-- w -->|
//             [ elem 0  ]  ...   [ elem 1  ]  ...   [ elem 2  ]
//             ^ Position2        ^ + p              ^ + 2p
//
//   orientation "2"/"Y" is the same along x, on the line y = Position2.
//
// Each element plays the signal weighted by an apodisation law and delayed
// by whole time steps: a focusing law (path difference from the focal point
// to the element and to the array's edge) and a linear steering law (the
// delay across the aperture of a plane wave leaving at angle theta).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grid/grid.h"
#include "input/input.h"
#include "common/common.h"
#include "sources/sources.h"
#include "sources/sources_internal.h"

// Weight of element k: 1 raised cosine (0 at both ends, 2 in the middle),
// 2 quarter cosine (1 down to nearly 0), otherwise uniform.
static double ApodisationElement(int loi, int k, int n) {
  if (loi == 1) return n == 1 ? 0.0 : 1.0 - std::cos(k * 6.283186 / (n - 1));
  if (loi == 2) return n == 1 ? 1.0 : std::cos(k * 1.5707965 / (n - 1));
  return 1.0;
}

// Shift of element k in whole time steps (<= 0 for a positive velocity: the
// element reads the signal later).  theta is the steering angle in the array's
// frame and s the steering span (a time) across the whole aperture.
static long long DecalageElement(const BarretteEmission* barrette, int k, double theta, double s) {
  const int n = barrette->NbElements;
  const double c = barrette->Velocity;
  long long focalisation = 0;
  // Without a speed there is no travel time to turn into a delay.
  if (barrette->Focus != 0 && c != 0.0) {
    const double f2 = static_cast<double>(static_cast<long long>(barrette->Focus) * barrette->Focus);
    const double u = ((n - 1) * (-0.5) + k) * barrette->Pitch;
    if (barrette->Focus > 0) {
      // Converging: path from the focus to the element minus that to the edge.
      const double bord = (n - 1) * 0.5 * barrette->Pitch;
      focalisation = TronqueEntier((std::sqrt(f2 + u * u) - std::sqrt(f2 + bord * bord)) * (parametres.H / c) *
                                   (1.0 / parametres.DeltaT));
    } else {
      // Diverging from a virtual source |F| cells behind the array.
      focalisation = TronqueEntier((std::sqrt(f2 + u * u) - std::sqrt(f2)) * (parametres.H / c) * (-1.0 / parametres.DeltaT));
    }
  }
  long long orientation = 0;
  if (theta < 0.0) {
    orientation = n > 1 ? TronqueEntier((1.0 / parametres.DeltaT) * s * (1.0 - static_cast<double>(k) / (n - 1)))
                        : TronqueEntier((1.0 / parametres.DeltaT) * s);
  } else if (n > 1) {
    orientation = -static_cast<long long>(TronqueEntier((1.0 / parametres.DeltaT) * s * (static_cast<double>(k) / (n - 1))));
  }
  return focalisation + orientation;
}

void ActivationBarretteEmission(float* champ, const BarretteEmission* barrette, int nx, int ny, long long debut,
                                long long fin) {
  const int n = barrette->NbElements;
  if (n <= 0 || barrette->Signal == nullptr) return;
  if (parametres.SourceType != 1 && parametres.SourceType != 2) return;
  const bool selonY = OrientationSelonY(barrette->Orientation);
  if (!selonY && !OrientationSelonX(barrette->Orientation)) return;

  // A generated signal lasts the whole run; a file signal its stored length.
  const long long dureeImposee = barrette->SignalType > 0 ? parametres.IndiceTempsMax : barrette->SignalLength;
  if (parametres.SourceType == 2 && IndiceTemps >= dureeImposee) return;

  // Along y a positive angle fires the low-y end first and tilts the beam
  // toward +y; along x the angle is negated, so the high-x end fires first.
  const double theta = selonY ? barrette->SteeringAngle : -barrette->SteeringAngle;
  double s = 0.0;
  if (barrette->Velocity != 0.0) {
    const long long ouverture = static_cast<long long>(n - 1) * barrette->Pitch;
    s = std::sin(theta * 0.01745277777777778) * static_cast<double>(ouverture) * parametres.H / barrette->Velocity;
  }

  const long long p1 = barrette->Position1, p2 = barrette->Position2, pas = barrette->Pitch;
  for (int k = 0; k < n; k++) {
    if (!ElementDansLignes(selonY, p1, k * pas, barrette->ElementWidth, debut, fin)) continue;
    const long long m = IndiceTemps + DecalageElement(barrette, k, theta, s);
    if (m < 0 || m >= parametres.IndiceTempsMax) continue;
    const double v = barrette->Signal[m] * ApodisationElement(barrette->Apodisation, k, n);
    DepotElement(champ, nx, ny, selonY, p1, p2, k * pas, barrette->ElementWidth, v, debut, fin);
  }
}

// A frequency shift below every source's band keeps the absorption of the
// propagating waves: the lowest of them.
double FrequenceCentraleEmission() {
  double f0 = 0.0;
  for (const Composante& c : Composantes)
    for (int k = 0; k < *c.nbEmission; k++) {
      const BarretteEmission& e = (*c.emission)[k];
      if (e.SignalType > 0 && e.SignalFrequency > 0.0 && std::isfinite(e.SignalFrequency) &&
          (f0 == 0.0 || e.SignalFrequency < f0))
        f0 = e.SignalFrequency;
    }
  return f0;
}
