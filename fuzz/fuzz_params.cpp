// Fuzz target: the parameter file, with its lists (materials, selected
// snapshots, emitters, array source files, receivers, photoacoustic
// coefficients).  The run directory also holds a signal file, an array source
// file and a photoacoustic map and signal that the fuzzed text may name.
#include <cstdint>
#include <cstring>
#include <string>

#include "harness.h"

static void WriteReferencedFiles() {
  std::string signal(4 + 4 * 8, '\0');
  const int32_t count = 4;
  std::memcpy(&signal[0], &count, 4);
  const double samples[4] = {0.0, 1.0, -1.0, 0.5};
  std::memcpy(&signal[4], samples, sizeof samples);
  fuzz::WriteFile("signal.sig", signal);
  fuzz::WriteFile("pa.sig", signal);
  fuzz::WriteBaseRun();
  // The geometry map written by WriteBaseRun doubles as photoacoustic map.
  std::string source(1 + 5 * 4 + 8 + 4 + 8 + 2 * 3 * 8, '\0');
  source[0] = '1';
  const int32_t head[5] = {2, 3, 2, 4, 1};
  std::memcpy(&source[1], head, sizeof head);
  const int32_t samplesPerElement = 3;
  std::memcpy(&source[1 + 20 + 8], &samplesPerElement, 4);
  fuzz::WriteFile("source.rcv2D", source);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (WriteReferencedFiles(), true);
  (void)ready;
  fuzz::WriteFile("Parameters.ini2D", data, size);
  fuzz::RunStartup();
  return 0;
}
