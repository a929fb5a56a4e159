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
    X = 6;
    Y = 5;
    IndiceTempsMax = 20;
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
    b.NbSamples = IndiceTempsMax;
    b.Data = AllocationTableau<double>(IndiceTempsMax);
    for (int i = 0; i < IndiceTempsMax; i++) b.Data[i] = valeur;
    return b;
  }
  // One-element, one-cell emitter playing 1000 + sample index.
  static BarretteEmission EmetteurUnCellule(char o, int p1, int p2) {
    BarretteEmission b = EmetteurRampe(o, p1, p2, 1, 1, 1);
    for (int i = 0; i < IndiceTempsMax; i++) b.Signal[i] = 1000 + i;
    return b;
  }
  static std::vector<float> Copie(const float* champ, long long n) { return std::vector<float>(champ, champ + n); }
};

// Nothing configured: the three routines leave every field as it is.
TEST_F(Injection, NoSourcesLeaveTheFieldsAlone) {
  Allouer();
  const long long nVx = (X + 1) * Y, nVy = X * (Y + 1), nT = X * Y, nTxy = (X + 1) * (Y + 1);
  for (long long i = 0; i < nVx; i++) Vx[i] = 0.25f * static_cast<float>(i);
  for (long long i = 0; i < nVy; i++) Vy[i] = -0.5f * static_cast<float>(i);
  for (long long i = 0; i < nT; i++) Txx[i] = Tyy[i] = 1.5f;
  for (long long i = 0; i < nTxy; i++) Txy[i] = 3.0f;
  const auto vx = Copie(Vx, nVx), vy = Copie(Vy, nVy), txx = Copie(Txx, nT), txy = Copie(Txy, nTxy);
  IndiceTemps = 4;
  SourcesVitesses();
  SourcesContraintes();
  SourcesPhotoAc();  // ModePhotoAc 0
  EXPECT_EQ(Copie(Vx, nVx), vx);
  EXPECT_EQ(Copie(Vy, nVy), vy);
  EXPECT_EQ(Copie(Txx, nT), txx);
  EXPECT_EQ(Copie(Tyy, nT), txx);
  EXPECT_EQ(Copie(Txy, nTxy), txy);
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
    SourceType = c.type;
    IndiceTemps = 3;
    BarrettesSourceFilesVx = AllocationTableau<BarretteSourceFile>(1);
    NbBarrettesSourceFilesVx = 1;
    BarrettesSourceFilesVx[0] = SourceUnCellule('1', X, 2, 7.0);
    EmissionVx = AllocationTableau<BarretteEmission>(1);
    NbBarrettesEmissionVx = 1;
    EmissionVx[0] = EmetteurUnCellule('1', X, 2);
    Vx[X * Y + 2] = 0.5f;
    SourcesVitesses();
    EXPECT_EQ(Vx[X * Y + 2], c.attendu);
    // The stress routine does not touch the velocity sources.
    SourcesContraintes();
    EXPECT_EQ(Vx[X * Y + 2], c.attendu);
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
      SourceType = type;
      IndiceTemps = 5;
      EmissionVx = AllocationTableau<BarretteEmission>(2);
      NbBarrettesEmissionVx = 2;
      EmissionVx[0] = EmetteurRampe('2', 0, 1, 3, 2, 2);   // rows 0-1, 2-3, 4-5 on y = 1
      EmissionVx[1] = EmetteurRampe('2', 1, 1, 2, 3, 3);   // rows 1-3, 4-6 on y = 1
      EmissionVx[1].Signal[5] = -2.5;
      EmissionVy = AllocationTableau<BarretteEmission>(1);
      NbBarrettesEmissionVy = 1;
      EmissionVy[0] = EmetteurRampe('1', 4, 0, 3, 2, 1);   // row 4, y = 0, 2, 4
      BarrettesSourceFilesVx = AllocationTableau<BarretteSourceFile>(1);
      NbBarrettesSourceFilesVx = 1;
      BarrettesSourceFilesVx[0] = SourceUnCellule('2', 3, 1, 0.75);
      BarrettesSourceFilesVx[0].ElementWidth = 4;          // rows 3-6 on y = 1
      const long long nVx = (X + 1) * Y, nVy = X * (Y + 1);
      for (long long i = 0; i < nVx; i++) Vx[i] = 0.125f * static_cast<float>(i);
      for (long long i = 0; i < nVy; i++) Vy[i] = -0.25f * static_cast<float>(i);
      const auto vx0 = Copie(Vx, nVx), vy0 = Copie(Vy, nVy);
      SourcesVitesses();
      const auto vx = Copie(Vx, nVx), vy = Copie(Vy, nVy);
      EXPECT_NE(vx, vx0);
      std::copy(vx0.begin(), vx0.end(), Vx);
      std::copy(vy0.begin(), vy0.end(), Vy);
      // Blocks in reverse order: each node belongs to one block.
      for (int fin = X + 1; fin > 0; fin -= bloc) SourcesVitessesLignes(std::max(0, fin - bloc), fin);
      EXPECT_EQ(Copie(Vx, nVx), vx);
      EXPECT_EQ(Copie(Vy, nVy), vy);
      LiberationMemoire();
    }
  }
}

