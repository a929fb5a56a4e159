// Source signals: generated pulse shapes and signal files.
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "test_sources_outils.h"

using sources_tests::SourcesTest;

namespace {

class Signaux : public SourcesTest {};

std::vector<double> Generer(int code, int n, double f, double d, double b) {
  parametres.IndiceTempsMax = n;
  std::vector<double> s(static_cast<size_t>(n > 0 ? n : 1), -7.0);
  GenerationSignal(code, s.data(), f, d, b);
  return s;
}

// First derivative of a Gaussian centred on sample e, envelope factor k,
// before normalisation.
double DeriveeGaussienne(int i, int e, double k, double f) {
  const double x = (i - e) * (k * f) * parametres.DeltaT;
  return (e - i) * std::exp(-(x * x));
}

double SinusEnveloppe(int i, int e, double f, double b) {
  const double phase = (i - e) * (6.283 * f) * parametres.DeltaT;
  const double x = (i - e) * (2.0 * b * f) * parametres.DeltaT;
  return std::sin(phase) * std::exp(-(x * x));
}

std::vector<double> Normaliser(std::vector<double> s) {
  double m = 0;
  for (double v : s) m = std::max(m, std::fabs(v));
  if (m != 0)
    for (double& v : s) v /= m;
  return s;
}

TEST_F(Signaux, MaxAbsSignalStartsFromZero) {
  const double s[] = {0.5, -3.0, 2.0};
  EXPECT_EQ(MaxAbsSignal(s, 3), 3.0);
  EXPECT_EQ(MaxAbsSignal(s, 1), 0.5);
  EXPECT_EQ(MaxAbsSignal(s, 0), 0.0);
  EXPECT_EQ(MaxAbsSignal(s, -4), 0.0);
}

// The centre sample is d/DeltaT truncated toward zero: 2.9 steps gives 2 and
// -2.9 steps gives -2 (rounding would give 3, flooring -3).
TEST_F(Signaux, CentreIsTruncatedTowardZero) {
  const double f = 0.5;
  for (int centre : {2, -2}) {
    SCOPED_TRACE(centre);
    const double d = (centre > 0 ? 2.9 : -2.9) * parametres.DeltaT;
    const auto s = Generer(10, 40, f, d, 0.0);
    std::vector<double> attendu;
    for (int i = 0; i < 40; i++) attendu.push_back(DeriveeGaussienne(i, centre, 4.44, f));
    attendu = Normaliser(attendu);
    for (int i = 0; i < 40; i++) EXPECT_DOUBLE_EQ(s[i], attendu[i]) << "sample " << i;
  }
  // With the centre at 2 the pulse crosses zero exactly there.
  const auto s = Generer(10, 40, f, 2.9 * parametres.DeltaT, 0.0);
  EXPECT_EQ(s[2], 0.0);
  EXPECT_GT(s[1], 0.0);
  EXPECT_LT(s[3], 0.0);
}

// Code 2: f is a width, envelope factor 1; zero at the centre, positive
// before it and negative after it, odd around it.
TEST_F(Signaux, Code2IsZeroAtCentreAndOdd) {
  const int e = 20;
  const auto s = Generer(2, 60, 0.8, e * parametres.DeltaT + 0.25 * parametres.DeltaT, 0.0);
  EXPECT_EQ(s[e], 0.0);
  for (int k = 1; k < 20; k++) {
    EXPECT_GT(s[e - k], 0.0);
    EXPECT_LT(s[e + k], 0.0);
    EXPECT_DOUBLE_EQ(s[e - k], -s[e + k]);
  }
  EXPECT_DOUBLE_EQ(MaxAbsSignal(s.data(), 60), 1.0);
  std::vector<double> attendu;
  for (int i = 0; i < 60; i++) attendu.push_back(DeriveeGaussienne(i, e, 1.0, 0.8));
  attendu = Normaliser(attendu);
  for (int i = 0; i < 60; i++) EXPECT_DOUBLE_EQ(s[i], attendu[i]);
}

// Code 3 with its centre at 0: the signal starts on the envelope peak cos(0).
TEST_F(Signaux, CosineBurstWithoutDelayStartsAtOne) {
  const auto s = Generer(3, 50, 1.0, 0.0, 0.5);
  EXPECT_EQ(s[0], 1.0);
  for (int i = 1; i < 50; i++) EXPECT_LE(std::fabs(s[i]), 1.0);
  // Phase 6.283 f t: after one step of 0.05 us at 1 MHz, cos(0.31415)*exp(-0.05^2).
  EXPECT_DOUBLE_EQ(s[1], std::cos(6.283 * 0.05) * std::exp(-(0.05 * 0.05)));
}

// Any positive code outside the table is the sine burst.
TEST_F(Signaux, UnknownCodesGiveTheSineBurst) {
  const double f = 1.0, b = 0.5, d = 1.0;  // centre at sample 20
  std::vector<double> attendu;
  for (int i = 0; i < 80; i++) attendu.push_back(SinusEnveloppe(i, 20, f, b));
  attendu = Normaliser(attendu);
  for (int code : {1, 4, 7, 9, 15, 100}) {
    SCOPED_TRACE(code);
    const auto s = Generer(code, 80, f, d, b);
    for (int i = 0; i < 80; i++) EXPECT_DOUBLE_EQ(s[i], attendu[i]) << "sample " << i;
    EXPECT_DOUBLE_EQ(MaxAbsSignal(s.data(), 80), 1.0);
  }
}

// A zero frequency makes the sine burst silent: normalisation is skipped and
// every sample is 0 (no division by zero).
TEST_F(Signaux, ZeroFrequencyBurstIsSilent) {
  const auto s = Generer(1, 30, 0.0, 0.5, 0.5);
  for (double v : s) EXPECT_EQ(v, 0.0);
}

// Codes 11 to 14: the first Gaussian derivative differenced 1 to 4 times in
// place; the last 1 to 4 samples keep their undifferenced values.
TEST_F(Signaux, HigherDerivativesAreFiniteDifferences) {
  struct Cas {
    int code;
    double k;
    int ordre;
  };
  const Cas cas[] = {{11, 3.116, 1}, {12, 2.5, 2}, {13, 2.2, 3}, {14, 2.05, 4}};
  const int n = 50, e = 30;
  const double f = 0.7;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.code);
    std::vector<double> g;
    for (int i = 0; i < n; i++) g.push_back(DeriveeGaussienne(i, e, c.k, f));
    std::vector<double> attendu = g;
    for (int i = 0; i + c.ordre < n; i++) {
      switch (c.ordre) {
        case 1: attendu[i] = g[i + 1] - g[i]; break;
        case 2: attendu[i] = g[i] + g[i + 2] - 2.0 * g[i + 1]; break;
        case 3: attendu[i] = g[i + 3] - 3.0 * g[i + 2] + 3.0 * g[i + 1] - g[i]; break;
        case 4: attendu[i] = g[i + 4] - 4.0 * g[i + 3] + 6.0 * g[i + 2] - 4.0 * g[i + 1] + g[i]; break;
      }
    }
    attendu = Normaliser(attendu);
    const auto s = Generer(c.code, n, f, e * parametres.DeltaT, 0.0);
    for (int i = 0; i < n; i++) EXPECT_DOUBLE_EQ(s[i], attendu[i]) << "sample " << i;
    EXPECT_DOUBLE_EQ(MaxAbsSignal(s.data(), n), 1.0);
  }
}

