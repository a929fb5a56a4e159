// Source injection: the order of the groups within a step, the three source
// modes, the photoacoustic source and the release of every list.
#include <algorithm>
#include <string>
#include <vector>

#include "step/step.h"
#include "test_sources_outils.h"

using sources_tests::EmetteurRampe;
using sources_tests::SourcesTest;

namespace {

class Injection : public SourcesTest {
 protected:
  void SetUp() override {
    SourcesTest::SetUp();
    grille.X = 6;
    grille.Y = 5;
    parametres.IndiceTempsMax = 20;
  }
  void Allouer() {
    CreationTablesMateriaux();
    AllocationGrilles();
  }
  // One-element, one-cell source file playing `valeur` at every step.
  static BarretteSourceFile SourceUnCellule(char o, int p1, int p2, double valeur) {
    BarretteSourceFile b{};
    b.Orientation = o;
    b.Position1 = p1;
    b.Position2 = p2;
    b.NbElements = 1;
    b.Pitch = 1;
    b.ElementWidth = 1;
    b.NbSamples = parametres.IndiceTempsMax;
    b.Data = AllocationTableau<double>(parametres.IndiceTempsMax);
    for (int i = 0; i < parametres.IndiceTempsMax; i++) b.Data[i] = valeur;
    return b;
  }
  // One-element, one-cell emitter playing 1000 + sample index.
  static BarretteEmission EmetteurUnCellule(char o, int p1, int p2) {
    BarretteEmission b = EmetteurRampe(o, p1, p2, 1, 1, 1);
    for (int i = 0; i < parametres.IndiceTempsMax; i++) b.Signal[i] = 1000 + i;
    return b;
  }
  static std::vector<float> Copie(const float* champ, long long n) { return std::vector<float>(champ, champ + n); }
};

// Nothing configured: the three routines leave every field as it is.
TEST_F(Injection, NoSourcesLeaveTheFieldsAlone) {
  Allouer();
  const long long nVx = (grille.X + 1) * grille.Y, nVy = grille.X * (grille.Y + 1), nT = grille.X * grille.Y, nTxy = (grille.X + 1) * (grille.Y + 1);
  for (long long i = 0; i < nVx; i++) grille.Vx[i] = 0.25f * static_cast<float>(i);
  for (long long i = 0; i < nVy; i++) grille.Vy[i] = -0.5f * static_cast<float>(i);
  for (long long i = 0; i < nT; i++) grille.Txx[i] = grille.Tyy[i] = 1.5f;
  for (long long i = 0; i < nTxy; i++) grille.Txy[i] = 3.0f;
  const auto vx = Copie(grille.Vx, nVx), vy = Copie(grille.Vy, nVy), txx = Copie(grille.Txx, nT), txy = Copie(grille.Txy, nTxy);
  IndiceTemps = 4;
  SourcesVitesses();
  SourcesContraintes();
  SourcesPhotoAc();  // ModePhotoAc 0
  EXPECT_EQ(Copie(grille.Vx, nVx), vx);
  EXPECT_EQ(Copie(grille.Vy, nVy), vy);
  EXPECT_EQ(Copie(grille.Txx, nT), txx);
  EXPECT_EQ(Copie(grille.Tyy, nT), txx);
  EXPECT_EQ(Copie(grille.Txy, nTxy), txy);
}

// A source file and an emitter on the same Vx cell: the source file acts
// first, so under imposed sources the emitter's value stays, and under
// additive sources both contributions add.  SourceType 3 disables both.
TEST_F(Injection, SourceFileBeforeEmitterOnTheSameCell) {
  struct Cas {
    int type;
    float attendu;
  };
  // Step 3: the file plays 7, the emitter sample 1003; the cell held 0.5.
  const Cas cas[] = {{1, 0.5f + 7.0f + 1003.0f}, {2, 1003.0f}, {3, 0.5f}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.type);
    Allouer();
    parametres.SourceType = c.type;
    IndiceTemps = 3;
    listes.BarrettesSourceFilesVx = AllocationTableau<BarretteSourceFile>(1);
    listes.NbBarrettesSourceFilesVx = 1;
    listes.BarrettesSourceFilesVx[0] = SourceUnCellule('1', grille.X, 2, 7.0);
    listes.EmissionVx = AllocationTableau<BarretteEmission>(1);
    listes.NbBarrettesEmissionVx = 1;
    listes.EmissionVx[0] = EmetteurUnCellule('1', grille.X, 2);
    grille.Vx[grille.X * grille.Y + 2] = 0.5f;
    SourcesVitesses();
    EXPECT_EQ(grille.Vx[grille.X * grille.Y + 2], c.attendu);
    // The stress routine does not touch the velocity sources.
    SourcesContraintes();
    EXPECT_EQ(grille.Vx[grille.X * grille.Y + 2], c.attendu);
    LiberationMemoire();
  }
}

