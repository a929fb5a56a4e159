// Emitter arrays: descriptor lines, fit check, apodisation and delay laws,
// additive and imposed modes.
#include <cmath>
#include <string>
#include <vector>

#include "test_sources_outils.h"

using sources_tests::EmetteurRampe;
using sources_tests::SourcesTest;

namespace {

class Emetteurs : public SourcesTest {
 protected:
  // Records made here are released with the run's lists by LiberationMemoire.
  BarretteEmission* Liste(const BarretteEmission& b) {
    listes.EmissionTxy = AllocationTableau<BarretteEmission>(1);
    listes.NbBarrettesEmissionTxy = 1;
    listes.EmissionTxy[0] = b;
    return &listes.EmissionTxy[0];
  }
  // Value written by element k of an array along y (orientation "1"/"X")
  // on the line x = p1, starting at y = p2 with pitch `pas`.
  static float Element(const std::vector<float>& champ, int ny, int p1, int p2, int pas, int k) {
    return champ[static_cast<size_t>(p1) * ny + p2 + k * pas];
  }
};

// ---- Fit check ---------------------------------------------------------------

TEST_F(Emetteurs, FitCheckTable) {
  struct Cas {
    char o;
    int p1, p2, n, pas, w;
    int nx, ny;
    int attendu;
    const char* quoi;
  };
  // Grid X = 100, Y = 50: Vx is 101 x 50, Vy is 100 x 51.
  const Cas cas[] = {
      {'1', 10, 0, 5, 10, 8, 101, 50, 1, "Vx: y 0..47 fits"},
      {'1', 10, 0, 5, 10, 11, 101, 50, 0, "Vx: y up to 50 does not"},
      {'1', 10, 0, 5, 10, 11, 100, 51, 1, "Vy: y up to 50 fits 51"},
      {'X', 100, 0, 1, 1, 1, 101, 50, 1, "Vx: Position1 = X fits"},
      {'X', 101, 0, 1, 1, 1, 101, 50, 0, "Vx: Position1 = X+1 does not"},
      {'2', 0, 49, 3, 5, 4, 101, 50, 1, "along x: x 0..13, y 49"},
      {'Y', 0, 50, 3, 5, 4, 101, 50, 0, "along x: y = ny"},
      {'Y', 89, 0, 3, 5, 2, 101, 50, 1, "along x: last x 100 < 101"},
      {'Y', 89, 0, 3, 5, 2, 100, 50, 0, "along x: last x 100 = nx"},
      {'A', 0, 0, 1, 1, 1, 101, 50, 0, "kind A is for receivers only"},
      {'D', 0, 0, 1, 1, 1, 101, 50, 0, "kind D is for receivers only"},
      {'x', 0, 0, 1, 1, 1, 101, 50, 0, "lower-case x"},
      {'\0', 0, 0, 1, 1, 1, 101, 50, 0, "missing orientation line"},
      {'1', -1, 0, 1, 1, 1, 101, 50, 0, "negative Position1"},
      {'1', 0, -1, 1, 1, 1, 101, 50, 0, "negative Position2"},
      {'1', 0, 0, -1, 1, 1, 101, 50, 0, "negative NbElements"},
      {'1', 0, 10, 2, -5, 1, 101, 50, 0, "negative Pitch"},
      {'1', 0, 0, 1, 1, -1, 101, 50, 0, "negative ElementWidth"},
      {'2', -3, 0, 1, 1, 1, 101, 50, 0, "negative Position1 along x"},
      {'1', 0, 0, 3, 1073741824, 1, 101, 50, 0, "pitch sum would wrap in 32 bits"},
      {'1', 0, 2147483647, 1, 1, 1, 101, 50, 0, "position sum would wrap in 32 bits"},
      {'1', 5, 5, 0, 0, 3, 101, 50, 1, "no elements: acts on nothing"},
      {'1', 5, 5, 4, 2, 0, 101, 50, 1, "zero width: acts on nothing"},
  };
  for (const Cas& c : cas) {
    BarretteEmission b{};
    b.Orientation = c.o;
    b.Position1 = c.p1;
    b.Position2 = c.p2;
    b.NbElements = c.n;
    b.Pitch = c.pas;
    b.ElementWidth = c.w;
    EXPECT_EQ(ValiditeBarretteEmission(&b, c.nx, c.ny), c.attendu) << c.quoi;
  }
}

// ---- Apodisation -----------------------------------------------------------

TEST_F(Emetteurs, ApodisationLaws) {
  const int ny = grille.Y, n = 5, pas = 3;
  // At step 0 every element reads sample 0, which holds 1: the cell holds the weight.
  struct Cas {
    int loi;
    double poids[5];
  };
  const Cas cas[] = {
      {1, {0.0, 1.0 - std::cos(1 * 6.283186 / 4), 1.0 - std::cos(2 * 6.283186 / 4),
           1.0 - std::cos(3 * 6.283186 / 4), 1.0 - std::cos(4 * 6.283186 / 4)}},
      {2, {1.0, std::cos(1 * 1.5707965 / 4), std::cos(2 * 1.5707965 / 4), std::cos(3 * 1.5707965 / 4),
           std::cos(4 * 1.5707965 / 4)}},
      {0, {1, 1, 1, 1, 1}},
      {7, {1, 1, 1, 1, 1}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.loi);
    BarretteEmission* b = Liste(EmetteurRampe('1', 2, 1, n, pas, 1));
    b->Apodisation = c.loi;
    std::vector<float> champ(static_cast<size_t>(grille.X + 1) * ny, 0.0f);
    ActivationBarretteEmission(champ.data(), b, grille.X + 1, ny);
    for (int k = 0; k < n; k++)
      EXPECT_EQ(Element(champ, ny, 2, 1, pas, k), static_cast<float>(c.poids[k])) << "element " << k;
    LiberationBarrettesSources();
  }
  // Raised cosine: 0 at the ends, 2 in the middle, not rescaled.
  EXPECT_NEAR(cas[0].poids[2], 2.0, 1e-12);
  EXPECT_NEAR(cas[0].poids[4], 0.0, 1e-12);
}

// A single element: the raised cosine gives it weight 0 (silent), the other
// laws weight 1.
TEST_F(Emetteurs, SingleElementWeights) {
  for (int loi : {1, 2, 0}) {
    SCOPED_TRACE(loi);
    BarretteEmission* b = Liste(EmetteurRampe('1', 3, 4, 1, 1, 2));
    b->Apodisation = loi;
    std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, 0.0f);
    IndiceTemps = 6;
    ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
    const float attendu = loi == 1 ? 0.0f : 7.0f;
    EXPECT_EQ(champ[3 * grille.Y + 4], attendu);
    EXPECT_EQ(champ[3 * grille.Y + 5], attendu);
    LiberationBarrettesSources();
  }
}