// Every list drives its own field with that field's extent, and within a
// list the arrays act in increasing index.
TEST_F(Injection, EachListDrivesItsOwnField) {
  Allouer();
  SourceType = 2;
  IndiceTemps = 1;
  // The last cell of each field, so a wrong row length would miss it.
  EmissionVy = AllocationTableau<BarretteEmission>(2);
  NbBarrettesEmissionVy = 2;
  EmissionVy[0] = EmetteurUnCellule('1', X - 1, Y);
  EmissionVy[1] = EmetteurUnCellule('1', X - 1, Y);
  EmissionVy[1].Signal[1] = -5.0;  // the later array wins
  BarrettesSourceFilesVy = AllocationTableau<BarretteSourceFile>(1);
  NbBarrettesSourceFilesVy = 1;
  BarrettesSourceFilesVy[0] = SourceUnCellule('2', 0, 0, 2.0);
  EmissionTxx = AllocationTableau<BarretteEmission>(1);
  NbBarrettesEmissionTxx = 1;
  EmissionTxx[0] = EmetteurUnCellule('X', X - 1, Y - 1);
  BarrettesSourceFilesTyy = AllocationTableau<BarretteSourceFile>(1);
  NbBarrettesSourceFilesTyy = 1;
  BarrettesSourceFilesTyy[0] = SourceUnCellule('Y', X - 1, Y - 1, 8.0);
  EmissionTxy = AllocationTableau<BarretteEmission>(1);
  NbBarrettesEmissionTxy = 1;
  EmissionTxy[0] = EmetteurUnCellule('1', X, Y);
  BarrettesSourceFilesTxy = AllocationTableau<BarretteSourceFile>(1);
  NbBarrettesSourceFilesTxy = 1;
  BarrettesSourceFilesTxy[0] = SourceUnCellule('1', X, Y, 4.0);
  BarrettesSourceFilesTxx = AllocationTableau<BarretteSourceFile>(1);
  NbBarrettesSourceFilesTxx = 1;
  BarrettesSourceFilesTxx[0] = SourceUnCellule('1', 0, 0, 9.0);
  EmissionTyy = AllocationTableau<BarretteEmission>(1);
  NbBarrettesEmissionTyy = 1;
  EmissionTyy[0] = EmetteurUnCellule('1', 0, 1);

  SourcesVitesses();
  EXPECT_EQ(Vy[(X - 1) * (Y + 1) + Y], -5.0f);
  EXPECT_EQ(Vy[0], 2.0f);
  for (long long i = 0; i < (X + 1) * Y; i++) ASSERT_EQ(Vx[i], 0.0f);
  for (long long i = 0; i < X * Y; i++) ASSERT_EQ(Txx[i], 0.0f);

  SourcesContraintes();
  EXPECT_EQ(Txx[(X - 1) * Y + Y - 1], 1001.0f);
  EXPECT_EQ(Txx[0], 9.0f);
  EXPECT_EQ(Tyy[(X - 1) * Y + Y - 1], 8.0f);
  EXPECT_EQ(Tyy[1], 1001.0f);
  EXPECT_EQ(Txy[(X + 1) * (Y + 1) - 1], 1001.0f);  // emitter after the file
}

