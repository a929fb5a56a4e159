// Absorbing layers: the damping profile (frames and positions are drawn in
// pml.h; the layers' storage is the table of couches.cpp).
#include <cstdint>

#include "input/input.h"
#include "pml/pml.h"

ProfilsCouches profils;

// Quadratic profile d(n) = d0 (n / 2W)^2, n in half cells from the centre of
// the innermost layer row, d0 = CoeffPML * 0.0863 * VmaxPML / (H W).  The
// layer updates damp by (1 - dt d)/(1 + dt d), that is at the rate 2d, so the
// round trip through the layer returns exp(-(4/3) d0 W H / VmaxPML), which is
// 10^(-CoeffPML/20): CoeffPML is the theoretical echo level in dB
// (0.0863 = 3 ln 10 / 80).  The factor order is kept as written for
// reproducible profiles.
void CalculProfilPML() {
  if (profils.AttenuationPML == nullptr) return;
  if (parametres.W <= 0) {
    // No layer exists; the single entry is never used.
    profils.AttenuationPML[0] = 0.0;
    return;
  }
  // n^2 and 4W^2 are exact integers; they are formed in 64 bits, which equals
  // the 32-bit value for every W up to 23170 and stays exact beyond.
  const std::int64_t quatreW2 = 4 * static_cast<std::int64_t>(parametres.W) * parametres.W;
  for (int n = 0; n <= 2 * parametres.W; n++) {
    const std::int64_t n2 = static_cast<std::int64_t>(n) * n;
    profils.AttenuationPML[n] = parametres.CoeffPML * 0.0863 * parametres.VmaxPML / (parametres.H * parametres.W) * static_cast<double>(n2) /
                        static_cast<double>(quatreW2);
  }
}