// ---- Delay laws ----------------------------------------------------------------

// The field value an element writes from the ramp at step n is n + D_k + 1,
// so the shift of every element can be read off the field.
std::vector<int> Decalages(const std::vector<float>& champ, int ny, const BarretteEmission& b) {
  std::vector<int> d;
  for (int k = 0; k < b.NbElements; k++) {
    const bool selonY = b.Orientation == '1' || b.Orientation == 'X';
    const long long x = selonY ? b.Position1 : b.Position1 + k * b.Pitch;
    const long long y = selonY ? b.Position2 + k * b.Pitch : b.Position2;
    d.push_back(static_cast<int>(champ[static_cast<size_t>(x * ny + y)]) - 1 - IndiceTemps);
  }
  return d;
}

// Steering at +30 degrees, no focusing, N = 3, p = 10, H = 0.1, c = 1.5:
// span S = sin(30 * 3.1415/180) * 20 * 0.1 / 1.5 = 0.666649 us, i.e.
// 13.33 steps of 0.05 us; the first element fires first.
TEST_F(Emetteurs, SteeringPositiveAngle) {
  BarretteEmission* b = Liste(EmetteurRampe('1', 4, 2, 3, 10, 1));
  b->SteeringAngle = 30.0;
  b->Velocity = 1.5;
  IndiceTemps = 40;
  std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, 0.0f);
  ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
  EXPECT_EQ(Decalages(champ, grille.Y, *b), (std::vector<int>{0, -6, -13}));
}

