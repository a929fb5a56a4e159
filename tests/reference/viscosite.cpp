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
  if (grille.Vx_Old == nullptr || grille.Vy_Old == nullptr) return; // only created for TypeAbsorption 1
  std::memcpy(grille.Vx_Old, grille.Vx, sizeof(float) * static_cast<std::size_t>(grille.X + 1) * static_cast<std::size_t>(grille.Y));
  std::memcpy(grille.Vy_Old, grille.Vy, sizeof(float) * static_cast<std::size_t>(grille.X) * static_cast<std::size_t>(grille.Y + 1));
}

void CalculViscosite() {
  if (grille.Vx_Old == nullptr || grille.Vy_Old == nullptr) return;
  const int ny = grille.Y, nyp = grille.Y + 1;
  const double r = 1.0 / parametres.H;
  for (int i = 0; i < grille.X; i++) {
    for (int j = 0; j < grille.Y; j++) {
      const unsigned char m = grille.Carte[i * ny + j];
      const float a = (grille.Vx[(i + 1) * ny + j] - grille.Vx[i * ny + j]) - (grille.Vx_Old[(i + 1) * ny + j] - grille.Vx_Old[i * ny + j]);
      const float c = (grille.Vy[i * nyp + j + 1] - grille.Vy[i * nyp + j]) - (grille.Vy_Old[i * nyp + j + 1] - grille.Vy_Old[i * nyp + j]);
      grille.Txx[i * ny + j] = static_cast<float>(grille.Txx[i * ny + j] + (a * milieu.TableX11[m] + c * milieu.TableX12[m]) * r);
      grille.Tyy[i * ny + j] = static_cast<float>(grille.Tyy[i * ny + j] + (a * milieu.TableX12[m] + c * milieu.TableX22[m]) * r);
    }
  }
  // Shear viscosity: four-cell harmonic mean, so a node touching a fluid-like
  // cell (X33 = 0) gets no shear increment.
  for (int i = 1; i < grille.X; i++) {
    for (int j = 1; j < grille.Y; j++) {
      const double e = MoyenneHarmonique4(milieu.TableX33[grille.Carte[(i - 1) * ny + j - 1]], milieu.TableX33[grille.Carte[(i - 1) * ny + j]],
                                          milieu.TableX33[grille.Carte[i * ny + j - 1]], milieu.TableX33[grille.Carte[i * ny + j]]);
      const float maintenant = (grille.Vx[i * ny + j] - grille.Vx[i * ny + j - 1]) + (grille.Vy[i * nyp + j] - grille.Vy[(i - 1) * nyp + j]);
      const float avant =
          (grille.Vx_Old[i * ny + j] - grille.Vx_Old[i * ny + j - 1]) + (grille.Vy_Old[i * nyp + j] - grille.Vy_Old[(i - 1) * nyp + j]);
      const float d = maintenant - avant;
      grille.Txy[i * nyp + j] = static_cast<float>(grille.Txy[i * nyp + j] + e * r * d);
    }
  }
}

}  // namespace reference
