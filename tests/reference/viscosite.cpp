// Reference copy, kept literally, of the scalar per-node kernel that the fast
// kernel replaced; the tests compare the two bit for bit.  Original notes:
//
// Viscous attenuation (TypeAbsorption 1): a Kelvin-Voigt solid, whose stress
// carries besides the elastic term a viscosity times the strain rate,
//
//   Txx += X11 dVx/dx + X12 dVy/dy     Tyy += X12 dVx/dx + X22 dVy/dy
//   Txy += X33 (dVx/dy + dVy/dx).
//
// Each step adds the viscosity times the change of the velocity differences
// over the step (velocities after the whole velocity half-step, edges and
// sources included, minus those saved at its start), scaled by 1/H, so that
// the increments summed over the run give the viscosity times the strain rate
// reached.  The edge nodes of Txy and the absorbing layers carry no viscous
// term; the cells next to the edges do, through the edge velocities.
#include <cstring>
#include "grid/grid.h"
#include "input/input.h"
#include "solver/solver.h"
#include "reference/reference.h"

namespace reference {


void SauvegardeVitesseOld() {
  if (Vx_Old == nullptr || Vy_Old == nullptr) return; // only created for TypeAbsorption 1
  std::memcpy(Vx_Old, Vx, sizeof(float) * static_cast<std::size_t>(X + 1) * static_cast<std::size_t>(Y));
  std::memcpy(Vy_Old, Vy, sizeof(float) * static_cast<std::size_t>(X) * static_cast<std::size_t>(Y + 1));
}

void CalculViscosite() {
  if (Vx_Old == nullptr || Vy_Old == nullptr) return;
  const int ny = Y, nyp = Y + 1;
  const double r = 1.0 / H;
  for (int i = 0; i < X; i++) {
    for (int j = 0; j < Y; j++) {
      const unsigned char m = Carte[i * ny + j];
      const float a = (Vx[(i + 1) * ny + j] - Vx[i * ny + j]) - (Vx_Old[(i + 1) * ny + j] - Vx_Old[i * ny + j]);
      const float c = (Vy[i * nyp + j + 1] - Vy[i * nyp + j]) - (Vy_Old[i * nyp + j + 1] - Vy_Old[i * nyp + j]);
      Txx[i * ny + j] = static_cast<float>(Txx[i * ny + j] + (a * TableX11[m] + c * TableX12[m]) * r);
      Tyy[i * ny + j] = static_cast<float>(Tyy[i * ny + j] + (a * TableX12[m] + c * TableX22[m]) * r);
    }
  }
  // Shear viscosity: four-cell harmonic mean, so a node touching a fluid-like
  // cell (X33 = 0) gets no shear increment.
  for (int i = 1; i < X; i++) {
    for (int j = 1; j < Y; j++) {
      const double e = MoyenneHarmonique4(TableX33[Carte[(i - 1) * ny + j - 1]], TableX33[Carte[(i - 1) * ny + j]],
                                          TableX33[Carte[i * ny + j - 1]], TableX33[Carte[i * ny + j]]);
      const float maintenant = (Vx[i * ny + j] - Vx[i * ny + j - 1]) + (Vy[i * nyp + j] - Vy[(i - 1) * nyp + j]);
      const float avant =
          (Vx_Old[i * ny + j] - Vx_Old[i * ny + j - 1]) + (Vy_Old[i * nyp + j] - Vy_Old[(i - 1) * nyp + j]);
      const float d = maintenant - avant;
      Txy[i * nyp + j] = static_cast<float>(Txy[i * nyp + j] + e * r * d);
    }
  }
}

}  // namespace reference
