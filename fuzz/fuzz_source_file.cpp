// Fuzz target: an array source file (the receiver-file layout read back),
// declared for the V1 component.
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (fuzz::WriteBaseRun("Nb of V1 Array Source Files    1\nsource.rcv2D\n"), true);
  (void)ready;
  fuzz::WriteFile("source.rcv2D", data, size);
  fuzz::RunStartup();
  return 0;
}
