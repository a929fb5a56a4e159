// A full disk on demand, for the tests: preloaded into the simulator
// (LD_PRELOAD), it makes the close of the N-th file opened for writing whose
// path contains a given text fail with ENOSPC, after cutting that file to
// half its size, as a disk that fills up in the middle of a write leaves it.
//
//   WAVE2D_FULL_PATH   text the path must contain
//   WAVE2D_FULL_AT     which matching opening fails (1 = the first)
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::FILE* doomed = nullptr;
int matches = 0;

template <class F> F Next(const char* name) { return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name)); }

std::FILE* Track(std::FILE* f, const char* path, const char* mode) {
  const char* text = std::getenv("WAVE2D_FULL_PATH");
  const char* at = std::getenv("WAVE2D_FULL_AT");
  if (f == nullptr || text == nullptr || at == nullptr || mode[0] != 'w') return f;
  if (std::strstr(path, text) != nullptr && ++matches == std::atoi(at)) doomed = f;
  return f;
}

}  // namespace

extern "C" std::FILE* fopen(const char* path, const char* mode) {
  static auto real = Next<std::FILE* (*)(const char*, const char*)>("fopen");
  return Track(real(path, mode), path, mode);
}

extern "C" std::FILE* fopen64(const char* path, const char* mode) {
  static auto real = Next<std::FILE* (*)(const char*, const char*)>("fopen64");
  return Track(real(path, mode), path, mode);
}

extern "C" int fclose(std::FILE* f) {
  static auto real = Next<int (*)(std::FILE*)>("fclose");
  if (f == nullptr || f != doomed) return real(f);
  doomed = nullptr;
  std::fflush(f);
  const long size = std::ftell(f);
  if (size > 0 && ::ftruncate(::fileno(f), size / 2) != 0) std::abort();
  real(f);
  errno = ENOSPC;
  return EOF;
}
