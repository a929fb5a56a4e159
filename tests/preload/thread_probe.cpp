// What the OpenMP runtime of a run was given, for the tests: preloaded into
// the simulator (LD_PRELOAD), it appends to the file named by
// WAVE2D_PROBE_LOG one line for each program image that starts,
//
//   start GOMP_SPINCOUNT=<value or -> OMP_WAIT_POLICY=<value or ->
//
// (a program that executed itself again would start twice), one line for
// each change of the thread count (the call passes on to the runtime),
//
//   set <n>
//
// and at exit
//
//   threads <omp_get_max_threads() of the main thread>
//   cpus <processors a thread may run on, "0,1,..."> (one line per thread)
#include <dirent.h>
#include <dlfcn.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return;
  while (const dirent* e = ::readdir(tasks)) {
    const int tid = std::atoi(e->d_name);
    cpu_set_t allowed;
    if (tid <= 0 || ::sched_getaffinity(tid, sizeof allowed, &allowed) != 0) continue;
    std::string list;
    for (int c = 0; c < CPU_SETSIZE; c++)
      if (CPU_ISSET(c, &allowed)) list += (list.empty() ? "" : ",") + std::to_string(c);
    Append("cpus %s%s\n", list.c_str(), "");
  }
  ::closedir(tasks);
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
