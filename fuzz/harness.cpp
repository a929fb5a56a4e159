#include "harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "common/common.h"
#include "grid/grid.h"
#include "run/run.h"

// Every FILE the simulator opens is tracked (the fuzz targets are linked with
// --wrap=fopen,--wrap=fdopen,--wrap=fclose), so that the files left open by a
// stop in the middle of a reader are closed before the next input.
static std::set<std::FILE*>& OpenFiles() {
  static std::set<std::FILE*> files;
  return files;
}

extern "C" {
std::FILE* __real_fopen(const char* path, const char* mode);
std::FILE* __real_fdopen(int fd, const char* mode);
int __real_fclose(std::FILE* f);

std::FILE* __wrap_fopen(const char* path, const char* mode) {
  std::FILE* f = __real_fopen(path, mode);
  if (f != nullptr) OpenFiles().insert(f);
  return f;
}
std::FILE* __wrap_fdopen(int fd, const char* mode) {
  std::FILE* f = __real_fdopen(fd, mode);
  if (f != nullptr) OpenFiles().insert(f);
  return f;
}
int __wrap_fclose(std::FILE* f) {
  OpenFiles().erase(f);
  return __real_fclose(f);
}
}

namespace fuzz {

namespace {

struct StopRun {};

[[noreturn]] void ThrowStop() { throw StopRun{}; }

std::string MakeDirectory() {
  char pattern[] = "/tmp/wave2d_fuzz_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  std::string dir = pattern;
  if (::chdir(dir.c_str()) != 0) std::abort();
  // Removed at exit; the name is kept in a block that outlives the statics.
  static char* const removeAtExit = ::strdup(pattern);
  std::atexit([] { std::filesystem::remove_all(removeAtExit); });
  // The simulator's console lines are of no interest; the fuzzer reports on
  // standard error.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  crochets.RetourSurErreur = ThrowStop;
  // Keep every input within a small budget: a block or a grid above it is
  // refused as "not enough memory", as a larger one is on a real machine.
  MemoireDisponible = 64ULL << 20;
  return dir + "/";
}

}  // namespace

const std::string& RunDirectory() {
  static const std::string dir = MakeDirectory();
  return dir;
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream f(RunDirectory() + name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteFile(const std::string& name, const std::string& text) {
  WriteFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void RemoveFile(const std::string& name) { std::remove((RunDirectory() + name).c_str()); }

static std::string KeyLine(const std::string& key, const std::string& value) {
  std::string line = key;
  line.resize(31, ' ');
  return line + value + "\n";
}

void WriteBaseRun(const std::string& extraParameters) {
  WriteFile("Parameters.ini2D", KeyLine("Simulation Length", "1") + KeyLine("PML Thickness", "4") + extraParameters);
  std::string map(8 + 16 * 12, '\0');
  const int32_t x = 16, y = 12;
  std::memcpy(&map[0], &x, 4);
  std::memcpy(&map[4], &y, 4);
  WriteFile("Geometry.map2D", map);
}

bool RunStartup() {
  const std::string dir = RunDirectory();
  // Markers a previous input may have left would stop every following one.
  RemoveFile("skip");
  RemoveFile("done");
  std::vector<char> argument(dir.begin(), dir.end());
  argument.push_back('\0');
  char program[] = "wave2d";
  char* argv[] = {program, argument.data(), nullptr};
  bool ok = true;
  try {
    Demarrage(2, argv);
  } catch (const StopRun&) {
    ok = false;
  }
  LiberationMemoire();
  const std::set<std::FILE*> left = OpenFiles();
  for (std::FILE* f : left) __wrap_fclose(f);
  return ok;
}

}  // namespace fuzz