// A negative angle mirrors the law: the last element fires first.  An array
// along x ("Y") at +30 behaves as an array along y ("X") at -30.
TEST_F(Emetteurs, SteeringNegativeAngleAndOrientationMirror) {
  IndiceTemps = 40;
  BarretteEmission bx = EmetteurRampe('X', 4, 2, 3, 10, 1);
  bx.SteeringAngle = -30.0;
  bx.Velocity = 1.5;
  std::vector<float> champX(static_cast<size_t>(grille.X + 1) * grille.Y, 0.0f);
  BarretteEmission* px = Liste(bx);
  ActivationBarretteEmission(champX.data(), px, grille.X + 1, grille.Y);
  const std::vector<int> attendu{-13, -6, 0};
  EXPECT_EQ(Decalages(champX, grille.Y, *px), attendu);
  LiberationBarrettesSources();

  BarretteEmission by = EmetteurRampe('Y', 1, 4, 3, 10, 1);
  by.SteeringAngle = 30.0;
  by.Velocity = 1.5;
  std::vector<float> champY(static_cast<size_t>(grille.X) * (grille.Y + 1), 0.0f);
  BarretteEmission* py = Liste(by);
  ActivationBarretteEmission(champY.data(), py, grille.X, grille.Y + 1);
  EXPECT_EQ(Decalages(champY, grille.Y + 1, *py), attendu);
}

// A single element steered at a negative angle reads the signal S later.
TEST_F(Emetteurs, SteeringSingleElement) {
  for (double angle : {-30.0, 30.0}) {
    BarretteEmission* b = Liste(EmetteurRampe('1', 4, 2, 1, 10, 1));
    b->SteeringAngle = angle;
    b->Velocity = 1.5;
    // The span of one element is 0: no shift either way.
    IndiceTemps = 40;
    std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, 0.0f);
    ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
    EXPECT_EQ(Decalages(champ, grille.Y, *b), (std::vector<int>{0}));
    LiberationBarrettesSources();
  }
}

// Focus F = 10 cells, N = 5, p = 2: offsets u = -4, -2, 0, 2, 4 cells; with
// H/c = 0.1/1.5 and DeltaT = 0.005 the shifts are
// trunc((sqrt(100 + u^2) - sqrt(116)) * 13.333) = 0, -7, -10, -7, 0.
TEST_F(Emetteurs, FocusingIsSymmetric) {
  parametres.DeltaT = 0.005;
  BarretteEmission* b = Liste(EmetteurRampe('1', 4, 3, 5, 2, 1));
  b->Focus = 10;
  b->Velocity = 1.5;
  IndiceTemps = 50;
  std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, 0.0f);
  ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
  const auto d = Decalages(champ, grille.Y, *b);
  EXPECT_EQ(d, (std::vector<int>{0, -7, -10, -7, 0}));
  for (int k = 0; k < 5; k++) {
    const double u = (4 * -0.5 + k) * 2;
    EXPECT_EQ(d[k], static_cast<int>((std::sqrt(100 + u * u) - std::sqrt(116.0)) * (0.1 / 1.5) * (1 / 0.005)));
  }
}

// Negative focus: a wave diverging from |F| cells behind the array; the
// centre element fires first: trunc((sqrt(100 + u^2) - 10) * 13.333 * -1)
// = -10, -2, 0, -2, -10.
TEST_F(Emetteurs, DivergingFocus) {
  parametres.DeltaT = 0.005;
  BarretteEmission* b = Liste(EmetteurRampe('1', 4, 3, 5, 2, 1));
  b->Focus = -10;
  b->Velocity = 1.5;
  IndiceTemps = 50;
  std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, 0.0f);
  ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
  EXPECT_EQ(Decalages(champ, grille.Y, *b), (std::vector<int>{-10, -2, 0, -2, -10}));
}

// Focusing and steering add, each truncated on its own.
TEST_F(Emetteurs, FocusingPlusSteering) {
  parametres.DeltaT = 0.005;
  BarretteEmission* b = Liste(EmetteurRampe('1', 4, 3, 5, 2, 1));
  b->Focus = 10;
  b->SteeringAngle = 30.0;
  b->Velocity = 1.5;
  IndiceTemps = 60;
  std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, 0.0f);
  ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
  // S = sin(30 deg') * 8 * 0.1 / 1.5 = 0.2666595 us = 53.33 steps; element k
  // adds -trunc(53.33 * k / 4) = 0, -13, -26, -39, -53.
  EXPECT_EQ(Decalages(champ, grille.Y, *b), (std::vector<int>{0, -7 - 13, -10 - 26, -7 - 39, -53}));
}

