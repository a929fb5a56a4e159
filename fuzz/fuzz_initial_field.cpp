// Fuzz target: the initial-field files, in the snapshot format.  The same
// bytes go to all five files (each of its own grid extent), and the
// time-reversal start then computes from them.
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (fuzz::WriteBaseRun("Time Reversal mode             1\n"), true);
  (void)ready;
  for (const char* name : {"Vx0.snp2D", "Vy0.snp2D", "Txx0.snp2D", "T220.snp2D", "T120.snp2D"})
    fuzz::WriteFile(name, data, size);
  fuzz::RunStartup();
  return 0;
}
