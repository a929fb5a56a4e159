// In-process set-up shared by the absorbing-layer and boundary tests: a grid
// created straight from the globals, materials by their wave speeds, and the
// time step of the solver without sources or receivers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "grid/grid.h"
#include "input/input.h"
#include "pml/pml.h"
#include "reference/couches_partagees.h"
#include "solver/solver.h"
#include "step/step.h"

namespace pmltest {

struct GrilleEssai {
  int x = 8, y = 6, w = 4;
  int xm = 0, xp = 0, ym = 0, yp = 0;
  double h = 0.1;
  double vmax = 1.5;       // for the time step
  double cfl = 0.99;       // fraction of the 2D stability limit
  double coeffPML = 80.0;
  double vmaxPML = 1.5;
  int typeAbsorption = 0;
};

// Sets every global the solver reads, creates the tables and the grid (with
// the layers and their profile), as start-up does, and the shared buffers of
// the per-call layer routines.
inline void Preparer(const GrilleEssai& g) {
  grille.X = g.x;
  grille.Y = g.y;
  parametres.W = g.w;
  parametres.H = g.h;
  parametres.Vmax = g.vmax;
  parametres.CoeffDeltaT = g.cfl;
  parametres.DeltaT = (g.cfl * g.h) / (1.4142135623730951 * g.vmax);
  parametres.DeltaTsurH = parametres.DeltaT / g.h;
  parametres.IndiceTempsMax = 1;
  parametres.ConditionBordXm = g.xm;
  parametres.ConditionBordXp = g.xp;
  parametres.ConditionBordYm = g.ym;
  parametres.ConditionBordYp = g.yp;
  parametres.CoeffPML = g.coeffPML;
  parametres.VmaxPML = g.vmaxPML;
  parametres.TypeAbsorption = g.typeAbsorption;
  parametres.ModePhotoAc = 0;
  Grandeurs[SnapshotUx].interrupteur = Grandeurs[SnapshotUy].interrupteur = 0;
  Grandeurs[SnapshotMaxTxx].interrupteur = Grandeurs[SnapshotMaxTyy].interrupteur = Grandeurs[SnapshotMaxTxy].interrupteur = Grandeurs[SnapshotMaxVx].interrupteur = Grandeurs[SnapshotMaxVy].interrupteur = 0;
  Grandeurs[SnapshotMaxV].interrupteur = Grandeurs[SnapshotMaxEc].interrupteur = Grandeurs[SnapshotMaxCurl].interrupteur = Grandeurs[SnapshotMaxDiv].interrupteur = 0;
  CreationTablesMateriaux();
  AllocationGrilles();
  AllocationTamponsPartages();
}

// Material m of density rho, compressional speed cp and shear speed cs.
inline void Materiau(int m, double rho, double cp, double cs) {
  milieu.TableLegerete[m] = 1.0 / rho;
  milieu.TableC11[m] = rho * cp * cp;
  milieu.TableC22[m] = rho * cp * cp;
  milieu.TableC33[m] = rho * cs * cs;
  milieu.TableC12[m] = milieu.TableC11[m] - 2.0 * milieu.TableC33[m];
}

inline void Pas() {
  CalculVitesses();
  CalculBordsVitesses();
  CalculContraintes();
  CalculBordsContraintes();
}

// Grid accessors, element (i, j) of each field.
inline float& vx(int i, int j) { return grille.Vx[i * grille.Y + j]; }
inline float& vy(int i, int j) { return grille.Vy[i * (grille.Y + 1) + j]; }
inline float& txx(int i, int j) { return grille.Txx[i * grille.Y + j]; }
inline float& tyy(int i, int j) { return grille.Tyy[i * grille.Y + j]; }
inline float& txy(int i, int j) { return grille.Txy[i * (grille.Y + 1) + j]; }
inline unsigned char& carte(int i, int j) { return grille.Carte[i * grille.Y + j]; }

// Isotropic pressure pulse exp(-r^2 / (2 sigma^2)) in Txx and Tyy, centred on
// the cell (ci, cj), r in cells.
inline void ImpulsionPression(double ci, double cj, double sigma, double amplitude = 1.0) {
  for (int i = 0; i < grille.X; i++)
    for (int j = 0; j < grille.Y; j++) {
      const double r2 = (i - ci) * (i - ci) + (j - cj) * (j - cj);
      const float v = static_cast<float>(amplitude * std::exp(-r2 / (2.0 * sigma * sigma)));
      txx(i, j) = v;
      tyy(i, j) = v;
    }
}

// Releases everything after each test, so the next one starts clean.
class Fixture : public ::testing::Test {
 protected:
  void TearDown() override {
    LiberationMemoire();
    LiberationTamponsPartages();
  }
};

}  // namespace pmltest