// Without a speed neither law applies: every element fires together.
TEST_F(Emetteurs, ZeroVelocityDisablesSteeringAndFocusing) {
  for (int focus : {0, 10, -10}) {
    SCOPED_TRACE(focus);
    BarretteEmission* b = Liste(EmetteurRampe('1', 4, 3, 5, 2, 1));
    b->Focus = focus;
    b->SteeringAngle = 45.0;
    b->Velocity = 0.0;
    IndiceTemps = 30;
    std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, 0.0f);
    ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
    EXPECT_EQ(Decalages(champ, grille.Y, *b), (std::vector<int>(5, 0)));
    LiberationBarrettesSources();
  }
}

// Early steps: a delayed element would read before the signal; it is skipped,
// so it starts later instead.  Likewise past the end of the signal.
TEST_F(Emetteurs, DelayedElementsSkipOutsideTheSignal) {
  BarretteEmission* b = Liste(EmetteurRampe('1', 4, 2, 3, 10, 1));
  b->SteeringAngle = 30.0;
  b->Velocity = 1.5;
  std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, 0.0f);
  IndiceTemps = 6;  // shifts 0, -6, -13
  ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
  EXPECT_EQ(champ[4 * grille.Y + 2], 7.0f);
  EXPECT_EQ(champ[4 * grille.Y + 12], 1.0f);
  EXPECT_EQ(champ[4 * grille.Y + 22], 0.0f);
  // A negative velocity turns the shifts into advances: element 2 would read
  // sample 13 past the last step and is skipped.
  std::fill(champ.begin(), champ.end(), 0.0f);
  b->Velocity = -1.5;
  IndiceTemps = parametres.IndiceTempsMax - 1;
  ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
  EXPECT_EQ(champ[4 * grille.Y + 2], static_cast<float>(parametres.IndiceTempsMax));
  EXPECT_EQ(champ[4 * grille.Y + 12], 0.0f);
  EXPECT_EQ(champ[4 * grille.Y + 22], 0.0f);
}

// ---- Additive and imposed modes --------------------------------------------------

TEST_F(Emetteurs, AdditiveImposedAndDisabledModes) {
  struct Cas {
    int type;
    float attendu;
  };
  // Step 9 reads sample 9 = 10.0 onto a cell holding 2.5.
  const Cas cas[] = {{1, 12.5f}, {2, 10.0f}, {3, 2.5f}, {0, 2.5f}, {-1, 2.5f}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.type);
    parametres.SourceType = c.type;
    IndiceTemps = 9;
    BarretteEmission* b = Liste(EmetteurRampe('2', 3, 7, 2, 4, 3));
    std::vector<float> champ(static_cast<size_t>(grille.X) * (grille.Y + 1), 2.5f);
    ActivationBarretteEmission(champ.data(), b, grille.X, grille.Y + 1);
    // Elements along x: cells x = 3..5 and 7..9 on the line y = 7.
    for (int x : {3, 4, 5, 7, 8, 9}) EXPECT_EQ(champ[x * (grille.Y + 1) + 7], c.attendu) << "x " << x;
    for (int x : {2, 6, 10}) EXPECT_EQ(champ[x * (grille.Y + 1) + 7], 2.5f) << "x " << x;
    LiberationBarrettesSources();
  }
}

// Additive sums are formed in double and rounded once on store.
TEST_F(Emetteurs, AdditiveSumRoundsOnce) {
  BarretteEmission* b = Liste(EmetteurRampe('1', 0, 0, 1, 1, 1));
  b->Signal[0] = 1e-8;
  std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, 1.0f);
  ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
  EXPECT_EQ(champ[0], static_cast<float>(1.0 + 1e-8));
}

// Imposed file signal of 50 samples: cells are imposed at steps 0..49 only,
// whatever the element's shift; afterwards they are left to the solver.
TEST_F(Emetteurs, ImposedFileSignalLastsItsLength) {
  parametres.SourceType = 2;
  BarretteEmission* b = Liste(EmetteurRampe('1', 4, 2, 3, 10, 1));
  b->SignalLength = 50;
  b->SteeringAngle = 30.0;
  b->Velocity = 1.5;
  std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, -1.0f);
  IndiceTemps = 49;
  ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
  EXPECT_EQ(champ[4 * grille.Y + 2], 50.0f);
  EXPECT_EQ(champ[4 * grille.Y + 12], 44.0f);
  EXPECT_EQ(champ[4 * grille.Y + 22], 37.0f);
  std::fill(champ.begin(), champ.end(), -1.0f);
  IndiceTemps = 50;
  ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
  for (float v : champ) ASSERT_EQ(v, -1.0f);
}

