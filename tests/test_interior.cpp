// Interior stencils on a tiny grid against values worked out by hand.
#include <gtest/gtest.h>

#include "grid/grid.h"
#include "step/step.h"
#include "input/input.h"
#include "solver/solver.h"

namespace {

// 3 x 2 cells: column i = 0 is water (density 1, no shear), columns 1 and 2 a
// solid of density 2 with C11 = 4, C22 = 5, C12 = 1, C33 = 2.  DeltaT/H = 0.5.
class Interieur : public ::testing::Test {
 protected:
  void SetUp() override {
    grille.X = 3;
    grille.Y = 2;
    parametres.W = 1;
    parametres.ConditionBordXm = parametres.ConditionBordXp = parametres.ConditionBordYm = parametres.ConditionBordYp = 1;
    parametres.TypeAbsorption = 0;
    parametres.ModePhotoAc = 0;
    parametres.H = 0.1;
    parametres.DeltaT = 0.05;
    parametres.DeltaTsurH = 0.5;
    CreationTablesMateriaux();
    AllocationGrilles();
    milieu.TableLegerete[1] = 0.5;
    milieu.TableC11[1] = 4;
    milieu.TableC22[1] = 5;
    milieu.TableC12[1] = 1;
    milieu.TableC33[1] = 2;
    for (int j = 0; j < grille.Y; j++) grille.Carte[1 * grille.Y + j] = grille.Carte[2 * grille.Y + j] = 1;
  }
  void TearDown() override { LiberationMemoire(); }
  static float& vx(int i, int j) { return grille.Vx[i * grille.Y + j]; }
  static float& vy(int i, int j) { return grille.Vy[i * (grille.Y + 1) + j]; }
  static float& txx(int i, int j) { return grille.Txx[i * grille.Y + j]; }
  static float& tyy(int i, int j) { return grille.Tyy[i * grille.Y + j]; }
  static float& txy(int i, int j) { return grille.Txy[i * (grille.Y + 1) + j]; }
};

}  // namespace

TEST_F(Interieur, VelocityOnATwoDensityFaceUsesTheMeanDensity) {
  txx(0, 0) = 1.0f;
  txx(1, 0) = 4.0f;
  txy(1, 1) = 0.5f;
  txy(1, 0) = 0.25f;
  tyy(2, 1) = 3.0f;
  txy(3, 1) = 1.0f;
  CalculVitesses();
  // Face between densities 1 and 2: 1/rho = 2/(1+2).  Increment (4-1) + (0.5-0.25).
  EXPECT_EQ(vx(1, 0), static_cast<float>(2.0 / 3.0 * 0.5 * 3.25));
  // Vy(2,1) inside the solid: 1/rho = 0.5, increment (Txy(3,1)-Txy(2,1)) + (Tyy(2,1)-Tyy(2,0)) = 1 + 3.
  EXPECT_EQ(vy(2, 1), static_cast<float>(0.5 * 0.5 * 4.0));
  // Edge nodes are never written by the interior update.
  EXPECT_EQ(vx(0, 0), 0.0f);
  EXPECT_EQ(vx(3, 1), 0.0f);
  EXPECT_EQ(vy(2, 0), 0.0f);
  EXPECT_EQ(vy(2, 2), 0.0f);
}

TEST_F(Interieur, StressesFromVelocityDifferences) {
  vx(2, 1) = 1.0f;
  vx(3, 1) = 3.0f;
  vy(2, 1) = 0.5f;
  vy(2, 2) = -0.5f;
  vx(0, 0) = 2.0f;
  CalculContraintes();
  // Cell (2,1): a = 3 - 1 = 2, c = -0.5 - 0.5 = -1.
  EXPECT_EQ(txx(2, 1), static_cast<float>((4.0 * 2 + 1.0 * -1) * 0.5));
  EXPECT_EQ(tyy(2, 1), static_cast<float>((1.0 * 2 + 5.0 * -1) * 0.5));
  // Water cell (0,0): a = 0 - 2, c = 0; C11 = C12 = 2.25 so Txx and Tyy get the same increment.
  EXPECT_EQ(txx(0, 0), static_cast<float>(2.25 * -2 * 0.5));
  EXPECT_EQ(tyy(0, 0), txx(0, 0));
  // Node (2,1) touches four solid cells: harmonic mean 2, increment (Vx(2,1)-Vx(2,0)) + (Vy(2,1)-Vy(1,1)).
  EXPECT_EQ(txy(2, 1), static_cast<float>(2.0 * 0.5 * (1.0 + 0.5)));
  // Node (1,1) touches two water cells: no shear.
  vx(1, 1) = 7.0f;
  CalculContraintes();
  EXPECT_EQ(txy(1, 1), 0.0f);
}

TEST_F(Interieur, FourCellHarmonicMeanOfShearStiffness) {
  EXPECT_DOUBLE_EQ(MoyenneHarmonique4(1, 2, 4, 4), 4.0 / (1 + 0.5 + 0.25 + 0.25));
  EXPECT_EQ(MoyenneHarmonique4(1, 2, 0, 4), 0.0);
  EXPECT_EQ(MoyenneHarmonique2(3, 0), 0.0);
  EXPECT_DOUBLE_EQ(MoyenneHarmonique2(1, 3), 1.5);
}

TEST_F(Interieur, UnitAttenuationFactorsChangeNothing) {
  for (int k = 0; k < (grille.X + 1) * (grille.Y + 1); k++) grille.Txy[k] = 0.1f * k;
  for (int k = 0; k < grille.X * grille.Y; k++) grille.Txx[k] = grille.Tyy[k] = 0.3f * k - 1;
  for (int pas = 0; pas < 3; pas++) {
    CalculVitesses();
    CalculContraintes();
  }
  std::vector<float> reference(grille.Txy, grille.Txy + (grille.X + 1) * (grille.Y + 1));
  std::vector<float> vitesses(grille.Vx, grille.Vx + (grille.X + 1) * grille.Y);
  LiberationMemoire();
  SetUp();
  parametres.TypeAbsorption = 2;
  for (int m = 0; m < 256; m++) milieu.TableQModel[m] = 1.0;
  for (int k = 0; k < (grille.X + 1) * (grille.Y + 1); k++) grille.Txy[k] = 0.1f * k;
  for (int k = 0; k < grille.X * grille.Y; k++) grille.Txx[k] = grille.Tyy[k] = 0.3f * k - 1;
  for (int pas = 0; pas < 3; pas++) {
    CalculVitesses();
    CalculContraintes();
  }
  EXPECT_EQ(std::vector<float>(grille.Txy, grille.Txy + (grille.X + 1) * (grille.Y + 1)), reference);
  EXPECT_EQ(std::vector<float>(grille.Vx, grille.Vx + (grille.X + 1) * grille.Y), vitesses);
}
