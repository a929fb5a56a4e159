// What the OpenMP runtime of a run was given, for the tests: preloaded into
// the simulator (LD_PRELOAD), it appends to the file named by
// WAVE2D_PROBE_LOG one line for each program image that starts,
//
//   start GOMP_SPINCOUNT=<value or -> OMP_WAIT_POLICY=<value or ->
//
// (a program that executes itself again starts twice), one line for each
// change of the thread count (the call passes on to the runtime),
//
//   set <n>
//
// and at exit
//
//   threads <omp_get_max_threads() of the main thread>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Append(const char* format, const char* a, const char* b) {
  const char* log = std::getenv("WAVE2D_PROBE_LOG");
  if (log == nullptr) return;
  std::FILE* f = std::fopen(log, "a");
  if (f == nullptr) return;
  std::fprintf(f, format, a, b);
  std::fclose(f);
}

const char* Value(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "-";
}

void AtExit() {
  // The runtime is the simulator's own; looked up, not linked, so that the
  // probe carries no OpenMP runtime of its own.
  auto threads = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
  char count[32];
  std::snprintf(count, sizeof count, "%d", threads != nullptr ? threads() : -1);
  Append("threads %s%s\n", count, "");
}

__attribute__((constructor)) void Start() {
  Append("start GOMP_SPINCOUNT=%s OMP_WAIT_POLICY=%s\n", Value("GOMP_SPINCOUNT"), Value("OMP_WAIT_POLICY"));
  std::atexit(AtExit);
}

}  // namespace

extern "C" void omp_set_num_threads(int n) {
  static auto real = reinterpret_cast<void (*)(int)>(::dlsym(RTLD_NEXT, "omp_set_num_threads"));
  char count[32];
  std::snprintf(count, sizeof count, "%d", n);
  Append("set %s%s\n", count, "");
  if (real != nullptr) real(n);
}
