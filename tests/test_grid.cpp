// Creation and release of the grid arrays: each array exists exactly under
// its condition, zero-filled, and the release is safe at any time.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "grid/grandeurs.h"
#include "grid/grid.h"
#include "input/barrettes.h"
#include "step/step.h"
#include "input/input.h"
#include "pml/pml.h"
#include "reference/couches_partagees.h"

namespace {

void GrilleSansCouche(int x, int y) {
  grille.X = x;
  grille.Y = y;
  parametres.W = 2;
  parametres.ConditionBordXm = parametres.ConditionBordXp = parametres.ConditionBordYm = parametres.ConditionBordYp = 1;
  parametres.ModePhotoAc = 0;
  parametres.TypeAbsorption = 0;
  Grandeurs[SnapshotUx].interrupteur = Grandeurs[SnapshotUy].interrupteur = 0;
  Grandeurs[SnapshotMaxTxx].interrupteur = Grandeurs[SnapshotMaxTyy].interrupteur = Grandeurs[SnapshotMaxTxy].interrupteur = Grandeurs[SnapshotMaxVx].interrupteur = Grandeurs[SnapshotMaxVy].interrupteur = 0;
  Grandeurs[SnapshotMaxV].interrupteur = Grandeurs[SnapshotMaxEc].interrupteur = Grandeurs[SnapshotMaxCurl].interrupteur = Grandeurs[SnapshotMaxDiv].interrupteur = 0;
}

}  // namespace

TEST(Grille, ReleaseBeforeAllocationIsSafe) {
  LiberationMemoire();
  LiberationMemoire();
  EXPECT_EQ(grille.Vx, nullptr);
  EXPECT_EQ(milieu.TableLegerete, nullptr);
}

TEST(Grille, EachArrayExistsUnderItsSwitch) {
  struct Cas {
    int* interrupteur;
    float** tableau;
  };
  const Cas cas[] = {{&Grandeurs[SnapshotUx].interrupteur, &grille.Ux},         {&Grandeurs[SnapshotUy].interrupteur, &grille.Uy},         {&Grandeurs[SnapshotMaxTxx].interrupteur, &Grandeurs[SnapshotMaxTxx].carte},
                     {&Grandeurs[SnapshotMaxTyy].interrupteur, &Grandeurs[SnapshotMaxTyy].carte}, {&Grandeurs[SnapshotMaxTxy].interrupteur, &Grandeurs[SnapshotMaxTxy].carte}, {&Grandeurs[SnapshotMaxVx].interrupteur, &Grandeurs[SnapshotMaxVx].carte},
                     {&Grandeurs[SnapshotMaxVy].interrupteur, &Grandeurs[SnapshotMaxVy].carte},   {&Grandeurs[SnapshotMaxV].interrupteur, &Grandeurs[SnapshotMaxV].carte},     {&Grandeurs[SnapshotMaxEc].interrupteur, &Grandeurs[SnapshotMaxEc].carte},
                     {&Grandeurs[SnapshotMaxCurl].interrupteur, &Grandeurs[SnapshotMaxCurl].carte}, {&Grandeurs[SnapshotMaxDiv].interrupteur, &Grandeurs[SnapshotMaxDiv].carte}};
  for (const Cas& c : cas) {
    GrilleSansCouche(5, 4);
    *c.interrupteur = 2;  // any non-zero value counts as on
    AllocationGrilles();
    for (const Cas& autre : cas) EXPECT_EQ(*autre.tableau != nullptr, autre.tableau == c.tableau);
    EXPECT_EQ(grille.Vx_Old, nullptr);
    EXPECT_EQ(grille.CartePhotoAc, nullptr);
    LiberationMemoire();
    *c.interrupteur = 0;
  }
}

TEST(Grille, ViscousCopiesAndPhotoacousticMapUnderTheirModes) {
  GrilleSansCouche(3, 7);
  parametres.TypeAbsorption = 1;
  parametres.ModePhotoAc = 1;
  AllocationGrilles();
  ASSERT_NE(grille.Vx_Old, nullptr);
  ASSERT_NE(grille.Vy_Old, nullptr);
  ASSERT_NE(grille.CartePhotoAc, nullptr);
  for (int k = 0; k < (grille.X + 1) * grille.Y; k++) EXPECT_EQ(grille.Vx_Old[k], 0.0f);
  for (int k = 0; k < grille.X * (grille.Y + 1); k++) EXPECT_EQ(grille.Vy_Old[k], 0.0f);
  LiberationMemoire();
  GrilleSansCouche(3, 7);
  parametres.TypeAbsorption = 2;
  AllocationGrilles();
  EXPECT_EQ(grille.Vx_Old, nullptr);
  LiberationMemoire();
}

TEST(Grille, FieldsStartAtZeroWithTheirStaggeredExtents) {
  GrilleSansCouche(4, 3);
  AllocationGrilles();
  // Writing the last element of each array stays inside it (checked under the sanitizers).
  grille.Vx[(grille.X + 1) * grille.Y - 1] = 1.0f;
  grille.Vy[grille.X * (grille.Y + 1) - 1] = 1.0f;
  grille.Txy[(grille.X + 1) * (grille.Y + 1) - 1] = 1.0f;
  grille.Txx[grille.X * grille.Y - 1] = grille.Tyy[grille.X * grille.Y - 1] = 1.0f;
  grille.Carte[grille.X * grille.Y - 1] = 7;
  for (int k = 0; k < grille.X * grille.Y - 1; k++) EXPECT_EQ(grille.Txx[k] + grille.Tyy[k] + grille.Carte[k], 0.0f);
  // No layer: no layer array exists.
  EXPECT_EQ(Vx_Xp_X, nullptr);
  LiberationMemoire();
}