// A generated signal is as long as the run: imposed at every step.
TEST_F(Emetteurs, ImposedGeneratedSignalLastsTheRun) {
  parametres.SourceType = 2;
  BarretteEmission* b = Liste(EmetteurRampe('1', 4, 2, 1, 1, 1));
  b->SignalType = 10;
  b->SignalLength = 0;
  std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, -1.0f);
  for (int n : {0, 50, parametres.IndiceTempsMax - 1}) {
    IndiceTemps = n;
    ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
    EXPECT_EQ(champ[4 * grille.Y + 2], static_cast<float>(n + 1));
  }
}

// Orientations the fit check refuses write nothing; nor do empty arrays.
TEST_F(Emetteurs, InactiveArraysWriteNothing) {
  struct Cas {
    char o;
    int n, w;
  };
  for (const Cas& c : {Cas{'A', 2, 2}, Cas{'\0', 2, 2}, Cas{'1', 0, 2}, Cas{'1', -2, 2}, Cas{'1', 2, 0}}) {
    BarretteEmission* b = Liste(EmetteurRampe(c.o, 1, 1, c.n, 2, c.w));
    std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, 0.0f);
    IndiceTemps = 3;
    ActivationBarretteEmission(champ.data(), b, grille.X + 1, grille.Y);
    for (float v : champ) ASSERT_EQ(v, 0.0f) << c.o << " " << c.n << " " << c.w;
    LiberationBarrettesSources();
  }
}

// ---- Descriptor lines ----------------------------------------------------------------

TEST_F(Emetteurs, DescriptorWithGeneratedSignal) {
  parametres.IndiceTempsMax = 80;
  std::FILE* f = sources_tests::FluxTexte(
      "3 1.0 0.0 0.5\n"
      "Y  trailing words\n"
      "12 7\n"
      "4 6 3 2 -15\n"
      "-12.5 2.5\n"
      "next line\n");
  char ligne[TailleLigne];
  BarretteEmission* b = Liste(BarretteEmission{});
  LectureParametresBarretteEmission(f, ligne, b);
  EXPECT_EQ(b->SignalType, 3);
  EXPECT_EQ(b->SignalFrequency, 1.0);
  EXPECT_EQ(b->SignalDelay, 0.0);
  EXPECT_EQ(b->SignalBandwidth, 0.5);
  EXPECT_EQ(b->SignalLength, 0);
  ASSERT_NE(b->Signal, nullptr);
  EXPECT_EQ(b->Signal[0], 1.0);  // cosine burst centred on sample 0
  EXPECT_DOUBLE_EQ(b->Signal[79], std::cos(79 * 6.283 * 0.05) * std::exp(-std::pow(79 * 1.0 * 0.05, 2)));
  EXPECT_EQ(b->Orientation, 'Y');
  EXPECT_EQ(b->Position1, 12);
  EXPECT_EQ(b->Position2, 7);
  EXPECT_EQ(b->NbElements, 4);
  EXPECT_EQ(b->Pitch, 6);
  EXPECT_EQ(b->ElementWidth, 3);
  EXPECT_EQ(b->Apodisation, 2);
  EXPECT_EQ(b->Focus, -15);
  EXPECT_EQ(b->SteeringAngle, -12.5);
  EXPECT_EQ(b->Velocity, 2.5);
  // The file is left right after the fifth line.
  ASSERT_NE(std::fgets(ligne, TailleLigne, f), nullptr);
  EXPECT_STREQ(ligne, "next line\n");
  std::fclose(f);
}