// Too few samples for the difference: the shape is left undifferenced.
TEST_F(Signaux, ShortSignalsAreNotDifferenced) {
  // One sample, centre at -1: raw value -1*exp(...) normalises to -1.
  auto s = Generer(11, 1, 0.7, -1.0 * parametres.DeltaT, 0.0);
  EXPECT_EQ(s[0], -1.0);
  // One sample on the centre: the value is 0 and stays 0.
  s = Generer(11, 1, 0.7, 0.0, 0.0);
  EXPECT_EQ(s[0], 0.0);
  // Four samples and a fourth difference: plain Gaussian derivative.
  s = Generer(14, 4, 0.7, 2.0 * parametres.DeltaT, 0.0);
  std::vector<double> attendu;
  for (int i = 0; i < 4; i++) attendu.push_back(DeriveeGaussienne(i, 2, 2.05, 0.7));
  attendu = Normaliser(attendu);
  for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(s[i], attendu[i]);
}

// No steps, or a step count driven negative by a negative length: nothing is
// written, whatever the shape (the differenced codes included).
TEST_F(Signaux, NoStepsWritesNothing) {
  for (int n : {0, -5, INT_MIN}) {
    for (int type : {1, 10, 11, 12, 13, 14}) {
      double s[1] = {-7.0};
      parametres.IndiceTempsMax = n;
      GenerationSignal(type, s, 1.0, 0.0, 0.0);
      EXPECT_EQ(s[0], -7.0) << "steps " << n << ", code " << type;
    }
  }
}