TEST(Grille, CurlMapOfAOneCellWideGridIsEmpty) {
  GrilleSansCouche(1, 5);
  Grandeurs[SnapshotMaxCurl].interrupteur = 1;
  AllocationGrilles();
  EXPECT_NE(Grandeurs[SnapshotMaxCurl].carte, nullptr);  // a valid block of no element
  LiberationMemoire();
  Grandeurs[SnapshotMaxCurl].interrupteur = 0;
}

TEST(Grille, ShapesOfTheFieldTable) {
  GrilleSansCouche(4, 3);
  const struct {
    float* const* tableau;
    int nx, ny;
  } attendus[] = {{&grille.Vx, 5, 3},      {&grille.Vy, 4, 4},     {&grille.Txx, 4, 3},     {&grille.Tyy, 4, 3},    {&grille.Txy, 5, 4},
                  {&grille.Ux, 5, 3},      {&grille.Uy, 4, 4},     {&Grandeurs[SnapshotMaxTxx].carte, 4, 3},  {&Grandeurs[SnapshotMaxTyy].carte, 4, 3}, {&Grandeurs[SnapshotMaxTxy].carte, 5, 4},
                  {&Grandeurs[SnapshotMaxVx].carte, 5, 3},   {&Grandeurs[SnapshotMaxVy].carte, 4, 4},  {&Grandeurs[SnapshotMaxV].carte, 4, 3},    {&Grandeurs[SnapshotMaxEc].carte, 4, 3},  {&Grandeurs[SnapshotMaxCurl].carte, 3, 2},
                  {&Grandeurs[SnapshotMaxDiv].carte, 4, 3},  {&grille.Vx_Old, 5, 3}, {&grille.Vy_Old, 4, 4}};
  ASSERT_EQ(NbChampsGrille, 9);  // the maximum maps are owned by their rows
  for (const auto& a : attendus) {
    EXPECT_EQ(FormeDe(a.tableau).Nx(), a.nx);
    EXPECT_EQ(FormeDe(a.tableau).Ny(), a.ny);
  }
  grille.X = 1;  // the curl map of a one-cell-wide grid has no element
  EXPECT_EQ(FormeDe(&Grandeurs[SnapshotMaxCurl].carte).Elements(), 0);
}

// The tables of the recorded quantities and of the components state a shape
// beside the array they write or sample: it must be the array's own, or a
// writer would read past its end.  A computed snapshot has the shape of the
// maximum map of its name.  No key sets two switches, no name is listed twice.
TEST(Grille, QuantityAndComponentTablesAgreeWithTheFields) {
  GrilleSansCouche(4, 3);
  std::set<std::string> cles, noms;
  for (int k = 0; k < NbGrandeurs; k++) {
    const Grandeur& g = Grandeurs[k];
    SCOPED_TRACE(std::string(g.maximum ? "Max" : "") + g.nom);
    EXPECT_TRUE(noms.insert(std::string(g.maximum ? "Max" : "") + g.nom).second);
    for (const char* const* c = g.cles; *c != nullptr; c++) EXPECT_TRUE(cles.insert(*c).second) << *c;
    float* const* tableau = TableauEcrit(g);
    if (tableau == nullptr) {
      for (int m = 0; m < NbGrandeurs; m++)
        if (Grandeurs[m].maximum && std::string(Grandeurs[m].nom) == g.nom) tableau = &Grandeurs[m].carte;
      ASSERT_NE(tableau, nullptr);
    }
    EXPECT_EQ(FormeDe(tableau).Nx(), g.forme.Nx());
    EXPECT_EQ(FormeDe(tableau).Ny(), g.forme.Ny());
  }
  for (const Composante& c : Composantes) {
    EXPECT_EQ(FormeDe(c.champ).Nx(), c.forme.Nx()) << c.nom;
    EXPECT_EQ(FormeDe(c.champ).Ny(), c.forme.Ny()) << c.nom;
  }
}

// The memory count before allocation, against the element counts written
// out: the fields, a maximum map, the viscous copies, and two edge layers with
// the corner between them, each with buffers of its own.
TEST(Grille, MemoryCountAddsUpEveryArray) {
  GrilleSansCouche(6, 5);
  parametres.W = 3;
  const unsigned long long sans = OctetsGrilles();
  const unsigned long long x = 6, y = 5, w = 3;
  const unsigned long long champs = (x + 1) * y + x * (y + 1) + 2 * x * y + (x + 1) * (y + 1);
  const unsigned long long couches = (2 * w + 1) * 8;
  EXPECT_EQ(sans, champs * 4 + x * y + couches);

  Grandeurs[SnapshotMaxCurl].interrupteur = 1;
  parametres.TypeAbsorption = 1;
  EXPECT_EQ(OctetsGrilles() - sans, ((x - 1) * (y - 1) + (x + 1) * y + x * (y + 1)) * 4);
  Grandeurs[SnapshotMaxCurl].interrupteur = 0;
  parametres.TypeAbsorption = 0;

  parametres.ConditionBordXp = parametres.ConditionBordYm = 0;
  auto bord = [&](unsigned long long n) {
    const unsigned long long tableaux = 2 * (w * n + (w + 1) * (n + 1) + 2 * (w + 1) * n + w * (n + 1));
    return tableaux * 4 + (n + 1) + ((n + 1) + 2 * (w + 1)) * 4 + 12 * (n + 1) * 8;
  };
  const unsigned long long coin = 2 * (2 * w * (w + 1) + 2 * (w + 1) * (w + 1) + w * w) * 4 + (w + 1) +
                                  ((w + 1) + 2 * (w + 1)) * 4 + 4 * w * 8;
  EXPECT_EQ(OctetsGrilles() - sans, bord(y) + bord(x) + coin);
  parametres.ConditionBordXp = parametres.ConditionBordYm = 1;
}
