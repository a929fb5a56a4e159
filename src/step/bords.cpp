// The grid's edge nodes (normal velocities and shear stresses on the four
// edges) by the edge condition codes; under code 0 they read row 0 of the
// absorbing layer beyond the edge.
//
//   code 0   absorbing layer: the ghost beyond the edge is row 0 of the layer
//   code 1   symmetry plane: normal velocity and shear stress held (at zero)
//   code 2   free surface: ghost normal stress = -inner, so Tii = 0 on the edge
//   code 3   rigid: ghost tangential velocity = -inner, so both velocities 0
//   code 4   antisymmetry: 2 and 3 together
//   other    as 1
//
// Negating the inner value puts the zero of that quantity exactly on the
// edge, half a cell from the inner value.  Precision as in the interior.
#include <cmath>

#include "common/common.h"
#include "grid/grid.h"
#include "input/input.h"
#include "common/regles_bord.h"
#include "pml/pml.h"
#include "step/step.h"

namespace {

// Edge nodes updated by the edge's own code: under a layer or a mirror.
inline bool CodeVitesse(int code) { return code == 0 || MiroirVitesse(code); }
inline bool CodeCisaillement(int code) { return code == 0 || MiroirContrainte(code); }

// (G - inner) for one edge node: the layer's row 0 under code 0, the mirrored
// inner value under the other codes that update the node.
inline float EcartFantome(int code, PartiesCouche ligne0, int k, float interieur) {
  if (code == 0) return (ligne0.x[k] + ligne0.y[k]) - interieur;
  return -2.0f * interieur;
}

}  // namespace

// The grid's edge nodes of the velocity half step: they read stresses only.
void NoeudsBordsVitesses() {
  const int ny = grille.Y, nyp = grille.Y + 1;
  // Row 0 of the normal stress of each edge layer (null parts where none).
  const PartiesCouche txxXp = Parties(IdCouche::Xp, ChampCouche::Txx), txxXm = Parties(IdCouche::Xm, ChampCouche::Txx);
  const PartiesCouche tyyYp = Parties(IdCouche::Yp, ChampCouche::Tyy), tyyYm = Parties(IdCouche::Ym, ChampCouche::Tyy);
  // Normal velocities on the edges, from the inner cell alone (no mean).
  if (CodeVitesse(parametres.ConditionBordXp)) {
    for (int j = 0; j < grille.Y; j++) {
      const double q = milieu.TableLegerete[grille.Carte[(grille.X - 1) * ny + j]] * parametres.DeltaTsurH;
      const float g = EcartFantome(parametres.ConditionBordXp, txxXp, j, grille.Txx[(grille.X - 1) * ny + j]);
      const float d = g + (grille.Txy[grille.X * nyp + j + 1] - grille.Txy[grille.X * nyp + j]);
      grille.Vx[grille.X * ny + j] = static_cast<float>(grille.Vx[grille.X * ny + j] + q * d);
    }
  }
  if (CodeVitesse(parametres.ConditionBordXm)) {
    for (int j = 0; j < grille.Y; j++) {
      const double q = milieu.TableLegerete[grille.Carte[j]] * parametres.DeltaTsurH;
      const float g = EcartFantome(parametres.ConditionBordXm, txxXm, j, grille.Txx[j]);
      const float d = (grille.Txy[j + 1] - grille.Txy[j]) - g;
      grille.Vx[j] = static_cast<float>(grille.Vx[j] + q * d);
    }
  }
  if (CodeVitesse(parametres.ConditionBordYp)) {
    for (int i = 0; i < grille.X; i++) {
      const double q = milieu.TableLegerete[grille.Carte[i * ny + grille.Y - 1]] * parametres.DeltaTsurH;
      const float g = EcartFantome(parametres.ConditionBordYp, tyyYp, i, grille.Tyy[i * ny + grille.Y - 1]);
      const float d = (grille.Txy[(i + 1) * nyp + grille.Y] - grille.Txy[i * nyp + grille.Y]) + g;
      grille.Vy[i * nyp + grille.Y] = static_cast<float>(grille.Vy[i * nyp + grille.Y] + q * d);
    }
  }
  if (CodeVitesse(parametres.ConditionBordYm)) {
    for (int i = 0; i < grille.X; i++) {
      const double q = milieu.TableLegerete[grille.Carte[i * ny]] * parametres.DeltaTsurH;
      const float g = EcartFantome(parametres.ConditionBordYm, tyyYm, i, grille.Tyy[i * ny]);
      const float d = (grille.Txy[(i + 1) * nyp] - grille.Txy[i * nyp]) - g;
      grille.Vy[i * nyp] = static_cast<float>(grille.Vy[i * nyp] + q * d);
    }
  }

  // Per-step factors of the inner cell, on every edge whatever its code.
  if (parametres.TypeAbsorption == 2) {
    for (int j = 0; j < grille.Y; j++) {
      Facteur(grille.Vx[grille.X * ny + j], milieu.TableQModel[grille.Carte[(grille.X - 1) * ny + j]]);
      Facteur(grille.Vx[j], milieu.TableQModel[grille.Carte[j]]);
    }
    for (int i = 0; i < grille.X; i++) {
      Facteur(grille.Vy[i * nyp + grille.Y], milieu.TableQModel[grille.Carte[i * ny + grille.Y - 1]]);
      Facteur(grille.Vy[i * nyp], milieu.TableQModel[grille.Carte[i * ny]]);
    }
  }
}

