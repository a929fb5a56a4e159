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
    for (int m = 0; m < NbMateriaux; m++) densite[m] = 1.0 / TableLegerete[m];
  }
  double operator()(unsigned char m1, unsigned char m2) {
    const int p = m1 << 8 | m2;
    if (p != paire) {
      paire = p;
      valeur = 2.0 / (densite[m1] + densite[m2]) * DeltaTsurH;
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
    for (int m = 0; m < NbMateriaux; m++) inverse[m] = 1.0 / TableC33[m];
  }
  double operator()(unsigned char p, unsigned char q, unsigned char r, unsigned char s) {
    const unsigned int c = static_cast<unsigned>(p) << 24 | q << 16 | r << 8 | s;
    if (!valide || c != cellules) {
      valide = true;
      cellules = c;
      const double g = TableC33[p] * TableC33[q] * TableC33[r] * TableC33[s] == 0.0
                           ? 0.0
                           : 4.0 / (((inverse[p] + inverse[q]) + inverse[r]) + inverse[s]);
      valeur = g * DeltaTsurH;
    }
    return valeur;
  }
};
}  // namespace

void CalculVitesses() {
  const int ny = Y, nyp = Y + 1;
  CoefficientFace coefficient;
  for (int i = 1; i < X; i++) {
    for (int j = 0; j < Y; j++) {
      const double b = coefficient(Carte[(i - 1) * ny + j], Carte[i * ny + j]);
      const float d = (Txx[i * ny + j] - Txx[(i - 1) * ny + j]) +
                      (Txy[i * nyp + j + 1] - Txy[i * nyp + j]);
      Vx[i * ny + j] = static_cast<float>(Vx[i * ny + j] + b * d);
    }
  }
  for (int i = 0; i < X; i++) {
    for (int j = 1; j < Y; j++) {
      const double b = coefficient(Carte[i * ny + j - 1], Carte[i * ny + j]);
      const float d = (Txy[(i + 1) * nyp + j] - Txy[i * nyp + j]) +
                      (Tyy[i * ny + j] - Tyy[i * ny + j - 1]);
      Vy[i * nyp + j] = static_cast<float>(Vy[i * nyp + j] + b * d);
    }
  }
  if (TypeAbsorption != 2) return;
  // Per-step amplitude factor: geometric mean of the two cells sharing the face.
  for (int i = 1; i < X; i++) {
    for (int j = 0; j < Y; j++) {
      const double q = std::sqrt(TableQModel[Carte[(i - 1) * ny + j]] * TableQModel[Carte[i * ny + j]]);
      Vx[i * ny + j] = static_cast<float>(Vx[i * ny + j] * q);
    }
  }
  for (int i = 0; i < X; i++) {
    for (int j = 1; j < Y; j++) {
      const double q = std::sqrt(TableQModel[Carte[i * ny + j - 1]] * TableQModel[Carte[i * ny + j]]);
      Vy[i * nyp + j] = static_cast<float>(Vy[i * nyp + j] * q);
    }
  }
}

void CalculContraintes() {
  const int ny = Y, nyp = Y + 1;
  for (int i = 0; i < X; i++) {
    for (int j = 0; j < Y; j++) {
      const unsigned char m = Carte[i * ny + j];
      const float a = Vx[(i + 1) * ny + j] - Vx[i * ny + j];
      const float c = Vy[i * nyp + j + 1] - Vy[i * nyp + j];
      Txx[i * ny + j] = static_cast<float>(Txx[i * ny + j] + (TableC11[m] * a + TableC12[m] * c) * DeltaTsurH);
      Tyy[i * ny + j] = static_cast<float>(Tyy[i * ny + j] + (TableC12[m] * a + TableC22[m] * c) * DeltaTsurH);
    }
  }
  // Shear at the cell corners: four-cell harmonic mean of C33, so a node that
  // touches a fluid cell carries no shear stress.
  CoefficientCisaillement coefficient;
  for (int i = 1; i < X; i++) {
    for (int j = 1; j < Y; j++) {
      const double g = coefficient(Carte[(i - 1) * ny + j - 1], Carte[(i - 1) * ny + j], Carte[i * ny + j - 1],
                                   Carte[i * ny + j]);
      const float d = (Vx[i * ny + j] - Vx[i * ny + j - 1]) + (Vy[i * nyp + j] - Vy[(i - 1) * nyp + j]);
      Txy[i * nyp + j] = static_cast<float>(Txy[i * nyp + j] + g * d);
    }
  }
  if (TypeAbsorption != 2) return;
  for (int i = 0; i < X; i++) {
    for (int j = 0; j < Y; j++) {
      const double q = TableQModel[Carte[i * ny + j]];
      Txx[i * ny + j] = static_cast<float>(Txx[i * ny + j] * q);
      Tyy[i * ny + j] = static_cast<float>(Tyy[i * ny + j] * q);
    }
  }
  for (int i = 1; i < X; i++) {
    for (int j = 1; j < Y; j++) {
      const double produit = TableQModel[Carte[(i - 1) * ny + j - 1]] * TableQModel[Carte[(i - 1) * ny + j]] *
                             TableQModel[Carte[i * ny + j - 1]] * TableQModel[Carte[i * ny + j]];
      Txy[i * nyp + j] = static_cast<float>(Txy[i * nyp + j] * std::sqrt(std::sqrt(produit)));
    }
  }
}

}  // namespace reference