// The velocity sources taken row block by row block, as the single-sweep
// step applies them, leave Vx and Vy as one call on the whole field: arrays
// along x whose elements span several rows (so a block boundary cuts them),
// an array along y on one row, a source file and emitters sharing cells, all
// rows 0 .. X of Vx; additive and imposed.
TEST_F(Injection, VelocitySourcesByRowBlocksMatchTheWholeField) {
  for (int type : {1, 2}) {
    for (int bloc : {1, 2, 3, 7}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", blocks of " + std::to_string(bloc) + " rows");
      Allouer();
      parametres.SourceType = type;
      IndiceTemps = 5;
      listes.EmissionVx = AllocationTableau<BarretteEmission>(2);
      listes.NbBarrettesEmissionVx = 2;
      listes.EmissionVx[0] = EmetteurRampe('2', 0, 1, 3, 2, 2);   // rows 0-1, 2-3, 4-5 on y = 1
      listes.EmissionVx[1] = EmetteurRampe('2', 1, 1, 2, 3, 3);   // rows 1-3, 4-6 on y = 1
      listes.EmissionVx[1].Signal[5] = -2.5;
      listes.EmissionVy = AllocationTableau<BarretteEmission>(1);
      listes.NbBarrettesEmissionVy = 1;
      listes.EmissionVy[0] = EmetteurRampe('1', 4, 0, 3, 2, 1);   // row 4, y = 0, 2, 4
      listes.BarrettesSourceFilesVx = AllocationTableau<BarretteSourceFile>(1);
      listes.NbBarrettesSourceFilesVx = 1;
      listes.BarrettesSourceFilesVx[0] = SourceUnCellule('2', 3, 1, 0.75);
      listes.BarrettesSourceFilesVx[0].ElementWidth = 4;          // rows 3-6 on y = 1
      const long long nVx = (grille.X + 1) * grille.Y, nVy = grille.X * (grille.Y + 1);
      for (long long i = 0; i < nVx; i++) grille.Vx[i] = 0.125f * static_cast<float>(i);
      for (long long i = 0; i < nVy; i++) grille.Vy[i] = -0.25f * static_cast<float>(i);
      const auto vx0 = Copie(grille.Vx, nVx), vy0 = Copie(grille.Vy, nVy);
      SourcesVitesses();
      const auto vx = Copie(grille.Vx, nVx), vy = Copie(grille.Vy, nVy);
      EXPECT_NE(vx, vx0);
      std::copy(vx0.begin(), vx0.end(), grille.Vx);
      std::copy(vy0.begin(), vy0.end(), grille.Vy);
      // Blocks in reverse order: each node belongs to one block.
      for (int fin = grille.X + 1; fin > 0; fin -= bloc) SourcesVitessesLignes(std::max(0, fin - bloc), fin);
      EXPECT_EQ(Copie(grille.Vx, nVx), vx);
      EXPECT_EQ(Copie(grille.Vy, nVy), vy);
      LiberationMemoire();
    }
  }
}