// Photoacoustic source: each cell's normal stresses drop by a*s*DeltaT,
// whatever SourceType says; a coefficient of 0 leaves the cell alone and
// Txy is never touched.
TEST_F(Injection, PhotoacousticSource) {
  for (int type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    SourceType = type;
    ModePhotoAc = 1;
    Allouer();
    ASSERT_NE(CartePhotoAc, nullptr);
    ASSERT_NE(TableCoeffPhotoAc, nullptr);
    SignalPhotoAc = AllocationTableau<double>(IndiceTempsMax);
    SignalPhotoAc[5] = 1.0;
    SignalPhotoAc[6] = -0.75;
    TableCoeffPhotoAc[0] = 0.0;
    TableCoeffPhotoAc[3] = 2.0;
    CartePhotoAc[2 * Y + 4] = 3;  // cell (2, 4)
    for (long long i = 0; i < X * Y; i++) Txx[i] = Tyy[i] = 1.0f;
    // A stress emitter would be disabled by SourceType 3; the photoacoustic
    // source is not.
    EmissionTxx = AllocationTableau<BarretteEmission>(1);
    NbBarrettesEmissionTxx = 1;
    EmissionTxx[0] = EmetteurUnCellule('1', 0, 0);

    IndiceTemps = 5;
    SourcesPhotoAc();
    SourcesContraintes();
    const float attendu = static_cast<float>(1.0 - 2.0 * 1.0 * DeltaT);
    EXPECT_EQ(Txx[2 * Y + 4], attendu);
    EXPECT_EQ(Tyy[2 * Y + 4], attendu);
    EXPECT_EQ(Tyy[0], 1.0f);
    EXPECT_EQ(Txx[0], type == 1 ? 1006.0f : type == 2 ? 1005.0f : 1.0f);
    for (long long i = 1; i < X * Y; i++)
      if (i != 2 * Y + 4) {
        ASSERT_EQ(Txx[i], 1.0f) << i;
      }
    for (long long i = 0; i < (X + 1) * (Y + 1); i++) ASSERT_EQ(Txy[i], 0.0f);

    // Next step: s = -0.75 raises them by 1.5 DeltaT, rounded once from double.
    IndiceTemps = 6;
    SourcesPhotoAc();
    EXPECT_EQ(Txx[2 * Y + 4], static_cast<float>(static_cast<double>(attendu) - 2.0 * -0.75 * DeltaT));
    LiberationMemoire();
  }
}

// The photoacoustic map is laid out x-major like every grid array.
TEST_F(Injection, PhotoacousticMapIndexing) {
  ModePhotoAc = 1;
  Allouer();
  SignalPhotoAc = AllocationTableau<double>(IndiceTempsMax);
  SignalPhotoAc[0] = 1.0;
  for (int c = 0; c < 256; c++) TableCoeffPhotoAc[c] = c;
  for (int x = 0; x < X; x++)
    for (int y = 0; y < Y; y++) CartePhotoAc[x * Y + y] = static_cast<unsigned char>(10 * x + y);
  IndiceTemps = 0;
  SourcesPhotoAc();
  for (int x = 0; x < X; x++)
    for (int y = 0; y < Y; y++) {
      EXPECT_EQ(Txx[x * Y + y], static_cast<float>(0.0 - (10.0 * x + y) * 1.0 * DeltaT)) << x << "," << y;
      EXPECT_EQ(Tyy[x * Y + y], Txx[x * Y + y]);
    }
}

// Release: every list, with the buffers its records own, is freed and its
// pointer and count cleared (the leak checker of the sanitizer build checks
// the buffers).
TEST_F(Injection, ReleaseClearsEveryList) {
  BarretteEmission** emissions[] = {&EmissionTxx, &EmissionTyy, &EmissionTxy, &EmissionVx, &EmissionVy};
  int* nbEmissions[] = {&NbBarrettesEmissionTxx, &NbBarrettesEmissionTyy, &NbBarrettesEmissionTxy,
                        &NbBarrettesEmissionVx, &NbBarrettesEmissionVy};
  BarretteSourceFile** fichiers[] = {&BarrettesSourceFilesTxx, &BarrettesSourceFilesTyy,
                                     &BarrettesSourceFilesTxy, &BarrettesSourceFilesVx,
                                     &BarrettesSourceFilesVy};
  int* nbFichiers[] = {&NbBarrettesSourceFilesTxx, &NbBarrettesSourceFilesTyy, &NbBarrettesSourceFilesTxy,
                       &NbBarrettesSourceFilesVx, &NbBarrettesSourceFilesVy};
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
  NbBarrettesEmissionVx = -3;
  NbBarrettesSourceFilesTxx = 4;
  LiberationBarrettesSources();
  EXPECT_EQ(NbBarrettesEmissionVx, 0);
  EXPECT_EQ(NbBarrettesSourceFilesTxx, 0);
  // A count without its array is skipped by the injection.
  NbBarrettesSourceFilesVx = 4;
  NbBarrettesEmissionVy = 2;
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
  LiberationListeSourceFile(s, 1);
  EXPECT_EQ(s, nullptr);
  LiberationListeSourceFile(s, 5);  // a null list
  EXPECT_EQ(s, nullptr);
}

}  // namespace
