// Reference copy, kept literally, of the scalar per-node kernel that the fast
// kernel replaced; the tests compare the two bit for bit.  Original notes:
//
// Interior updates of the first-order velocity-stress equations,
//
//   rho dVx/dt = dTxx/dx + dTxy/dy        dTxx/dt = C11 dVx/dx + C12 dVy/dy
//   rho dVy/dt = dTxy/dx + dTyy/dy        dTyy/dt = C12 dVx/dx + C22 dVy/dy
//                                          dTxy/dt = C33 (dVx/dy + dVy/dx)
//
// on the staggered grid of grid.h (J. Virieux, Geophysics 51 (1986) 889-901).
// Differences of stored values are formed in single precision, coefficients
// and increments in double precision, and each sum is rounded once on store.
#include <cmath>
#include "grid/grid.h"
#include "input/input.h"
#include "solver/solver.h"
#include "reference/reference.h"

namespace reference {


double MoyenneHarmonique2(double p, double q) {
  if (p * q == 0.0) return 0.0;
  return 2.0 / (1.0 / p + 1.0 / q);
}

double MoyenneHarmonique4(double p, double q, double r, double s) {
  if (p * q * r * s == 0.0) return 0.0;
  return 4.0 / (((1.0 / p + 1.0 / q) + 1.0 / r) + 1.0 / s);
}

constexpr int NbMateriaux = 256;

// Coefficient b*DeltaTsurH of a velocity face, b being the reciprocal of the
// mean density of its two cells (no zero test: a density of 0 is a user error
// that shows as infinities).  The densities are formed once per call and the
// coefficient only when the pair of materials changes along a column: the
// same operations on the same inputs, so the same bits as at every node.
namespace {
struct CoefficientFace {
  double densite[NbMateriaux];
  int paire = -1;
  double valeur = 0.0;
  CoefficientFace() {
    for (int m = 0; m < NbMateriaux; m++) densite[m] = 1.0 / milieu.TableLegerete[m];
  }
  double operator()(unsigned char m1, unsigned char m2) {
    const int p = m1 << 8 | m2;
    if (p != paire) {
      paire = p;
      valeur = 2.0 / (densite[m1] + densite[m2]) * parametres.DeltaTsurH;
    }
    return valeur;
  }
};

// Coefficient g*DeltaTsurH of an interior shear node, g being the four-cell
// harmonic mean of C33 (MoyenneHarmonique4, bit for bit), cached likewise.
struct CoefficientCisaillement {
  double inverse[NbMateriaux];
  unsigned int cellules = 0xFFFFFFFFu;
  double valeur = 0.0;
  bool valide = false;
  CoefficientCisaillement() {
    for (int m = 0; m < NbMateriaux; m++) inverse[m] = 1.0 / milieu.TableC33[m];
  }
  double operator()(unsigned char p, unsigned char q, unsigned char r, unsigned char s) {
    const unsigned int c = static_cast<unsigned>(p) << 24 | q << 16 | r << 8 | s;
    if (!valide || c != cellules) {
      valide = true;
      cellules = c;
      const double g = milieu.TableC33[p] * milieu.TableC33[q] * milieu.TableC33[r] * milieu.TableC33[s] == 0.0
                           ? 0.0
                           : 4.0 / (((inverse[p] + inverse[q]) + inverse[r]) + inverse[s]);
      valeur = g * parametres.DeltaTsurH;
    }
    return valeur;
  }
};
}  // namespace

void CalculVitesses() {
  const int ny = grille.Y, nyp = grille.Y + 1;
  CoefficientFace coefficient;
  for (int i = 1; i < grille.X; i++) {
    for (int j = 0; j < grille.Y; j++) {
      const double b = coefficient(grille.Carte[(i - 1) * ny + j], grille.Carte[i * ny + j]);
      const float d = (grille.Txx[i * ny + j] - grille.Txx[(i - 1) * ny + j]) +
                      (grille.Txy[i * nyp + j + 1] - grille.Txy[i * nyp + j]);
      grille.Vx[i * ny + j] = static_cast<float>(grille.Vx[i * ny + j] + b * d);
    }
  }
  for (int i = 0; i < grille.X; i++) {
    for (int j = 1; j < grille.Y; j++) {
      const double b = coefficient(grille.Carte[i * ny + j - 1], grille.Carte[i * ny + j]);
      const float d = (grille.Txy[(i + 1) * nyp + j] - grille.Txy[i * nyp + j]) +
                      (grille.Tyy[i * ny + j] - grille.Tyy[i * ny + j - 1]);
      grille.Vy[i * nyp + j] = static_cast<float>(grille.Vy[i * nyp + j] + b * d);
    }
  }
  if (parametres.TypeAbsorption != 2) return;
  // Per-step amplitude factor: geometric mean of the two cells sharing the face.
  for (int i = 1; i < grille.X; i++) {
    for (int j = 0; j < grille.Y; j++) {
      const double q = std::sqrt(milieu.TableQModel[grille.Carte[(i - 1) * ny + j]] * milieu.TableQModel[grille.Carte[i * ny + j]]);
      grille.Vx[i * ny + j] = static_cast<float>(grille.Vx[i * ny + j] * q);
    }
  }
  for (int i = 0; i < grille.X; i++) {
    for (int j = 1; j < grille.Y; j++) {
      const double q = std::sqrt(milieu.TableQModel[grille.Carte[i * ny + j - 1]] * milieu.TableQModel[grille.Carte[i * ny + j]]);
      grille.Vy[i * nyp + j] = static_cast<float>(grille.Vy[i * nyp + j] * q);
    }
  }
}

void CalculContraintes() {
  const int ny = grille.Y, nyp = grille.Y + 1;
  for (int i = 0; i < grille.X; i++) {
    for (int j = 0; j < grille.Y; j++) {
      const unsigned char m = grille.Carte[i * ny + j];
      const float a = grille.Vx[(i + 1) * ny + j] - grille.Vx[i * ny + j];
      const float c = grille.Vy[i * nyp + j + 1] - grille.Vy[i * nyp + j];
      grille.Txx[i * ny + j] = static_cast<float>(grille.Txx[i * ny + j] + (milieu.TableC11[m] * a + milieu.TableC12[m] * c) * parametres.DeltaTsurH);
      grille.Tyy[i * ny + j] = static_cast<float>(grille.Tyy[i * ny + j] + (milieu.TableC12[m] * a + milieu.TableC22[m] * c) * parametres.DeltaTsurH);
    }
  }
  // Shear at the cell corners: four-cell harmonic mean of C33, so a node that
  // touches a fluid cell carries no shear stress.
  CoefficientCisaillement coefficient;
  for (int i = 1; i < grille.X; i++) {
    for (int j = 1; j < grille.Y; j++) {
      const double g = coefficient(grille.Carte[(i - 1) * ny + j - 1], grille.Carte[(i - 1) * ny + j], grille.Carte[i * ny + j - 1],
                                   grille.Carte[i * ny + j]);
      const float d = (grille.Vx[i * ny + j] - grille.Vx[i * ny + j - 1]) + (grille.Vy[i * nyp + j] - grille.Vy[(i - 1) * nyp + j]);
      grille.Txy[i * nyp + j] = static_cast<float>(grille.Txy[i * nyp + j] + g * d);
    }
  }
  if (parametres.TypeAbsorption != 2) return;
  for (int i = 0; i < grille.X; i++) {
    for (int j = 0; j < grille.Y; j++) {
      const double q = milieu.TableQModel[grille.Carte[i * ny + j]];
      grille.Txx[i * ny + j] = static_cast<float>(grille.Txx[i * ny + j] * q);
      grille.Tyy[i * ny + j] = static_cast<float>(grille.Tyy[i * ny + j] * q);
    }
  }
  for (int i = 1; i < grille.X; i++) {
    for (int j = 1; j < grille.Y; j++) {
      const double produit = milieu.TableQModel[grille.Carte[(i - 1) * ny + j - 1]] * milieu.TableQModel[grille.Carte[(i - 1) * ny + j]] *
                             milieu.TableQModel[grille.Carte[i * ny + j - 1]] * milieu.TableQModel[grille.Carte[i * ny + j]];
      grille.Txy[i * nyp + j] = static_cast<float>(grille.Txy[i * nyp + j] * std::sqrt(std::sqrt(produit)));
    }
  }
}

}  // namespace reference