// Every list drives its own field with that field's extent, and within a
// list the arrays act in increasing index.
TEST_F(Injection, EachListDrivesItsOwnField) {
  Allouer();
  parametres.SourceType = 2;
  IndiceTemps = 1;
  // The last cell of each field, so a wrong row length would miss it.
  listes.EmissionVy = AllocationTableau<BarretteEmission>(2);
  listes.NbBarrettesEmissionVy = 2;
  listes.EmissionVy[0] = EmetteurUnCellule('1', grille.X - 1, grille.Y);
  listes.EmissionVy[1] = EmetteurUnCellule('1', grille.X - 1, grille.Y);
  listes.EmissionVy[1].Signal[1] = -5.0;  // the later array wins
  listes.BarrettesSourceFilesVy = AllocationTableau<BarretteSourceFile>(1);
  listes.NbBarrettesSourceFilesVy = 1;
  listes.BarrettesSourceFilesVy[0] = SourceUnCellule('2', 0, 0, 2.0);
  listes.EmissionTxx = AllocationTableau<BarretteEmission>(1);
  listes.NbBarrettesEmissionTxx = 1;
  listes.EmissionTxx[0] = EmetteurUnCellule('X', grille.X - 1, grille.Y - 1);
  listes.BarrettesSourceFilesTyy = AllocationTableau<BarretteSourceFile>(1);
  listes.NbBarrettesSourceFilesTyy = 1;
  listes.BarrettesSourceFilesTyy[0] = SourceUnCellule('Y', grille.X - 1, grille.Y - 1, 8.0);
  listes.EmissionTxy = AllocationTableau<BarretteEmission>(1);
  listes.NbBarrettesEmissionTxy = 1;
  listes.EmissionTxy[0] = EmetteurUnCellule('1', grille.X, grille.Y);
  listes.BarrettesSourceFilesTxy = AllocationTableau<BarretteSourceFile>(1);
  listes.NbBarrettesSourceFilesTxy = 1;
  listes.BarrettesSourceFilesTxy[0] = SourceUnCellule('1', grille.X, grille.Y, 4.0);
  listes.BarrettesSourceFilesTxx = AllocationTableau<BarretteSourceFile>(1);
  listes.NbBarrettesSourceFilesTxx = 1;
  listes.BarrettesSourceFilesTxx[0] = SourceUnCellule('1', 0, 0, 9.0);
  listes.EmissionTyy = AllocationTableau<BarretteEmission>(1);
  listes.NbBarrettesEmissionTyy = 1;
  listes.EmissionTyy[0] = EmetteurUnCellule('1', 0, 1);

  SourcesVitesses();
  EXPECT_EQ(grille.Vy[(grille.X - 1) * (grille.Y + 1) + grille.Y], -5.0f);
  EXPECT_EQ(grille.Vy[0], 2.0f);
  for (long long i = 0; i < (grille.X + 1) * grille.Y; i++) ASSERT_EQ(grille.Vx[i], 0.0f);
  for (long long i = 0; i < grille.X * grille.Y; i++) ASSERT_EQ(grille.Txx[i], 0.0f);

  SourcesContraintes();
  EXPECT_EQ(grille.Txx[(grille.X - 1) * grille.Y + grille.Y - 1], 1001.0f);
  EXPECT_EQ(grille.Txx[0], 9.0f);
  EXPECT_EQ(grille.Tyy[(grille.X - 1) * grille.Y + grille.Y - 1], 8.0f);
  EXPECT_EQ(grille.Tyy[1], 1001.0f);
  EXPECT_EQ(grille.Txy[(grille.X + 1) * (grille.Y + 1) - 1], 1001.0f);  // emitter after the file
}

// Photoacoustic source: each cell's normal stresses drop by a*s*DeltaT,
// whatever SourceType says; a coefficient of 0 leaves the cell alone and
// Txy is never touched.
TEST_F(Injection, PhotoacousticSource) {
  for (int type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    parametres.SourceType = type;
    parametres.ModePhotoAc = 1;
    Allouer();
    ASSERT_NE(grille.CartePhotoAc, nullptr);
    ASSERT_NE(milieu.TableCoeffPhotoAc, nullptr);
    milieu.SignalPhotoAc = AllocationTableau<double>(parametres.IndiceTempsMax);
    milieu.SignalPhotoAc[5] = 1.0;
    milieu.SignalPhotoAc[6] = -0.75;
    milieu.TableCoeffPhotoAc[0] = 0.0;
    milieu.TableCoeffPhotoAc[3] = 2.0;
    grille.CartePhotoAc[2 * grille.Y + 4] = 3;  // cell (2, 4)
    for (long long i = 0; i < grille.X * grille.Y; i++) grille.Txx[i] = grille.Tyy[i] = 1.0f;
    // A stress emitter would be disabled by SourceType 3; the photoacoustic
    // source is not.
    listes.EmissionTxx = AllocationTableau<BarretteEmission>(1);
    listes.NbBarrettesEmissionTxx = 1;
    listes.EmissionTxx[0] = EmetteurUnCellule('1', 0, 0);

    IndiceTemps = 5;
    SourcesPhotoAc();
    SourcesContraintes();
    const float attendu = static_cast<float>(1.0 - 2.0 * 1.0 * parametres.DeltaT);
    EXPECT_EQ(grille.Txx[2 * grille.Y + 4], attendu);
    EXPECT_EQ(grille.Tyy[2 * grille.Y + 4], attendu);
    EXPECT_EQ(grille.Tyy[0], 1.0f);
    EXPECT_EQ(grille.Txx[0], type == 1 ? 1006.0f : type == 2 ? 1005.0f : 1.0f);
    for (long long i = 1; i < grille.X * grille.Y; i++)
      if (i != 2 * grille.Y + 4) {
        ASSERT_EQ(grille.Txx[i], 1.0f) << i;
      }
    for (long long i = 0; i < (grille.X + 1) * (grille.Y + 1); i++) ASSERT_EQ(grille.Txy[i], 0.0f);

    // Next step: s = -0.75 raises them by 1.5 DeltaT, rounded once from double.
    IndiceTemps = 6;
    SourcesPhotoAc();
    EXPECT_EQ(grille.Txx[2 * grille.Y + 4], static_cast<float>(static_cast<double>(attendu) - 2.0 * -0.75 * parametres.DeltaT));
    LiberationMemoire();
  }
}

