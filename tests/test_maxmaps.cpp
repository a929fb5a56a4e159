// Maximum maps: running maxima of absolute values, the uncentred speed and
// energy, NaN handling, and the files written with a time field of 0.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_recording_outils.h"

namespace recording_tests {
namespace {

using MaxMaps = RecordingTest;

void ToutesLesCartes(int valeur) {
  for (int* s : {&Grandeurs[SnapshotMaxTxx].interrupteur, &Grandeurs[SnapshotMaxTyy].interrupteur, &Grandeurs[SnapshotMaxTxy].interrupteur, &Grandeurs[SnapshotMaxVx].interrupteur, &Grandeurs[SnapshotMaxVy].interrupteur, &Grandeurs[SnapshotMaxV].interrupteur,
                 &Grandeurs[SnapshotMaxEc].interrupteur, &Grandeurs[SnapshotMaxCurl].interrupteur, &Grandeurs[SnapshotMaxDiv].interrupteur})
    *s = valeur;
}

// The five stored components: -3 then +2 at a position leaves 3; equal or
// smaller values later change nothing; other positions stay 0.
TEST_F(MaxMaps, StoredComponentsKeepTheLargestMagnitude) {
  ToutesLesCartes(1);
  Allouer();
  struct Cas {
    float* champ;
    float* carte;
    int k, n; // disturbed position, map size
  } cas[] = {
      {grille.Txx, Grandeurs[SnapshotMaxTxx].carte, 7, grille.X * grille.Y},
      {grille.Tyy, Grandeurs[SnapshotMaxTyy].carte, 0, grille.X * grille.Y},
      {grille.Txy, Grandeurs[SnapshotMaxTxy].carte, (grille.X + 1) * (grille.Y + 1) - 1, (grille.X + 1) * (grille.Y + 1)},
      {grille.Vx, Grandeurs[SnapshotMaxVx].carte, grille.X * grille.Y, (grille.X + 1) * grille.Y},
      {grille.Vy, Grandeurs[SnapshotMaxVy].carte, 3, grille.X * (grille.Y + 1)},
  };
  for (const Cas& c : cas) {
    c.champ[c.k] = -3;
    UpdateMaxSnapshot();
    c.champ[c.k] = 2;
    UpdateMaxSnapshot();
    c.champ[c.k] = 3;
    UpdateMaxSnapshot();
    EXPECT_EQ(c.carte[c.k], 3.0f);
    c.champ[c.k] = 0;
  }
  for (const Cas& c : cas)
    for (int k = 0; k < c.n; k++)
      if (k != c.k) {
        ASSERT_EQ(c.carte[k], 0.0f);
      }
}

TEST_F(MaxMaps, NaNNeverReplacesAStoredValue) {
  Grandeurs[SnapshotMaxTxx].interrupteur = Grandeurs[SnapshotMaxDiv].interrupteur = Grandeurs[SnapshotMaxV].interrupteur = 1;
  Allouer();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  grille.Txx[0] = nan; // onto a zero
  grille.Txx[1] = 2;
  UpdateMaxSnapshot();
  grille.Txx[1] = nan; // onto a stored 2
  vx(1, 1) = nan; // divergence of cells (0, 1) and (1, 1), speed at (1, 1)
  UpdateMaxSnapshot();
  EXPECT_EQ(Grandeurs[SnapshotMaxTxx].carte[0], 0.0f);
  EXPECT_EQ(Grandeurs[SnapshotMaxTxx].carte[1], 2.0f);
  for (int k = 0; k < grille.X * grille.Y; k++) {
    EXPECT_FALSE(std::isnan(Grandeurs[SnapshotMaxDiv].carte[k]));
    EXPECT_FALSE(std::isnan(Grandeurs[SnapshotMaxV].carte[k]));
  }
  grille.Txx[1] = -std::numeric_limits<float>::infinity();
  UpdateMaxSnapshot();
  EXPECT_EQ(Grandeurs[SnapshotMaxTxx].carte[1], std::numeric_limits<float>::infinity());
}

// Vx = 3 and Vy = 4 at the same indices give MaxV 5 and MaxEc rho*25/2, where
// the centred speed of the snapshot would be 2.5.
TEST_F(MaxMaps, SpeedAndEnergyUseTheComponentsAtTheSameIndices) {
  Grandeurs[SnapshotMaxV].interrupteur = Grandeurs[SnapshotMaxEc].interrupteur = 1;
  Allouer();
  milieu.TableLegerete[2] = 0.25; // density 4
  grille.Carte[1 * grille.Y + 1] = 2;
  vx(1, 1) = 3;
  vy(1, 1) = -4;
  UpdateMaxSnapshot();
  EXPECT_EQ(Grandeurs[SnapshotMaxV].carte[1 * grille.Y + 1], 5.0f);
  EXPECT_EQ(Grandeurs[SnapshotMaxEc].carte[1 * grille.Y + 1], 50.0f);
  // The other cells that share those faces see a single component.
  EXPECT_EQ(Grandeurs[SnapshotMaxV].carte[0 * grille.Y + 1], 0.0f);
  EXPECT_EQ(Grandeurs[SnapshotMaxV].carte[1 * grille.Y + 0], 0.0f);
  EXPECT_EQ(Grandeurs[SnapshotMaxEc].carte[0 * grille.Y + 1], 0.0f);
}

// Divergence and curl of a linear field, with the sign of the field reversed
// in a later step: the maps hold the magnitudes.
TEST_F(MaxMaps, DivergenceAndCurlMagnitudes) {
  Grandeurs[SnapshotMaxDiv].interrupteur = Grandeurs[SnapshotMaxCurl].interrupteur = 1;
  parametres.H = 0.5;
  Allouer();
  for (float signe : {-1.0f, 0.5f}) {
    for (int i = 0; i <= grille.X; i++)
      for (int j = 0; j < grille.Y; j++) vx(i, j) = signe * (0.5f * i + 0.25f * j);
    for (int i = 0; i < grille.X; i++)
      for (int j = 0; j <= grille.Y; j++) vy(i, j) = signe * (1.0f * i - 0.125f * j);
    UpdateMaxSnapshot();
  }
  for (int k = 0; k < grille.X * grille.Y; k++) EXPECT_EQ(Grandeurs[SnapshotMaxDiv].carte[k], 0.75f);
  for (int k = 0; k < (grille.X - 1) * (grille.Y - 1); k++) EXPECT_EQ(Grandeurs[SnapshotMaxCurl].carte[k], 1.5f);
}

// Only the maps switched on exist and are updated; the others stay null.
TEST_F(MaxMaps, OnlySwitchedOnMapsAreTouched) {
  Grandeurs[SnapshotMaxVy].interrupteur = 1;
  Allouer();
  EXPECT_EQ(Grandeurs[SnapshotMaxTxx].carte, nullptr);
  EXPECT_EQ(Grandeurs[SnapshotMaxV].carte, nullptr);
  vy(0, grille.Y) = 1.5f;
  txx(0, 0) = 8;
  UpdateMaxSnapshot();
  EXPECT_EQ(Grandeurs[SnapshotMaxVy].carte[grille.Y], 1.5f);
}

// Every map is written with its name and extent, a time field of 0 at any
// step, in the images folder when one is given.
TEST_F(MaxMaps, FilesHaveTheirNamesExtentsAndZeroTime) {
  const std::string d = Dossier("max_fichiers");
  harness::fs::create_directories(d + "maps");
  ToutesLesCartes(2); // any non-zero value is on
  Allouer();
  std::strcpy(parametres.ImageFolder, "maps/");
  parametres.FoundImageFolder = 1;
  IndiceTemps = 9;
  txx(3, 4) = -6;
  UpdateMaxSnapshot();
  RecordMaxSnapshot();
  struct Cas {
    const char* nom;
    int nx, ny;
  } cas[] = {
      {"MaxT11.snp2D", grille.X, grille.Y},        {"MaxT22.snp2D", grille.X, grille.Y}, {"MaxT12.snp2D", grille.X + 1, grille.Y + 1},
      {"MaxV1.snp2D", grille.X + 1, grille.Y},     {"MaxV2.snp2D", grille.X, grille.Y + 1}, {"MaxV.snp2D", grille.X, grille.Y},
      {"MaxEc.snp2D", grille.X, grille.Y},         {"MaxCurl.snp2D", grille.X - 1, grille.Y - 1}, {"MaxDiv.snp2D", grille.X, grille.Y},
  };
  EXPECT_EQ(NombreFichiers(d + "maps"), 9);
  for (const Cas& c : cas) {
    const harness::Snp2D s = harness::LireSnp2D(d + "maps/" + c.nom);
    EXPECT_EQ(s.nx, c.nx) << c.nom;
    EXPECT_EQ(s.ny, c.ny) << c.nom;
    EXPECT_EQ(s.temps, 0.0) << c.nom;
    EXPECT_EQ(s.h, parametres.H) << c.nom;
    EXPECT_EQ(s.dt, parametres.DeltaT) << c.nom;
    for (int i = 0; i < c.nx; i++)
      for (int j = 0; j < c.ny; j++)
        ASSERT_EQ(s.at(i, j), (c.nom == std::string("MaxT11.snp2D") && i == 3 && j == 4) ? 6.0f : 0.0f) << c.nom;
  }
  // A later writing replaces each file with the maxima so far.
  txx(3, 4) = 0;
  tyy(0, 0) = 1;
  UpdateMaxSnapshot();
  RecordMaxSnapshot();
  EXPECT_EQ(harness::LireSnp2D(d + "maps/MaxT11.snp2D").at(3, 4), 6.0f);
  EXPECT_EQ(harness::LireSnp2D(d + "maps/MaxT22.snp2D").at(0, 0), 1.0f);
}

TEST_F(MaxMaps, NoSwitchWritesNothing) {
  const std::string d = Dossier("max_rien");
  Allouer();
  UpdateMaxSnapshot();
  RecordMaxSnapshot();
  EXPECT_EQ(NombreFichiers(d), 0);
}

TEST_F(MaxMaps, UnwritableMapStopsTheRun) {
  Dossier("max_erreur");
  Grandeurs[SnapshotMaxCurl].interrupteur = 1;
  Allouer();
  std::strcpy(parametres.ImageFolder, "absent/");
  parametres.FoundImageFolder = 1;
  EXPECT_EXIT(SurStderr([] { RecordMaxSnapshot(); }), ::testing::ExitedWithCode(1),
              "Problem with directory ImageData\n");
}

}  // namespace
}  // namespace recording_tests
