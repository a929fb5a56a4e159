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

struct Grille {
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
inline void Preparer(const Grille& g) {
  X = g.x;
  Y = g.y;
  W = g.w;
  H = g.h;
  Vmax = g.vmax;
  CoeffDeltaT = g.cfl;
  DeltaT = (g.cfl * g.h) / (1.4142135623730951 * g.vmax);
  DeltaTsurH = DeltaT / g.h;
  IndiceTempsMax = 1;
  ConditionBordXm = g.xm;
  ConditionBordXp = g.xp;
  ConditionBordYm = g.ym;
  ConditionBordYp = g.yp;
  CoeffPML = g.coeffPML;
  VmaxPML = g.vmaxPML;
  TypeAbsorption = g.typeAbsorption;
  ModePhotoAc = 0;
  SnapshotUx = SnapshotUy = 0;
  SnapshotMaxTxx = SnapshotMaxTyy = SnapshotMaxTxy = SnapshotMaxVx = SnapshotMaxVy = 0;
  SnapshotMaxV = SnapshotMaxEc = SnapshotMaxCurl = SnapshotMaxDiv = 0;
  CreationTablesMateriaux();
  AllocationGrilles();
  AllocationTamponsPartages();
}

// Material m of density rho, compressional speed cp and shear speed cs.
inline void Materiau(int m, double rho, double cp, double cs) {
  TableLegerete[m] = 1.0 / rho;
  TableC11[m] = rho * cp * cp;
  TableC22[m] = rho * cp * cp;
  TableC33[m] = rho * cs * cs;
  TableC12[m] = TableC11[m] - 2.0 * TableC33[m];
}

inline void Pas() {
  CalculVitesses();
  CalculBordsVitesses();
  CalculContraintes();
  CalculBordsContraintes();
}

// Grid accessors, element (i, j) of each field.
inline float& vx(int i, int j) { return Vx[i * Y + j]; }
inline float& vy(int i, int j) { return Vy[i * (Y + 1) + j]; }
inline float& txx(int i, int j) { return Txx[i * Y + j]; }
inline float& tyy(int i, int j) { return Tyy[i * Y + j]; }
inline float& txy(int i, int j) { return Txy[i * (Y + 1) + j]; }
inline unsigned char& carte(int i, int j) { return Carte[i * Y + j]; }

// Isotropic pressure pulse exp(-r^2 / (2 sigma^2)) in Txx and Tyy, centred on
// the cell (ci, cj), r in cells.
inline void ImpulsionPression(double ci, double cj, double sigma, double amplitude = 1.0) {
  for (int i = 0; i < X; i++)
    for (int j = 0; j < Y; j++) {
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
