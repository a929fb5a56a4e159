// Fuzz target: an emitter's signal file (a 32-bit count, then doubles), read
// for a Vx emitter array over a run of a few dozen steps.
#include <cstdint>

#include "harness.h"

static const char* const Emitter =
    "Nb of Vx Emitting Array        1\n"
    "-1 signal.sig\n"
    "1\n"
    "3 2\n"
    "2 3 1 1 5\n"
    "10 1.5\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (fuzz::WriteBaseRun(Emitter), true);
  (void)ready;
  fuzz::WriteFile("signal.sig", data, size);
  fuzz::RunStartup();
  return 0;
}