// ---- Signal files ----------------------------------------------------------

class FichiersSignal : public SourcesTest {
 protected:
  // Reads a file holding `compte` then the given samples into a record of
  // the given capacity; returns the console output.
  std::string Lire(const std::vector<double>& echantillons, int32_t compte, int capacite) {
    const std::string rep = harness::NouveauRepertoire(
        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string chemin = rep + "signal.bin";
    std::vector<char> v;
    harness::Ajouter(v, compte);
    for (double d : echantillons) harness::Ajouter(v, d);
    harness::EcrireOctets(chemin, v);
    barrette_ = BarretteEmission{};
    std::snprintf(barrette_.SignalFile, sizeof barrette_.SignalFile, "%s", chemin.c_str());
    signal_.assign(static_cast<size_t>(capacite), 0.0);
    barrette_.Signal = signal_.data();
    ::testing::internal::CaptureStdout();
    LectureSignal(&barrette_, capacite);
    return ::testing::internal::GetCapturedStdout();
  }
  BarretteEmission barrette_{};
  std::vector<double> signal_;
};

const char* const Troncature = "Emission signals will be truncated, as longer than simulation time...\n";

TEST_F(FichiersSignal, CountEqualToCapacityIsReadWhole) {
  const std::string sortie = Lire({1.5, -2.5, 3.5, 4.5}, 4, 4);
  EXPECT_EQ(sortie, "");
  EXPECT_EQ(barrette_.SignalLength, 4);
  EXPECT_EQ(signal_, (std::vector<double>{1.5, -2.5, 3.5, 4.5}));
}

TEST_F(FichiersSignal, LongerThanTheRunIsTruncatedWithAWarning) {
  const std::string sortie = Lire({1, 2, 3, 4, 5}, 5, 4);
  EXPECT_EQ(sortie, Troncature);
  EXPECT_EQ(barrette_.SignalLength, 4);
  EXPECT_EQ(signal_, (std::vector<double>{1, 2, 3, 4}));
}

// File signals are used as stored: no normalisation.
TEST_F(FichiersSignal, ShorterSignalLeavesTheRestZeroAndIsNotNormalised) {
  const std::string sortie = Lire({7.0, -9.0}, 2, 6);
  EXPECT_EQ(sortie, "");
  EXPECT_EQ(barrette_.SignalLength, 2);
  EXPECT_EQ(signal_, (std::vector<double>{7.0, -9.0, 0, 0, 0, 0}));
}

TEST_F(FichiersSignal, FileHoldingFewerSamplesThanItsCount) {
  const std::string sortie = Lire({7.0, 8.0}, 5, 6);
  EXPECT_EQ(sortie, "");
  EXPECT_EQ(barrette_.SignalLength, 5);
  EXPECT_EQ(signal_, (std::vector<double>{7.0, 8.0, 0, 0, 0, 0}));
}

TEST_F(FichiersSignal, ZeroAndNegativeCountsReadNothing) {
  for (int32_t compte : {0, -3, -2147483647 - 1}) {
    SCOPED_TRACE(compte);
    const std::string sortie = Lire({1.0, 2.0, 3.0}, compte, 4);
    EXPECT_EQ(sortie, "");
    EXPECT_EQ(barrette_.SignalLength, 0);
    EXPECT_EQ(signal_, (std::vector<double>(4, 0.0)));
  }
}

TEST_F(FichiersSignal, EmptyFileReadsAsEmptySignal) {
  const std::string rep = harness::NouveauRepertoire("signal_vide");
  harness::EcrireOctets(rep + "vide.bin", {});
  BarretteEmission b{};
  std::snprintf(b.SignalFile, sizeof b.SignalFile, "%s", (rep + "vide.bin").c_str());
  double s[3] = {0, 0, 0};
  b.Signal = s;
  LectureSignal(&b, 3);
  EXPECT_EQ(b.SignalLength, 0);
}

TEST_F(FichiersSignal, MissingFileStopsTheRun) {
  BarretteEmission b{};
  std::snprintf(b.SignalFile, sizeof b.SignalFile, "%s", "/nonexistent/dir/pulse.sig");
  double s[3] = {0, 0, 0};
  b.Signal = s;
  EXPECT_EXIT(
      {
        sources_tests::SortieSurErreur();
        LectureSignal(&b, 3);
      },
      ::testing::ExitedWithCode(1), "^Problem opening signal file /nonexistent/dir/pulse.sig :file not found!\n$");
}

// In a run, the record of a file signal holds one sample per time step: a
// file of exactly as many samples as the run has steps is read whole without
// a word, one sample more brings the warning on standard output (and nothing
// on standard error).  The steps: trunc(Simulation Length / DeltaT + 1),
// DeltaT = 0.99 H / (sqrt 2 Vmax), 22 here.
TEST(SignalFileRuns, WarningOnlyForASignalLongerThanTheRun) {
  const double dt = 0.99 * 0.1 / (1.4142135623730951 * 1.5);
  const int pas = static_cast<int>(1.0 / dt + 1.0);
  ASSERT_EQ(pas, 22);
  for (const int compte : {pas, pas + 1}) {
    SCOPED_TRACE(std::to_string(compte) + " samples, " + std::to_string(pas) + " steps");
    const std::string rep = harness::NouveauRepertoire("signal_run_" + std::to_string(compte));
    harness::EcrireCarte(rep + "Geometry.map2D", 20, 20);
    harness::EcrireSignal(rep + "pulse.bin", std::vector<double>(static_cast<size_t>(compte), 0.5));
    harness::EcrireTexte(rep + "Parameters.ini2D",
                         harness::Cle("Vmax    ", "1.5") + harness::Cle("Grid Step", "0.1") +
                             harness::Cle("Simulation Length", "1") + harness::Cle("PML Thickness", "4") +
                             harness::Cle("Nb of T11 Emitters Array", "1") + "-1 pulse.bin\nX\n10 10\n1 1 1 0 0\n0 0\n");
    const harness::ResultatSepare r = harness::LancerSepare(WAVE2D_EXE, {rep}, "WAVE2D_NO_WARNINGS=1");
    ASSERT_EQ(r.statut, 0) << r.sortie << r.erreurs;
    EXPECT_EQ(r.sortie.find(Troncature) != std::string::npos, compte > pas) << r.sortie;
    EXPECT_EQ(r.erreurs.find("truncated"), std::string::npos) << r.erreurs;
  }
}

}  // namespace
