// Initial conditions from snapshot files and the time-reversal start.
#include <gtest/gtest.h>

#include <cstring>

#include "grid/grid.h"
#include "step/step.h"
#include "harness.h"
#include "input/input.h"
#include "recording/recording.h"
#include "run/run.h"

namespace {

class ConditionsInitiales : public ::testing::Test {
 protected:
  void SetUp() override {
    rep = harness::NouveauRepertoire(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::strcpy(parametres.Repertoire, rep.c_str());
    grille.X = 4;
    grille.Y = 3;
    parametres.W = 2;
    parametres.H = 0.1;
    parametres.DeltaT = 0.05;
    parametres.DeltaTsurH = 0.5;
    parametres.TypeAbsorption = 0;
    parametres.ModePhotoAc = 0;
    parametres.Is_TR_mode_with_initial_condition = 0;
    parametres.ConditionBordXm = parametres.ConditionBordXp = parametres.ConditionBordYm = parametres.ConditionBordYp = 1;
    CreationTablesMateriaux();
    AllocationGrilles();
  }
  void TearDown() override {
    parametres.Is_TR_mode_with_initial_condition = 0;
    LiberationMemoire();
  }
  std::string rep;
};

}  // namespace

TEST_F(ConditionsInitiales, NoFileLeavesTheFieldsAtZero) {
  ChargementConditionsInitiales();
  for (int k = 0; k < (grille.X + 1) * (grille.Y + 1); k++) EXPECT_EQ(grille.Txy[k], 0.0f);
  for (int k = 0; k < (grille.X + 1) * grille.Y; k++) EXPECT_EQ(grille.Vx[k], 0.0f);
}

TEST_F(ConditionsInitiales, ASnapshotRestoresItsFieldExactly) {
  std::vector<float> vx((grille.X + 1) * grille.Y), txy((grille.X + 1) * (grille.Y + 1));
  for (size_t k = 0; k < vx.size(); k++) vx[k] = 1.0f / (3.0f + k);
  for (size_t k = 0; k < txy.size(); k++) txy[k] = -0.1f * k;
  ASSERT_TRUE(EcritureSnp2D((rep + "Vx0.snp2D").c_str(), grille.X + 1, grille.Y, 12.5, vx.data()));
  ASSERT_TRUE(EcritureSnp2D((rep + "T120.snp2D").c_str(), grille.X + 1, grille.Y + 1, 0.0, txy.data()));
  ChargementConditionsInitiales();
  EXPECT_EQ(std::vector<float>(grille.Vx, grille.Vx + vx.size()), vx);
  EXPECT_EQ(std::vector<float>(grille.Txy, grille.Txy + txy.size()), txy);  // edge nodes included
  EXPECT_EQ(grille.Vy[0], 0.0f);
}

TEST_F(ConditionsInitiales, ShortFileKeepsThePreviousValuesAndTheHeaderIsNotChecked) {
  std::vector<char> octets(32, 'h');  // any header
  for (float v : {2.0f, 3.0f}) harness::Ajouter(octets, v);
  harness::EcrireOctets(rep + "Txx0.snp2D", octets);
  grille.Txx[2] = 7.0f;
  ChargementConditionsInitiales();
  EXPECT_EQ(grille.Txx[0], 2.0f);
  EXPECT_EQ(grille.Txx[1], 3.0f);
  EXPECT_EQ(grille.Txx[2], 7.0f);
}

TEST_F(ConditionsInitiales, TimeReversalNegatesTheVelocitiesAndUpdatesTheStressesOnce) {
  for (int k = 0; k < (grille.X + 1) * grille.Y; k++) grille.Vx[k] = 1.0f;
  grille.Vx[2 * grille.Y + 1] = 3.0f;  // Vx(2,1): cells (1,1) and (2,1) see a velocity jump
  parametres.Is_TR_mode_with_initial_condition = 1;
  testing::internal::CaptureStdout();
  DemarrageRetournementTemporel();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Time Reversal Mode \n");
  EXPECT_EQ(grille.Vx[0], -1.0f);
  EXPECT_EQ(grille.Vx[2 * grille.Y + 1], -3.0f);
  // Cell (1,1): a = Vx(2,1) - Vx(1,1) = -3 - (-1) = -2, water: 2.25*a*DeltaT/H.
  EXPECT_EQ(grille.Txx[1 * grille.Y + 1], static_cast<float>(2.25 * -2.0 * 0.5));
  EXPECT_EQ(grille.Txx[2 * grille.Y + 1], static_cast<float>(2.25 * 2.0 * 0.5));
  EXPECT_EQ(grille.Txx[0], 0.0f);
}

TEST_F(ConditionsInitiales, TimeReversalOfAFieldAtRestChangesNothing) {
  parametres.Is_TR_mode_with_initial_condition = 1;
  testing::internal::CaptureStdout();
  DemarrageRetournementTemporel();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Time Reversal Mode \n");
  for (int k = 0; k < grille.X * grille.Y; k++) EXPECT_EQ(grille.Txx[k], 0.0f);
}
