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
// edge, half a cell from the inner value.  The nodes' coefficients and
// updates are those of solver/noeud.h; precision as in the interior.
#include <cmath>

#include "common/common.h"
#include "grid/grid.h"
#include "input/input.h"
#include "common/regles_bord.h"
#include "pml/pml.h"
#include "solver/noeud.h"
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
void NoeudsBordsVitesses(const VueEtat& e, const CouchesBords& couches) {
  const int X = e.g.X;
  const int Y = e.g.Y;
  const unsigned char* Carte = e.g.Carte;
  float* Vx = e.g.Vx;
  float* Vy = e.g.Vy;
  float* Txx = e.g.Txx;
  float* Tyy = e.g.Tyy;
  float* Txy = e.g.Txy;
  const double* TableLegerete = e.m.TableLegerete;
  const double* TableQModel = e.m.TableQModel;
  const double DeltaTsurH = e.p.DeltaTsurH;
  const int TypeAbsorption = e.p.TypeAbsorption;
  const int ConditionBordXm = e.p.ConditionBordXm;
  const int ConditionBordXp = e.p.ConditionBordXp;
  const int ConditionBordYm = e.p.ConditionBordYm;
  const int ConditionBordYp = e.p.ConditionBordYp;
  const int ny = Y, nyp = Y + 1;
  // Row 0 of the normal stress of each edge layer (null parts where none).
  const PartiesCouche txxXp = couches.normaleXp, txxXm = couches.normaleXm;
  const PartiesCouche tyyYp = couches.normaleYp, tyyYm = couches.normaleYm;
  // Normal velocities on the edges, from the inner cell alone (no mean).
  if (CodeVitesse(ConditionBordXp)) {
    for (int j = 0; j < Y; j++) {
      const double q = CoefficientCellule(TableLegerete, Carte[(X - 1) * ny + j], DeltaTsurH);
      const float g = EcartFantome(ConditionBordXp, txxXp, j, Txx[(X - 1) * ny + j]);
      const float d = g + DifferenceCentree<1>(Txy + X * nyp + j + 1, 1);
      Vx[X * ny + j] = Incremente(Vx[X * ny + j], q, d);
    }
  }
  if (CodeVitesse(ConditionBordXm)) {
    for (int j = 0; j < Y; j++) {
      const double q = CoefficientCellule(TableLegerete, Carte[j], DeltaTsurH);
      const float g = EcartFantome(ConditionBordXm, txxXm, j, Txx[j]);
      const float d = DifferenceCentree<1>(Txy + j + 1, 1) - g;
      Vx[j] = Incremente(Vx[j], q, d);
    }
  }
  if (CodeVitesse(ConditionBordYp)) {
    for (int i = 0; i < X; i++) {
      const double q = CoefficientCellule(TableLegerete, Carte[i * ny + Y - 1], DeltaTsurH);
      const float g = EcartFantome(ConditionBordYp, tyyYp, i, Tyy[i * ny + Y - 1]);
      const float d = DifferenceCentree<1>(Txy + (i + 1) * nyp + Y, nyp) + g;
      Vy[i * nyp + Y] = Incremente(Vy[i * nyp + Y], q, d);
    }
  }
  if (CodeVitesse(ConditionBordYm)) {
    for (int i = 0; i < X; i++) {
      const double q = CoefficientCellule(TableLegerete, Carte[i * ny], DeltaTsurH);
      const float g = EcartFantome(ConditionBordYm, tyyYm, i, Tyy[i * ny]);
      const float d = DifferenceCentree<1>(Txy + (i + 1) * nyp, nyp) - g;
      Vy[i * nyp] = Incremente(Vy[i * nyp], q, d);
    }
  }

  // Per-step factors of the inner cell, on every edge whatever its code.
  if (TypeAbsorption == 2) {
    for (int j = 0; j < Y; j++) {
      Facteur(Vx[X * ny + j], TableQModel[Carte[(X - 1) * ny + j]]);
      Facteur(Vx[j], TableQModel[Carte[j]]);
    }
    for (int i = 0; i < X; i++) {
      Facteur(Vy[i * nyp + Y], TableQModel[Carte[i * ny + Y - 1]]);
      Facteur(Vy[i * nyp], TableQModel[Carte[i * ny]]);
    }
  }
}