// The photoacoustic map is laid out x-major like every grid array.
TEST_F(Injection, PhotoacousticMapIndexing) {
  parametres.ModePhotoAc = 1;
  Allouer();
  milieu.SignalPhotoAc = AllocationTableau<double>(parametres.IndiceTempsMax);
  milieu.SignalPhotoAc[0] = 1.0;
  for (int c = 0; c < 256; c++) milieu.TableCoeffPhotoAc[c] = c;
  for (int x = 0; x < grille.X; x++)
    for (int y = 0; y < grille.Y; y++) grille.CartePhotoAc[x * grille.Y + y] = static_cast<unsigned char>(10 * x + y);
  IndiceTemps = 0;
  SourcesPhotoAc();
  for (int x = 0; x < grille.X; x++)
    for (int y = 0; y < grille.Y; y++) {
      EXPECT_EQ(grille.Txx[x * grille.Y + y], static_cast<float>(0.0 - (10.0 * x + y) * 1.0 * parametres.DeltaT)) << x << "," << y;
      EXPECT_EQ(grille.Tyy[x * grille.Y + y], grille.Txx[x * grille.Y + y]);
    }
}

// Release: every list, with the buffers its records own, is freed and its
// pointer and count cleared (the leak checker of the sanitizer build checks
// the buffers).
TEST_F(Injection, ReleaseClearsEveryList) {
  BarretteEmission** emissions[] = {&listes.EmissionTxx, &listes.EmissionTyy, &listes.EmissionTxy, &listes.EmissionVx, &listes.EmissionVy};
  int* nbEmissions[] = {&listes.NbBarrettesEmissionTxx, &listes.NbBarrettesEmissionTyy, &listes.NbBarrettesEmissionTxy,
                        &listes.NbBarrettesEmissionVx, &listes.NbBarrettesEmissionVy};
  BarretteSourceFile** fichiers[] = {&listes.BarrettesSourceFilesTxx, &listes.BarrettesSourceFilesTyy,
                                     &listes.BarrettesSourceFilesTxy, &listes.BarrettesSourceFilesVx,
                                     &listes.BarrettesSourceFilesVy};
  int* nbFichiers[] = {&listes.NbBarrettesSourceFilesTxx, &listes.NbBarrettesSourceFilesTyy, &listes.NbBarrettesSourceFilesTxy,
                       &listes.NbBarrettesSourceFilesVx, &listes.NbBarrettesSourceFilesVy};
  for (int l = 0; l < 5; l++) {
    *emissions[l] = AllocationTableau<BarretteEmission>(2);
    *nbEmissions[l] = 2;
    (*emissions[l])[0] = EmetteurUnCellule('1', 0, 0);  // the second keeps a null buffer
    *fichiers[l] = AllocationTableau<BarretteSourceFile>(3);
    *nbFichiers[l] = 3;
    for (int k = 0; k < 3; k++) (*fichiers[l])[k] = SourceUnCellule('1', 0, 0, 1.0);
  }
  LiberationBarrettesSources();
  for (int l = 0; l < 5; l++) {
    EXPECT_EQ(*emissions[l], nullptr);
    EXPECT_EQ(*nbEmissions[l], 0);
    EXPECT_EQ(*fichiers[l], nullptr);
    EXPECT_EQ(*nbFichiers[l], 0);
  }
  // Safe to call again, and on lists whose count is negative or whose array is missing.
  LiberationBarrettesSources();
  listes.NbBarrettesEmissionVx = -3;
  listes.NbBarrettesSourceFilesTxx = 4;
  LiberationBarrettesSources();
  EXPECT_EQ(listes.NbBarrettesEmissionVx, 0);
  EXPECT_EQ(listes.NbBarrettesSourceFilesTxx, 0);
  // A count without its array is skipped by the injection.
  listes.NbBarrettesSourceFilesVx = 4;
  listes.NbBarrettesEmissionVy = 2;
  SourcesVitesses();
}

// A list being replaced is released on its own.
TEST_F(Injection, ReleaseOfOneList) {
  BarretteEmission* e = AllocationTableau<BarretteEmission>(2);
  e[1] = EmetteurUnCellule('1', 0, 0);
  LiberationListeEmission(e, 2);
  EXPECT_EQ(e, nullptr);
  BarretteSourceFile* s = AllocationTableau<BarretteSourceFile>(1);
  s[0] = SourceUnCellule('1', 0, 0, 1.0);
  LiberationListeFichiersSources(s, 1);
  EXPECT_EQ(s, nullptr);
  LiberationListeFichiersSources(s, 5);  // a null list
  EXPECT_EQ(s, nullptr);
}

}  // namespace
