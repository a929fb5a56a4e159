// Creation and release of the grid arrays: each array exists exactly under
// its condition, zero-filled, and the release is safe at any time.
#include <gtest/gtest.h>

#include "grid/grid.h"
#include "input/input.h"
#include "pml/pml.h"

namespace {

void GrilleSansCouche(int x, int y) {
  X = x;
  Y = y;
  W = 2;
  ConditionBordXm = ConditionBordXp = ConditionBordYm = ConditionBordYp = 1;
  ModePhotoAc = 0;
  TypeAbsorption = 0;
  SnapshotUx = SnapshotUy = 0;
  SnapshotMaxTxx = SnapshotMaxTyy = SnapshotMaxTxy = SnapshotMaxVx = SnapshotMaxVy = 0;
  SnapshotMaxV = SnapshotMaxEc = SnapshotMaxCurl = SnapshotMaxDiv = 0;
}

}  // namespace

TEST(Grille, ReleaseBeforeAllocationIsSafe) {
  LiberationMemoire();
  LiberationMemoire();
  EXPECT_EQ(Vx, nullptr);
  EXPECT_EQ(TableLegerete, nullptr);
}

TEST(Grille, EachArrayExistsUnderItsSwitch) {
  struct Cas {
    int* interrupteur;
    float** tableau;
  };
  const Cas cas[] = {{&SnapshotUx, &Ux},         {&SnapshotUy, &Uy},         {&SnapshotMaxTxx, &MaxTxx},
                     {&SnapshotMaxTyy, &MaxTyy}, {&SnapshotMaxTxy, &MaxTxy}, {&SnapshotMaxVx, &MaxVx},
                     {&SnapshotMaxVy, &MaxVy},   {&SnapshotMaxV, &MaxV},     {&SnapshotMaxEc, &MaxEc},
                     {&SnapshotMaxCurl, &MaxCurl}, {&SnapshotMaxDiv, &MaxDiv}};
  for (const Cas& c : cas) {
    GrilleSansCouche(5, 4);
    *c.interrupteur = 2;  // any non-zero value counts as on
    AllocationGrilles();
    for (const Cas& autre : cas) EXPECT_EQ(*autre.tableau != nullptr, autre.tableau == c.tableau);
    EXPECT_EQ(Vx_Old, nullptr);
    EXPECT_EQ(CartePhotoAc, nullptr);
    LiberationMemoire();
    *c.interrupteur = 0;
  }
}

TEST(Grille, ViscousCopiesAndPhotoacousticMapUnderTheirModes) {
  GrilleSansCouche(3, 7);
  TypeAbsorption = 1;
  ModePhotoAc = 1;
  AllocationGrilles();
  ASSERT_NE(Vx_Old, nullptr);
  ASSERT_NE(Vy_Old, nullptr);
  ASSERT_NE(CartePhotoAc, nullptr);
  for (int k = 0; k < (X + 1) * Y; k++) EXPECT_EQ(Vx_Old[k], 0.0f);
  for (int k = 0; k < X * (Y + 1); k++) EXPECT_EQ(Vy_Old[k], 0.0f);
  LiberationMemoire();
  GrilleSansCouche(3, 7);
  TypeAbsorption = 2;
  AllocationGrilles();
  EXPECT_EQ(Vx_Old, nullptr);
  LiberationMemoire();
}

TEST(Grille, FieldsStartAtZeroWithTheirStaggeredExtents) {
  GrilleSansCouche(4, 3);
  AllocationGrilles();
  // Writing the last element of each array stays inside it (checked under the sanitizers).
  Vx[(X + 1) * Y - 1] = 1.0f;
  Vy[X * (Y + 1) - 1] = 1.0f;
  Txy[(X + 1) * (Y + 1) - 1] = 1.0f;
  Txx[X * Y - 1] = Tyy[X * Y - 1] = 1.0f;
  Carte[X * Y - 1] = 7;
  for (int k = 0; k < X * Y - 1; k++) EXPECT_EQ(Txx[k] + Tyy[k] + Carte[k], 0.0f);
  // No layer: only the buffers exist.
  EXPECT_EQ(Vx_Xp_X, nullptr);
  EXPECT_NE(BufferBord01, nullptr);
  EXPECT_NE(Carte_Tampon, nullptr);
  LiberationMemoire();
}

TEST(Grille, CurlMapOfAOneCellWideGridIsEmpty) {
  GrilleSansCouche(1, 5);
  SnapshotMaxCurl = 1;
  AllocationGrilles();
  EXPECT_NE(MaxCurl, nullptr);  // a valid block of no element
  LiberationMemoire();
  SnapshotMaxCurl = 0;
}
