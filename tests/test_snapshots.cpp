// Snapshots: file names, header, value order, images folder, and the derived
// speed, kinetic energy, divergence and curl on hand-set velocity fields.
#include <cmath>
#include <string>
#include <vector>

#include "test_recording_outils.h"

namespace recording_tests {
namespace {

using Snapshots = RecordingTest;

TEST_F(Snapshots, NoSwitchWritesNothing) {
  const std::string d = Dossier("snp_rien");
  Allouer();
  SauvegardeSnapshot(1);
  EXPECT_EQ(NombreFichiers(d), 0);
}

// Image 7, only Vx: one file of 32 + 4*(X+1)*Y bytes, the values in storage order.
TEST_F(Snapshots, OneComponentFileHeaderAndValues) {
  const std::string d = Dossier("snp_vx");
  Grandeurs[SnapshotVx].interrupteur = 1;
  parametres.H = 0.1;
  parametres.DeltaT = 0.0471;
  IndiceTemps = 17;
  Allouer();
  for (int k = 0; k < (grille.X + 1) * grille.Y; k++) grille.Vx[k] = 0.5f * static_cast<float>(k) - 3.0f;
  SauvegardeSnapshot(7);
  EXPECT_EQ(NombreFichiers(d), 1);
  const std::string f = d + "V1_007.snp2D";
  EXPECT_EQ(Taille(f), 32 + 4 * (grille.X + 1) * grille.Y);
  const harness::Snp2D s = harness::LireSnp2D(f);
  EXPECT_EQ(s.nx, grille.X + 1);
  EXPECT_EQ(s.ny, grille.Y);
  EXPECT_EQ(s.temps, 17.0 * 0.0471); // the step at which it is written, times DeltaT
  EXPECT_EQ(s.h, 0.1);
  EXPECT_EQ(s.dt, 0.0471);
  for (int i = 0; i <= grille.X; i++)
    for (int j = 0; j < grille.Y; j++) EXPECT_EQ(s.at(i, j), vx(i, j));
}

TEST_F(Snapshots, ImageNumbersHaveAtLeastThreeDigits) {
  const std::string d = Dossier("snp_numeros");
  Grandeurs[SnapshotTxx].interrupteur = 2; // any non-zero value is on
  Allouer();
  for (int n : {1, 42, 999, 1234}) SauvegardeSnapshot(n);
  for (const char* f : {"T11_001.snp2D", "T11_042.snp2D", "T11_999.snp2D", "T11_1234.snp2D"})
    EXPECT_TRUE(harness::Existe(d + f)) << f;
  EXPECT_EQ(NombreFichiers(d), 4);
}

// Every quantity, each with its own name and extent; the stored components
// are told apart by their values.
TEST_F(Snapshots, EveryQuantityHasItsNameAndExtent) {
  const std::string d = Dossier("snp_tous");
  for (int* s : {&Grandeurs[SnapshotTyy].interrupteur, &Grandeurs[SnapshotTxx].interrupteur, &Grandeurs[SnapshotTxy].interrupteur, &Grandeurs[SnapshotVx].interrupteur, &Grandeurs[SnapshotUx].interrupteur, &Grandeurs[SnapshotVy].interrupteur, &Grandeurs[SnapshotUy].interrupteur,
                 &Grandeurs[SnapshotV].interrupteur, &Grandeurs[SnapshotEc].interrupteur, &Grandeurs[SnapshotDiv].interrupteur, &Grandeurs[SnapshotCurl].interrupteur})
    *s = 1;
  Allouer();
  struct Cas {
    const char* nom;
    int nx, ny;
    float* champ;
    float valeur;
  } cas[] = {
      {"T22_003.snp2D", grille.X, grille.Y, grille.Tyy, 1},      {"T11_003.snp2D", grille.X, grille.Y, grille.Txx, 2},
      {"T12_003.snp2D", grille.X + 1, grille.Y + 1, grille.Txy, 3}, {"V1_003.snp2D", grille.X + 1, grille.Y, grille.Vx, 4},
      {"U1_003.snp2D", grille.X + 1, grille.Y, grille.Ux, 5},    {"V2_003.snp2D", grille.X, grille.Y + 1, grille.Vy, 6},
      {"U2_003.snp2D", grille.X, grille.Y + 1, grille.Uy, 7},    {"V_003.snp2D", grille.X, grille.Y, nullptr, 0},
      {"Ec_003.snp2D", grille.X, grille.Y, nullptr, 0},   {"Div_003.snp2D", grille.X, grille.Y, nullptr, 0},
      {"Curl_003.snp2D", grille.X - 1, grille.Y - 1, nullptr, 0},
  };
  for (const Cas& c : cas)
    if (c.champ != nullptr)
      for (int k = 0; k < c.nx * c.ny; k++) c.champ[k] = c.valeur;
  SauvegardeSnapshot(3);
  EXPECT_EQ(NombreFichiers(d), 11);
  for (const Cas& c : cas) {
    const harness::Snp2D s = harness::LireSnp2D(d + c.nom);
    EXPECT_EQ(s.nx, c.nx) << c.nom;
    EXPECT_EQ(s.ny, c.ny) << c.nom;
    if (c.champ != nullptr) {
      for (float v : s.valeurs) ASSERT_EQ(v, c.valeur) << c.nom;
    }
  }
}

TEST_F(Snapshots, ImagesFolderPrefixesTheNames) {
  const std::string d = Dossier("snp_dossier");
  harness::fs::create_directories(d + "img");
  Grandeurs[SnapshotVy].interrupteur = 1;
  Allouer();
  std::strcpy(parametres.ImageFolder, "img/");
  parametres.FoundImageFolder = 1;
  SauvegardeSnapshot(12);
  EXPECT_TRUE(harness::Existe(d + "img/V2_012.snp2D"));
  EXPECT_EQ(NombreFichiers(d), 1); // only the folder
  // A folder text without the key found is not used.
  parametres.FoundImageFolder = 0;
  SauvegardeSnapshot(13);
  EXPECT_TRUE(harness::Existe(d + "V2_013.snp2D"));
}

TEST_F(Snapshots, MissingImagesFolderStopsTheRun) {
  Dossier("snp_sans_dossier");
  Grandeurs[SnapshotDiv].interrupteur = 1;
  Allouer();
  std::strcpy(parametres.ImageFolder, "absent/");
  parametres.FoundImageFolder = 1;
  EXPECT_EXIT(SurStderr([] { SauvegardeSnapshot(1); }), ::testing::ExitedWithCode(1),
              "Problem with directory ImageData\n");
}

// A uniform velocity along x: speed 1, no divergence, no curl, and the
// kinetic energy density rho/2 of each cell's material.
TEST_F(Snapshots, UniformVelocityGivesUnitSpeedAndNoDerivatives) {
  const std::string d = Dossier("snp_uniforme");
  Grandeurs[SnapshotV].interrupteur = Grandeurs[SnapshotEc].interrupteur = Grandeurs[SnapshotDiv].interrupteur = Grandeurs[SnapshotCurl].interrupteur = 1;
  Allouer();
  milieu.TableLegerete[3] = 1.0 / 2.0; // density 2
  milieu.TableLegerete[4] = 1.0 / 7.8; // density 7.8
  for (int i = 0; i < grille.X; i++)
    for (int j = 0; j < grille.Y; j++) grille.Carte[i * grille.Y + j] = static_cast<unsigned char>(j < 2 ? 3 : 4);
  for (int k = 0; k < (grille.X + 1) * grille.Y; k++) grille.Vx[k] = 1;
  SauvegardeSnapshot(1);
  const harness::Snp2D v = harness::LireSnp2D(d + "V_001.snp2D");
  const harness::Snp2D ec = harness::LireSnp2D(d + "Ec_001.snp2D");
  const harness::Snp2D div = harness::LireSnp2D(d + "Div_001.snp2D");
  const harness::Snp2D curl = harness::LireSnp2D(d + "Curl_001.snp2D");
  for (int i = 0; i < grille.X; i++) {
    for (int j = 0; j < grille.Y; j++) {
      EXPECT_EQ(v.at(i, j), 1.0f);
      EXPECT_EQ(ec.at(i, j), static_cast<float>(0.5 / milieu.TableLegerete[j < 2 ? 3 : 4]));
      EXPECT_EQ(div.at(i, j), 0.0f);
    }
  }
  EXPECT_EQ(curl.valeurs, std::vector<float>((grille.X - 1) * (grille.Y - 1), 0.0f));
}

// A linear field Vx = a i + b j, Vy = c i + d j: divergence (a + d)/H
// everywhere, curl (c - b)/H at every interior node.
TEST_F(Snapshots, LinearFieldGivesItsDivergenceAndCurl) {
  const std::string d = Dossier("snp_lineaire");
  Grandeurs[SnapshotDiv].interrupteur = Grandeurs[SnapshotCurl].interrupteur = 1;
  parametres.H = 0.5;
  Allouer();
  const float a = 0.5f, b = 0.25f, c = 1.0f, e = -0.125f;
  for (int i = 0; i <= grille.X; i++)
    for (int j = 0; j < grille.Y; j++) vx(i, j) = a * i + b * j;
  for (int i = 0; i < grille.X; i++)
    for (int j = 0; j <= grille.Y; j++) vy(i, j) = c * i + e * j;
  SauvegardeSnapshot(2);
  const harness::Snp2D div = harness::LireSnp2D(d + "Div_002.snp2D");
  const harness::Snp2D curl = harness::LireSnp2D(d + "Curl_002.snp2D");
  ASSERT_EQ(curl.nx, grille.X - 1);
  ASSERT_EQ(curl.ny, grille.Y - 1);
  for (float v : div.valeurs) EXPECT_EQ(v, 0.75f);   // (0.5 - 0.125) / 0.5
  for (float v : curl.valeurs) EXPECT_EQ(v, 1.5f);   // (1 - 0.25) / 0.5
}

// A single disturbed node tells where each derived value is taken: the curl
// at node (i, j+1) is stored at row i-1, position j.
TEST_F(Snapshots, CurlIsStoredAtItsInteriorNode) {
  const std::string d = Dossier("snp_noeud");
  Grandeurs[SnapshotCurl].interrupteur = Grandeurs[SnapshotDiv].interrupteur = 1;
  parametres.H = 0.25;
  Allouer();
  vy(2, 3) = 1; // raises dVy/dx at node (2, 3), lowers it at node (3, 3)
  SauvegardeSnapshot(1);
  const harness::Snp2D curl = harness::LireSnp2D(d + "Curl_001.snp2D");
  const harness::Snp2D div = harness::LireSnp2D(d + "Div_001.snp2D");
  for (int i = 1; i < grille.X; i++) {
    for (int j = 0; j < grille.Y - 1; j++) {
      const float attendu = (i == 2 && j + 1 == 3) ? 4.0f : (i == 3 && j + 1 == 3) ? -4.0f : 0.0f;
      EXPECT_EQ(curl.at(i - 1, j), attendu) << "node " << i << "," << j + 1;
    }
  }
  // Vy(2, 3) is the lower face of cell (2, 3) and the upper face of cell (2, 2).
  for (int i = 0; i < grille.X; i++)
    for (int j = 0; j < grille.Y; j++)
      EXPECT_EQ(div.at(i, j), (i == 2 && j == 3) ? -4.0f : (i == 2 && j == 2) ? 4.0f : 0.0f);
}

// The speed and energy average each component to the cell centre.
TEST_F(Snapshots, SpeedAndEnergyAreCentred) {
  const std::string d = Dossier("snp_centre");
  Grandeurs[SnapshotV].interrupteur = Grandeurs[SnapshotEc].interrupteur = 1;
  Allouer();
  milieu.TableLegerete[0] = 0.5; // density 2
  vx(1, 1) = 3;           // faces of cells (0, 1) and (1, 1)
  vy(1, 1) = 4;           // faces of cells (1, 0) and (1, 1)
  SauvegardeSnapshot(1);
  const harness::Snp2D v = harness::LireSnp2D(d + "V_001.snp2D");
  const harness::Snp2D ec = harness::LireSnp2D(d + "Ec_001.snp2D");
  EXPECT_EQ(v.at(1, 1), 2.5f); // |(1.5, 2)|
  EXPECT_EQ(v.at(0, 1), 1.5f);
  EXPECT_EQ(v.at(1, 0), 2.0f);
  EXPECT_EQ(v.at(2, 2), 0.0f);
  EXPECT_EQ(ec.at(1, 1), 6.25f); // 2 * 2.5^2 / 2
  EXPECT_EQ(ec.at(0, 1), 2.25f);
}

TEST_F(Snapshots, SingleColumnGridGivesAnEmptyCurl) {
  const std::string d = Dossier("snp_colonne");
  grille.X = 1;
  Grandeurs[SnapshotCurl].interrupteur = 1;
  Allouer();
  SauvegardeSnapshot(5);
  EXPECT_EQ(Taille(d + "Curl_005.snp2D"), 32);
  const harness::Snp2D s = harness::LireSnp2D(d + "Curl_005.snp2D");
  EXPECT_EQ(s.nx, 0);
  EXPECT_EQ(s.ny, grille.Y - 1);
}

TEST_F(Snapshots, SameNumberReplacesTheFile) {
  const std::string d = Dossier("snp_remplace");
  Grandeurs[SnapshotTyy].interrupteur = 1;
  Allouer();
  SauvegardeSnapshot(4);
  tyy(0, 0) = 9;
  IndiceTemps = 3;
  SauvegardeSnapshot(4);
  const harness::Snp2D s = harness::LireSnp2D(d + "T22_004.snp2D");
  EXPECT_EQ(s.at(0, 0), 9.0f);
  EXPECT_EQ(s.temps, 3 * parametres.DeltaT);
}

}  // namespace
}  // namespace recording_tests
