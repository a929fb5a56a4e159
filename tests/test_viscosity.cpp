// Viscous attenuation (Kelvin-Voigt increments from the change of the
// velocity differences over a step) and the displacement integration.
#include <cstring>
#include <vector>

#include "solver/solver.h"
#include "test_recording_outils.h"

namespace recording_tests {
namespace {

using Viscosite = RecordingTest;
using Deplacement = RecordingTest;

// Fills the velocities with a smooth pattern and some edge values.
void Motif(float echelle) {
  for (int k = 0; k < (grille.X + 1) * grille.Y; k++) grille.Vx[k] = echelle * static_cast<float>((k * 7) % 11) - 2.0f;
  for (int k = 0; k < grille.X * (grille.Y + 1); k++) grille.Vy[k] = echelle * static_cast<float>((k * 5) % 13) + 1.0f;
}

std::vector<float> Copie(const float* a, int n) { return std::vector<float>(a, a + n); }

TEST_F(Viscosite, SavedVelocitiesAreWholeCopies) {
  parametres.TypeAbsorption = 1;
  Allouer();
  Motif(0.5f);
  SauvegardeVitesseOld();
  EXPECT_EQ(Copie(grille.Vx_Old, (grille.X + 1) * grille.Y), Copie(grille.Vx, (grille.X + 1) * grille.Y));
  EXPECT_EQ(Copie(grille.Vy_Old, grille.X * (grille.Y + 1)), Copie(grille.Vy, grille.X * (grille.Y + 1)));
}

TEST_F(Viscosite, ZeroViscosityChangesNothing) {
  parametres.TypeAbsorption = 1;
  Allouer();
  for (int k = 0; k < grille.X * grille.Y; k++) grille.Txx[k] = grille.Tyy[k] = 0.5f * k;
  SauvegardeVitesseOld();
  Motif(1.0f);
  const std::vector<float> xx = Copie(grille.Txx, grille.X * grille.Y), yy = Copie(grille.Tyy, grille.X * grille.Y), xy = Copie(grille.Txy, (grille.X + 1) * (grille.Y + 1));
  CalculViscosite();
  EXPECT_EQ(Copie(grille.Txx, grille.X * grille.Y), xx);
  EXPECT_EQ(Copie(grille.Tyy, grille.X * grille.Y), yy);
  EXPECT_EQ(Copie(grille.Txy, (grille.X + 1) * (grille.Y + 1)), xy);
}

// Velocities that did not change over the step, however steep their
// gradient, add nothing: only the change of the strain rate counts.
TEST_F(Viscosite, SteadyGradientGivesNoIncrement) {
  parametres.TypeAbsorption = 1;
  Allouer();
  for (double* t : {milieu.TableX11, milieu.TableX22, milieu.TableX12, milieu.TableX33}) t[0] = 3.0;
  Motif(2.0f);
  SauvegardeVitesseOld();
  CalculViscosite();
  EXPECT_EQ(Copie(grille.Txx, grille.X * grille.Y), std::vector<float>(grille.X * grille.Y, 0.0f));
  EXPECT_EQ(Copie(grille.Tyy, grille.X * grille.Y), std::vector<float>(grille.X * grille.Y, 0.0f));
  EXPECT_EQ(Copie(grille.Txy, (grille.X + 1) * (grille.Y + 1)), std::vector<float>((grille.X + 1) * (grille.Y + 1), 0.0f));
}

// One x-face velocity raised by 1 over the step: the two cells it borders get
// -/+ (X11, X12)/H on (Txx, Tyy); the two shear nodes at its ends get +/- X33/H.
TEST_F(Viscosite, NormalAndShearIncrementsOfOneFace) {
  parametres.TypeAbsorption = 1;
  parametres.H = 0.5; // 1/H = 2
  Allouer();
  milieu.TableX11[0] = 2.0;
  milieu.TableX22[0] = 3.0;
  milieu.TableX12[0] = 0.5;
  milieu.TableX33[0] = 1.5;
  Motif(1.0f); // any starting state
  SauvegardeVitesseOld();
  vx(2, 2) += 1.0f; // face between cells (1, 2) and (2, 2)
  CalculViscosite();
  for (int i = 0; i < grille.X; i++) {
    for (int j = 0; j < grille.Y; j++) {
      const float s = (j != 2) ? 0.0f : (i == 1) ? 1.0f : (i == 2) ? -1.0f : 0.0f;
      EXPECT_EQ(txx(i, j), s * 4.0f) << i << "," << j; // 2 * 2
      EXPECT_EQ(tyy(i, j), s * 1.0f) << i << "," << j; // 0.5 * 2
    }
  }
  // dVx/dy rises at node (2, 2) below the face and falls at node (2, 3) above it.
  for (int i = 0; i <= grille.X; i++)
    for (int j = 0; j <= grille.Y; j++)
      EXPECT_EQ(txy(i, j), (i == 2 && j == 2) ? 3.0f : (i == 2 && j == 3) ? -3.0f : 0.0f) << i << "," << j;
}

// Likewise along y, with distinct X12 and X22 to catch a swap.
TEST_F(Viscosite, IncrementsOfOneYFace) {
  parametres.TypeAbsorption = 1;
  parametres.H = 0.25; // 1/H = 4
  Allouer();
  milieu.TableX11[0] = 2.0;
  milieu.TableX22[0] = 3.0;
  milieu.TableX12[0] = 0.5;
  milieu.TableX33[0] = 1.0;
  SauvegardeVitesseOld();
  vy(1, 3) = -0.5f; // face between cells (1, 2) and (1, 3)
  CalculViscosite();
  EXPECT_EQ(txx(1, 2), -0.5f * 0.5f * 4); // c = -0.5 in cell (1, 2)
  EXPECT_EQ(tyy(1, 2), -0.5f * 3.0f * 4);
  EXPECT_EQ(txx(1, 3), 0.5f * 0.5f * 4);
  EXPECT_EQ(tyy(1, 3), 0.5f * 3.0f * 4);
  // dVy/dx falls at node (1, 3), left of the face, and rises at node (2, 3).
  EXPECT_EQ(txy(1, 3), -0.5f * 4);
  EXPECT_EQ(txy(2, 3), 0.5f * 4);
}

// Four-cell harmonic mean of X33: a node touching one cell without shear
// viscosity gets nothing; a node among four cells of 1, 1, 4, 4 gets 1.6/H.
TEST_F(Viscosite, ShearCoefficientIsTheFourCellHarmonicMean) {
  parametres.TypeAbsorption = 1;
  parametres.H = 1.0;
  Allouer();
  milieu.TableX33[0] = 1.0;
  milieu.TableX33[1] = 4.0;
  milieu.TableX33[2] = 0.0; // fluid-like
  for (int i = 0; i < grille.X; i++)
    for (int j = 0; j < grille.Y; j++) grille.Carte[i * grille.Y + j] = static_cast<unsigned char>(i >= 2 ? 1 : 0);
  grille.Carte[0 * grille.Y + 0] = 2;
  SauvegardeVitesseOld();
  for (int i = 0; i <= grille.X; i++)
    for (int j = 0; j < grille.Y; j++) vx(i, j) = static_cast<float>(j); // dVx/dy = 1 everywhere
  CalculViscosite();
  EXPECT_EQ(txy(1, 1), 0.0f); // touches cell (0, 0)
  EXPECT_EQ(txy(1, 2), 1.0f); // four cells of 1
  EXPECT_EQ(txy(2, 2), static_cast<float>(4.0 / (((1.0 + 1.0) + 0.25) + 0.25))); // 1, 1, 4, 4
  EXPECT_EQ(txy(3, 2), 4.0f); // four cells of 4
}

// The edge nodes of Txy never receive a viscous term.
TEST_F(Viscosite, EdgeShearNodesAreUntouched) {
  parametres.TypeAbsorption = 1;
  Allouer();
  for (double* t : {milieu.TableX11, milieu.TableX22, milieu.TableX12, milieu.TableX33}) t[0] = 5.0;
  SauvegardeVitesseOld();
  Motif(3.0f);
  CalculViscosite();
  for (int i = 0; i <= grille.X; i++) {
    for (int j = 0; j <= grille.Y; j++) {
      const bool bord = i == 0 || i == grille.X || j == 0 || j == grille.Y;
      if (bord) {
        EXPECT_EQ(txy(i, j), 0.0f) << i << "," << j;
      }
    }
  }
  // while interior nodes did change somewhere
  bool change = false;
  for (int i = 1; i < grille.X; i++)
    for (int j = 1; j < grille.Y; j++) change = change || txy(i, j) != 0.0f;
  EXPECT_TRUE(change);
}

// A velocity held at v for n steps moves by n v DeltaT.
TEST_F(Deplacement, ConstantVelocityIntegratesLinearly) {
  Grandeurs[SnapshotUx].interrupteur = Grandeurs[SnapshotUy].interrupteur = 1;
  parametres.DeltaT = 0.25;
  Allouer();
  for (int k = 0; k < (grille.X + 1) * grille.Y; k++) grille.Vx[k] = 2.0f;
  for (int k = 0; k < grille.X * (grille.Y + 1); k++) grille.Vy[k] = -0.5f * static_cast<float>(k % 3);
  for (int n = 0; n < 12; n++) ComputeDisplacement();
  for (int k = 0; k < (grille.X + 1) * grille.Y; k++) ASSERT_EQ(grille.Ux[k], 6.0f); // 12 * 2 * 0.25, edges included
  for (int k = 0; k < grille.X * (grille.Y + 1); k++) ASSERT_EQ(grille.Uy[k], -1.5f * static_cast<float>(k % 3));
}

TEST_F(Deplacement, EachComponentRunsOnItsOwnSwitch) {
  Grandeurs[SnapshotUy].interrupteur = 3;
  parametres.DeltaT = 0.5;
  Allouer();
  EXPECT_EQ(grille.Ux, nullptr);
  vy(1, grille.Y) = 4;
  ComputeDisplacement();
  EXPECT_EQ(grille.Uy[1 * (grille.Y + 1) + grille.Y], 2.0f);
}

TEST_F(Deplacement, NothingWhenBothSwitchesAreOff) {
  Allouer();
  EXPECT_EQ(grille.Ux, nullptr);
  EXPECT_EQ(grille.Uy, nullptr);
  ComputeDisplacement();
}

}  // namespace
}  // namespace recording_tests