// The grid's edge nodes of the stress half step: they read velocities only.
void NoeudsBordsContraintes(const VueEtat& e, const CouchesBords& couches) {
  const int X = e.g.X;
  const int Y = e.g.Y;
  const unsigned char* Carte = e.g.Carte;
  float* Vx = e.g.Vx;
  float* Vy = e.g.Vy;
  float* Txy = e.g.Txy;
  const double* TableC33 = e.m.TableC33;
  const double* TableQModel = e.m.TableQModel;
  const double DeltaTsurH = e.p.DeltaTsurH;
  const int TypeAbsorption = e.p.TypeAbsorption;
  const int ConditionBordXm = e.p.ConditionBordXm;
  const int ConditionBordXp = e.p.ConditionBordXp;
  const int ConditionBordYm = e.p.ConditionBordYm;
  const int ConditionBordYp = e.p.ConditionBordYp;
  const int ny = Y, nyp = Y + 1;
  // Row 0 of the tangential velocity of each edge layer.
  const PartiesCouche vyXp = couches.tangentielleXp, vyXm = couches.tangentielleXm;
  const PartiesCouche vxYp = couches.tangentielleYp, vxYm = couches.tangentielleYm;
  // Shear stress on the edges, corners excluded: two-cell mean of C33.
  if (CodeCisaillement(ConditionBordXp)) {
    for (int j = 1; j < Y; j++) {
      const double g2 = CoefficientCisaillementBord(TableC33, Carte[(X - 1) * ny + j - 1], Carte[(X - 1) * ny + j], DeltaTsurH);
      const float g = EcartFantome(ConditionBordXp, vyXp, j, Vy[(X - 1) * nyp + j]);
      const float d = DifferenceCentree<1>(Vx + X * ny + j, 1) + g;
      Txy[X * nyp + j] = Incremente(Txy[X * nyp + j], g2, d);
    }
  }
  if (CodeCisaillement(ConditionBordXm)) {
    for (int j = 1; j < Y; j++) {
      const double g2 = CoefficientCisaillementBord(TableC33, Carte[j - 1], Carte[j], DeltaTsurH);
      const float g = EcartFantome(ConditionBordXm, vyXm, j, Vy[j]);
      const float d = DifferenceCentree<1>(Vx + j, 1) - g;
      Txy[j] = Incremente(Txy[j], g2, d);
    }
  }
  if (CodeCisaillement(ConditionBordYp)) {
    for (int i = 1; i < X; i++) {
      const double g2 = CoefficientCisaillementBord(TableC33, Carte[(i - 1) * ny + Y - 1], Carte[i * ny + Y - 1], DeltaTsurH);
      const float g = EcartFantome(ConditionBordYp, vxYp, i, Vx[i * ny + Y - 1]);
      const float d = g + DifferenceCentree<1>(Vy + i * nyp + Y, nyp);
      Txy[i * nyp + Y] = Incremente(Txy[i * nyp + Y], g2, d);
    }
  }
  if (CodeCisaillement(ConditionBordYm)) {
    for (int i = 1; i < X; i++) {
      const double g2 = CoefficientCisaillementBord(TableC33, Carte[(i - 1) * ny], Carte[i * ny], DeltaTsurH);
      const float g = EcartFantome(ConditionBordYm, vxYm, i, Vx[i * ny]);
      const float d = DifferenceCentree<1>(Vy + i * nyp, nyp) - g;
      Txy[i * nyp] = Incremente(Txy[i * nyp], g2, d);
    }
  }

  // Corner nodes, from the corner cell alone, when both edges carry a
  // tangential-velocity ghost: Gy beyond the x edge, Gx beyond the y edge
  // (under code 0 the end column of the edge layer's row 0).
  if (CodeCisaillement(ConditionBordXp) && CodeCisaillement(ConditionBordYp)) {
    const double c = CoefficientCellule(TableC33, Carte[(X - 1) * ny + Y - 1], DeltaTsurH);
    const float gx = EcartFantome(ConditionBordYp, vxYp, X, Vx[X * ny + Y - 1]);
    const float gy = EcartFantome(ConditionBordXp, vyXp, Y, Vy[(X - 1) * nyp + Y]);
    Txy[X * nyp + Y] = Incremente(Txy[X * nyp + Y], c, gx + gy);
  }
  if (CodeCisaillement(ConditionBordXp) && CodeCisaillement(ConditionBordYm)) {
    const double c = CoefficientCellule(TableC33, Carte[(X - 1) * ny], DeltaTsurH);
    const float gx = EcartFantome(ConditionBordYm, vxYm, X, Vx[X * ny]);
    const float gy = EcartFantome(ConditionBordXp, vyXp, 0, Vy[(X - 1) * nyp]);
    Txy[X * nyp] = Incremente(Txy[X * nyp], c, gy - gx);
  }
  if (CodeCisaillement(ConditionBordXm) && CodeCisaillement(ConditionBordYp)) {
    const double c = CoefficientCellule(TableC33, Carte[Y - 1], DeltaTsurH);
    const float gx = EcartFantome(ConditionBordYp, vxYp, 0, Vx[Y - 1]);
    const float gy = EcartFantome(ConditionBordXm, vyXm, Y, Vy[Y]);
    Txy[Y] = Incremente(Txy[Y], c, gx - gy);
  }
  if (CodeCisaillement(ConditionBordXm) && CodeCisaillement(ConditionBordYm)) {
    const double c = CoefficientCellule(TableC33, Carte[0], DeltaTsurH);
    const float gx = EcartFantome(ConditionBordYm, vxYm, 0, Vx[0]);
    const float gy = EcartFantome(ConditionBordXm, vyXm, 0, Vy[0]);
    Txy[0] = Incremente(Txy[0], c, -gx - gy);
  }

  if (TypeAbsorption == 2) {
    for (int j = 1; j < Y; j++) {
      Facteur(Txy[X * nyp + j], FacteurFace(TableQModel, Carte[(X - 1) * ny + j - 1], Carte[(X - 1) * ny + j]));
      Facteur(Txy[j], FacteurFace(TableQModel, Carte[j - 1], Carte[j]));
    }
    for (int i = 1; i < X; i++) {
      Facteur(Txy[i * nyp + Y], FacteurFace(TableQModel, Carte[(i - 1) * ny + Y - 1], Carte[i * ny + Y - 1]));
      Facteur(Txy[i * nyp], FacteurFace(TableQModel, Carte[(i - 1) * ny], Carte[i * ny]));
    }
    Facteur(Txy[0], TableQModel[Carte[0]]);
    Facteur(Txy[Y], TableQModel[Carte[Y - 1]]);
    Facteur(Txy[X * nyp], TableQModel[Carte[(X - 1) * ny]]);
    Facteur(Txy[X * nyp + Y], TableQModel[Carte[(X - 1) * ny + Y - 1]]);
  }
}

CouchesBords CouchesDesBords() {
  CouchesBords c;
  c.normaleXp = Parties(IdCouche::Xp, ChampCouche::Txx);
  c.normaleXm = Parties(IdCouche::Xm, ChampCouche::Txx);
  c.normaleYp = Parties(IdCouche::Yp, ChampCouche::Tyy);
  c.normaleYm = Parties(IdCouche::Ym, ChampCouche::Tyy);
  c.tangentielleXp = Parties(IdCouche::Xp, ChampCouche::Vy);
  c.tangentielleXm = Parties(IdCouche::Xm, ChampCouche::Vy);
  c.tangentielleYp = Parties(IdCouche::Yp, ChampCouche::Vx);
  c.tangentielleYm = Parties(IdCouche::Ym, ChampCouche::Vx);
  return c;
}