// The grid's edge nodes of the stress half step: they read velocities only.
void NoeudsBordsContraintes() {
  const int ny = grille.Y, nyp = grille.Y + 1;
  // Row 0 of the tangential velocity of each edge layer.
  const PartiesCouche vyXp = Parties(IdCouche::Xp, ChampCouche::Vy), vyXm = Parties(IdCouche::Xm, ChampCouche::Vy);
  const PartiesCouche vxYp = Parties(IdCouche::Yp, ChampCouche::Vx), vxYm = Parties(IdCouche::Ym, ChampCouche::Vx);
  // Shear stress on the edges, corners excluded: two-cell mean of C33.
  if (CodeCisaillement(parametres.ConditionBordXp)) {
    for (int j = 1; j < grille.Y; j++) {
      const double g2 = MoyenneHarmonique2(milieu.TableC33[grille.Carte[(grille.X - 1) * ny + j - 1]], milieu.TableC33[grille.Carte[(grille.X - 1) * ny + j]]);
      const float g = EcartFantome(parametres.ConditionBordXp, vyXp, j, grille.Vy[(grille.X - 1) * nyp + j]);
      const float d = (grille.Vx[grille.X * ny + j] - grille.Vx[grille.X * ny + j - 1]) + g;
      grille.Txy[grille.X * nyp + j] = static_cast<float>(grille.Txy[grille.X * nyp + j] + g2 * parametres.DeltaTsurH * d);
    }
  }
  if (CodeCisaillement(parametres.ConditionBordXm)) {
    for (int j = 1; j < grille.Y; j++) {
      const double g2 = MoyenneHarmonique2(milieu.TableC33[grille.Carte[j - 1]], milieu.TableC33[grille.Carte[j]]);
      const float g = EcartFantome(parametres.ConditionBordXm, vyXm, j, grille.Vy[j]);
      const float d = (grille.Vx[j] - grille.Vx[j - 1]) - g;
      grille.Txy[j] = static_cast<float>(grille.Txy[j] + g2 * parametres.DeltaTsurH * d);
    }
  }
  if (CodeCisaillement(parametres.ConditionBordYp)) {
    for (int i = 1; i < grille.X; i++) {
      const double g2 = MoyenneHarmonique2(milieu.TableC33[grille.Carte[(i - 1) * ny + grille.Y - 1]], milieu.TableC33[grille.Carte[i * ny + grille.Y - 1]]);
      const float g = EcartFantome(parametres.ConditionBordYp, vxYp, i, grille.Vx[i * ny + grille.Y - 1]);
      const float d = g + (grille.Vy[i * nyp + grille.Y] - grille.Vy[(i - 1) * nyp + grille.Y]);
      grille.Txy[i * nyp + grille.Y] = static_cast<float>(grille.Txy[i * nyp + grille.Y] + g2 * parametres.DeltaTsurH * d);
    }
  }
  if (CodeCisaillement(parametres.ConditionBordYm)) {
    for (int i = 1; i < grille.X; i++) {
      const double g2 = MoyenneHarmonique2(milieu.TableC33[grille.Carte[(i - 1) * ny]], milieu.TableC33[grille.Carte[i * ny]]);
      const float g = EcartFantome(parametres.ConditionBordYm, vxYm, i, grille.Vx[i * ny]);
      const float d = (grille.Vy[i * nyp] - grille.Vy[(i - 1) * nyp]) - g;
      grille.Txy[i * nyp] = static_cast<float>(grille.Txy[i * nyp] + g2 * parametres.DeltaTsurH * d);
    }
  }

  // Corner nodes, from the corner cell alone, when both edges carry a
  // tangential-velocity ghost: Gy beyond the x edge, Gx beyond the y edge
  // (under code 0 the end column of the edge layer's row 0).
  if (CodeCisaillement(parametres.ConditionBordXp) && CodeCisaillement(parametres.ConditionBordYp)) {
    const double c = milieu.TableC33[grille.Carte[(grille.X - 1) * ny + grille.Y - 1]] * parametres.DeltaTsurH;
    const float gx = EcartFantome(parametres.ConditionBordYp, vxYp, grille.X, grille.Vx[grille.X * ny + grille.Y - 1]);
    const float gy = EcartFantome(parametres.ConditionBordXp, vyXp, grille.Y, grille.Vy[(grille.X - 1) * nyp + grille.Y]);
    grille.Txy[grille.X * nyp + grille.Y] = static_cast<float>(grille.Txy[grille.X * nyp + grille.Y] + c * (gx + gy));
  }
  if (CodeCisaillement(parametres.ConditionBordXp) && CodeCisaillement(parametres.ConditionBordYm)) {
    const double c = milieu.TableC33[grille.Carte[(grille.X - 1) * ny]] * parametres.DeltaTsurH;
    const float gx = EcartFantome(parametres.ConditionBordYm, vxYm, grille.X, grille.Vx[grille.X * ny]);
    const float gy = EcartFantome(parametres.ConditionBordXp, vyXp, 0, grille.Vy[(grille.X - 1) * nyp]);
    grille.Txy[grille.X * nyp] = static_cast<float>(grille.Txy[grille.X * nyp] + c * (gy - gx));
  }
  if (CodeCisaillement(parametres.ConditionBordXm) && CodeCisaillement(parametres.ConditionBordYp)) {
    const double c = milieu.TableC33[grille.Carte[grille.Y - 1]] * parametres.DeltaTsurH;
    const float gx = EcartFantome(parametres.ConditionBordYp, vxYp, 0, grille.Vx[grille.Y - 1]);
    const float gy = EcartFantome(parametres.ConditionBordXm, vyXm, grille.Y, grille.Vy[grille.Y]);
    grille.Txy[grille.Y] = static_cast<float>(grille.Txy[grille.Y] + c * (gx - gy));
  }
  if (CodeCisaillement(parametres.ConditionBordXm) && CodeCisaillement(parametres.ConditionBordYm)) {
    const double c = milieu.TableC33[grille.Carte[0]] * parametres.DeltaTsurH;
    const float gx = EcartFantome(parametres.ConditionBordYm, vxYm, 0, grille.Vx[0]);
    const float gy = EcartFantome(parametres.ConditionBordXm, vyXm, 0, grille.Vy[0]);
    grille.Txy[0] = static_cast<float>(grille.Txy[0] + c * (-gx - gy));
  }

  if (parametres.TypeAbsorption == 2) {
    for (int j = 1; j < grille.Y; j++) {
      Facteur(grille.Txy[grille.X * nyp + j], std::sqrt(milieu.TableQModel[grille.Carte[(grille.X - 1) * ny + j - 1]] * milieu.TableQModel[grille.Carte[(grille.X - 1) * ny + j]]));
      Facteur(grille.Txy[j], std::sqrt(milieu.TableQModel[grille.Carte[j - 1]] * milieu.TableQModel[grille.Carte[j]]));
    }
    for (int i = 1; i < grille.X; i++) {
      Facteur(grille.Txy[i * nyp + grille.Y], std::sqrt(milieu.TableQModel[grille.Carte[(i - 1) * ny + grille.Y - 1]] * milieu.TableQModel[grille.Carte[i * ny + grille.Y - 1]]));
      Facteur(grille.Txy[i * nyp], std::sqrt(milieu.TableQModel[grille.Carte[(i - 1) * ny]] * milieu.TableQModel[grille.Carte[i * ny]]));
    }
    Facteur(grille.Txy[0], milieu.TableQModel[grille.Carte[0]]);
    Facteur(grille.Txy[grille.Y], milieu.TableQModel[grille.Carte[grille.Y - 1]]);
    Facteur(grille.Txy[grille.X * nyp], milieu.TableQModel[grille.Carte[(grille.X - 1) * ny]]);
    Facteur(grille.Txy[grille.X * nyp + grille.Y], milieu.TableQModel[grille.Carte[(grille.X - 1) * ny + grille.Y - 1]]);
  }
}