// Code 0: the path is used as written; negative: inside the run directory.
TEST_F(Emetteurs, DescriptorWithSignalFiles) {
  const std::string rep = harness::NouveauRepertoire("emetteur_fichiers");
  harness::EcrireSignal(rep + "impulsion.sig", {0.25, -0.5, 4.0});
  std::snprintf(parametres.Repertoire, TailleChemin, "%s", rep.c_str());
  parametres.IndiceTempsMax = 10;
  const std::string texte = "0 " + rep + "impulsion.sig\n1\n0 0\n1 1 1 0 0\n0 0\n" +
                            "-4 impulsion.sig   extra\n1\n0 0\n1 1 1 0 0\n0 0\n";
  std::FILE* f = sources_tests::FluxTexte(texte);
  char ligne[TailleLigne];
  listes.EmissionVx = AllocationTableau<BarretteEmission>(2);
  listes.NbBarrettesEmissionVx = 2;
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(k);
    BarretteEmission* b = &listes.EmissionVx[k];
    LectureParametresBarretteEmission(f, ligne, b);
    EXPECT_EQ(b->SignalType, k == 0 ? 0 : -4);
    EXPECT_EQ(std::string(b->SignalFile), rep + "impulsion.sig");
    EXPECT_EQ(b->SignalLength, 3);
    EXPECT_EQ(b->Signal[0], 0.25);
    EXPECT_EQ(b->Signal[1], -0.5);
    EXPECT_EQ(b->Signal[2], 4.0);
    EXPECT_EQ(b->Signal[3], 0.0);
    EXPECT_EQ(b->Orientation, '1');
  }
  std::fclose(f);
}

// A parameter file ending inside a descriptor leaves the missing fields zero.
TEST_F(Emetteurs, TruncatedDescriptorLeavesZeros) {
  std::FILE* f = sources_tests::FluxTexte("10 1.0 0.4 0.5\nX\n5\n");
  char ligne[TailleLigne];
  BarretteEmission* b = Liste(BarretteEmission{});
  LectureParametresBarretteEmission(f, ligne, b);
  EXPECT_EQ(b->Orientation, 'X');
  EXPECT_EQ(b->Position1, 5);
  EXPECT_EQ(b->Position2, 0);
  EXPECT_EQ(b->NbElements, 0);
  EXPECT_EQ(b->Focus, 0);
  EXPECT_EQ(b->SteeringAngle, 0.0);
  EXPECT_EQ(b->Velocity, 0.0);
  std::fclose(f);
}

TEST_F(Emetteurs, SignalPathTooLongIsRefused) {
  // 203 characters fit the 204-byte field with the terminator; 204 do not.
  const std::string mot(203, 'a');
  std::snprintf(parametres.Repertoire, TailleChemin, "%s", "");
  std::FILE* f = sources_tests::FluxTexte("0 " + mot + "b\n");
  char ligne[TailleLigne];
  BarretteEmission b{};
  EXPECT_EXIT(
      {
        sources_tests::SortieSurErreur();
        LectureParametresBarretteEmission(f, ligne, &b);
      },
      ::testing::ExitedWithCode(1), "^Error: path too long: " + std::string(60, 'a') + "\n$");
  // With a run directory prefix the whole path counts.
  std::snprintf(parametres.Repertoire, TailleChemin, "%s", "/run/dir/");
  std::FILE* g = sources_tests::FluxTexte("-1 " + std::string(195, 'c') + "\n");
  EXPECT_EXIT(
      {
        sources_tests::SortieSurErreur();
        LectureParametresBarretteEmission(g, ligne, &b);
      },
      ::testing::ExitedWithCode(1), "^Error: path too long: /run/dir/c+\n$");
  std::fclose(f);
  std::fclose(g);
  std::free(b.Signal);
}

// A 203-character path fits and reaches the file opening.
TEST_F(Emetteurs, SignalPathOfMaximalLengthIsOpened) {
  std::snprintf(parametres.Repertoire, TailleChemin, "%s", "");
  const std::string mot = "/nonexistent/" + std::string(190, 'a');
  ASSERT_EQ(mot.size(), 203u);
  std::FILE* f = sources_tests::FluxTexte("0 " + mot + "\n");
  char ligne[TailleLigne];
  BarretteEmission b{};
  EXPECT_EXIT(
      {
        sources_tests::SortieSurErreur();
        LectureParametresBarretteEmission(f, ligne, &b);
      },
      ::testing::ExitedWithCode(1), "^Problem opening signal file /nonexistent/a+ :file not found!\n$");
  std::fclose(f);
  std::free(b.Signal);
}

}  // namespace
