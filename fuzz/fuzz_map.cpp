// Fuzz target: the geometry map (header, size checks, memory check, cells).
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (fuzz::WriteBaseRun(), true);
  (void)ready;
  fuzz::WriteFile("Geometry.map2D", data, size);
  fuzz::RunStartup();
  return 0;
}
