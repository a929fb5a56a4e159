// Source signals: closed-form pulses sampled on the run's own time grid, or
// samples read from a signal file.  Sample i drives time step i (time
// i*DeltaT); nothing is ever resampled.
//
// Generated pulses are centred on the sample e = trunc(d/DeltaT):
//   bursts (sine, or cosine for code 3)   s = sin(2 pi f t) exp(-(2 b f t)^2)
//   Gaussian derivatives (2, 10..14)      s = (e - i) exp(-(k f t)^2)
// with t = (i - e) DeltaT.  The higher derivatives (11..14) are obtained from
// the first by repeated finite differences along the samples.  The phase uses
// 6.283 for 2 pi: the constant is part of the signal definition.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "input/input.h"
#include "common/common.h"
#include "input/barrettes.h"

double MaxAbsSignal(const double* signal, int n) {
  double maximum = 0.0;
  for (int i = 0; i < n; i++) {
    const double a = std::fabs(signal[i]);
    if (a > maximum) maximum = a;
  }
  return maximum;
}

// Envelope factor of the Gaussian-derivative codes; 0 for the burst shapes.
static double FacteurEnveloppe(int type) {
  switch (type) {
    case 2: return 1.0;
    case 10: return 4.44;
    case 11: return 3.116;
    case 12: return 2.5;
    case 13: return 2.2;
    case 14: return 2.05;
    default: return 0.0;
  }
}

// In-place finite difference of the given order (1 to 4).  Increasing i
// reads only neighbours i+1.. that are not yet overwritten, so each new value
// comes from the undifferenced samples; the last `ordre` samples keep theirs.
// A signal of no more than `ordre` samples (a run of no steps, whose count
// may be as low as INT_MIN) has nothing to difference.
static void DifferenceFinie(double* s, int n, int ordre) {
  if (n <= ordre) return;
  switch (ordre) {
    case 1:
      for (int i = 0; i <= n - 2; i++) s[i] = s[i + 1] - s[i];
      break;
    case 2:
      for (int i = 0; i <= n - 3; i++) s[i] = s[i] + s[i + 2] - 2.0 * s[i + 1];
      break;
    case 3:
      for (int i = 0; i <= n - 4; i++) s[i] = s[i + 3] - 3.0 * s[i + 2] + 3.0 * s[i + 1] - s[i];
      break;
    case 4:
      for (int i = 0; i <= n - 5; i++)
        s[i] = s[i + 4] - 4.0 * s[i + 3] + 6.0 * s[i + 2] - 4.0 * s[i + 1] + s[i];
      break;
    default:
      break;
  }
}

void GenerationSignal(int type, double* signal, double frequence, double retard, double bande) {
  const int n = parametres.IndiceTempsMax;
  // Centre sample, truncated toward zero (not rounded).
  const long long e = TronqueEntier(retard / parametres.DeltaT);
  const double k = FacteurEnveloppe(type);
  for (int i = 0; i < n; i++) {
    // 64-bit: e may be saturated at either end of the 32-bit range.
    const double m = static_cast<double>(i - e);
    if (k != 0.0) {
      const double x = m * (k * frequence) * parametres.DeltaT;
      signal[i] = static_cast<double>(e - i) * std::exp(-(x * x));
    } else {
      const double phase = m * (6.283 * frequence) * parametres.DeltaT;
      const double x = m * (2.0 * bande * frequence) * parametres.DeltaT;
      const double porteuse = type == 3 ? std::cos(phase) : std::sin(phase);
      signal[i] = porteuse * std::exp(-(x * x));
    }
  }
  if (type >= 11 && type <= 14) DifferenceFinie(signal, n, type - 10);
  const double maximum = MaxAbsSignal(signal, n);
  if (maximum == 0.0) return;
  for (int i = 0; i < n; i++) signal[i] = signal[i] / maximum;
}

void LectureSignal(BarretteEmission* barrette, int capacite) {
  std::FILE* f = OuvertureEntree(barrette->SignalFile);
  if (f == nullptr)
    ArretSurErreur("Problem opening signal file %s :file not found!\n", barrette->SignalFile);
  // A file too short to hold its count reads as an empty signal.
  int32_t compte = 0;
  if (std::fread(&compte, sizeof compte, 1, f) != 1) compte = 0;
  barrette->SignalLength = compte;
  if (capacite < 0) capacite = 0;
  if (barrette->SignalLength > capacite) {
    std::printf("Emission signals will be truncated, as longer than simulation time...\n");
    barrette->SignalLength = capacite;
  }
  // A negative count announces nothing to read.
  if (barrette->SignalLength < 0) barrette->SignalLength = 0;
  if (barrette->SignalLength > 0)
    (void)std::fread(barrette->Signal, sizeof(double), static_cast<std::size_t>(barrette->SignalLength), f);
  std::fclose(f);
}
