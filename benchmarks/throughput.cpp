// Whole-run throughput of the time loop on two reference cases: a water map
// holding a steel block, two emitting arrays, one receiving line, no
// snapshots.  Each case runs in a child process per thread count, so that its
// peak memory is its own; the child also measures the machine's memory
// bandwidth (STREAM triad) right after its run.
//
//   wave2d_throughput            both cases on 1 and 2 threads, one table
//   wave2d_throughput --write N DIR   writes case N (0 or 1) as a run directory,
//                                     to time whole runs of any build on it
//   wave2d_throughput --case N        (internal: one case, threads from OMP_NUM_THREADS)
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "grid/grid.h"
#include "input/input.h"
#include "run/run.h"
#include "solver/solver.h"
#include "step/step.h"

namespace {

struct Case {
  const char* name;
  int n;      // map of n x n cells
  int layer;  // absorbing-layer thickness W
  int steps;
};

const Case cases[] = {
    {"2000 x 2000, W = 20", 2000, 20, 100},
    {"400 x 400, W = 40", 400, 40, 2000},
};

// Bytes a cell-update moves with one read of each array per pass and one
// write of each updated field.  Two passes (velocities read Txx, Tyy, Txy,
// Vx, Vy and the map, write Vx, Vy; stresses read the same, write Txx, Tyy,
// Txy) below the grid size from which the step sweeps the rows once; one pass
// from there on (each field read and written once, the map read once).
double BytesPerCellUpdate(long long cells) {
  if (cells >= SeuilBalayageUnique) return 5 * 4 + 5 * 4 + 1;
  return 2 * (5 * 4 + 1) + 2 * 4 + 3 * 4;
}

constexpr double h = 0.1;         // mm
constexpr double vmax = 6.0;      // mm/us, steel's longitudinal speed
constexpr double cfl = 0.99;

void WriteRunDirectory(const std::string& dir, const Case& c) {
  const int n = c.n;
  std::vector<unsigned char> map(static_cast<std::size_t>(n) * n, 0);
  for (int i = 2 * n / 5; i < 3 * n / 5; i++)
    for (int j = n / 2; j < 7 * n / 10; j++) map[static_cast<std::size_t>(i) * n + j] = 1;
  std::FILE* f = std::fopen((dir + "Geometry.map2D").c_str(), "wb");
  const std::int32_t size[2] = {n, n};
  std::fwrite(size, sizeof size, 1, f);
  std::fwrite(map.data(), 1, map.size(), f);
  std::fclose(f);

  // Duration of exactly c.steps steps: steps = floor(duration / dt + 1).
  const double dt = (cfl * h) / (1.4142135623730951 * vmax);
  const double duration = (c.steps - 0.5) * dt;
  f = std::fopen((dir + "Parameters.ini2D").c_str(), "w");
  std::fprintf(f,
               "Benchmark: water with a steel block.\n\n"
               "%-31s%g\n%-31s%g\n%-31s%.17g\n%-31s%g\n"
               "%-31s0\n%-31s0\n%-31s0\n%-31s0\n%-31s%d\n%-31s80\n%-31s1.5\n%-31s1\n\n"
               "Starts Materials List\n0 1.0 2.25 2.25 2.25 0\n1 7.85 282.0 282.0 120.0 81.0\nEnds Materials List\n\n"
               "%-31s1000\n\n"
               "%-31s2\n"
               "1 2.0 0.5 0.5\n2\n%d %d\n32 2 1 1 0\n0 1.5\n"
               "1 2.0 0.8 0.5\n2\n%d %d\n32 2 1 1 0\n0 1.5\n\n"
               "%-31s1\nline\n2\n%d %d\n%d 4 1\n",
               "Vmax", vmax, "Grid Step", h, "Simulation Length", duration, "CFL Coefficient", cfl,
               "Xm Boundary", "Xp Boundary", "Ym Boundary", "Yp Boundary", "PML Thickness", c.layer,
               "PML Efficiency", "Vmax in PML", "Type of Source", "Snapshots Record Period",
               "Nb of T22 Emitters Array", n / 5, n / 10, 3 * n / 5, n / 10, "Nb of T22 Receivers Array", n / 10,
               n / 4, (4 * n / 5) / 4);
  std::fclose(f);
}

long PeakKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  long kib = -1;
  char line[256];
  while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  if (f != nullptr) std::fclose(f);
  return kib;
}

// STREAM triad a = b + s c on arrays well beyond the caches, best of five, in GB/s.
double TriadBandwidth() {
  const std::size_t n = std::size_t(1) << 24;  // 128 MiB per array
  double* a = static_cast<double*>(std::malloc(n * sizeof(double)));
  double* b = static_cast<double*>(std::malloc(n * sizeof(double)));
  double* c = static_cast<double*>(std::malloc(n * sizeof(double)));
  const long long nn = static_cast<long long>(n);
#pragma omp parallel for schedule(static)
  for (long long k = 0; k < nn; k++) {
    a[k] = 0.0;
    b[k] = 1.0;
    c[k] = 2.0;
  }
  double best = 1e30;
  for (int repeat = 0; repeat < 5; repeat++) {
    const auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(static)
    for (long long k = 0; k < nn; k++) a[k] = b[k] + 3.0 * c[k];
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  const double check = a[n / 2];
  std::free(a);
  std::free(b);
  std::free(c);
  return check == 7.0 ? 3.0 * sizeof(double) * n / best / 1e9 : 0.0;
}

int RunCase(int index) {
  const Case& c = cases[index];
  char pattern[] = "/tmp/wave2d_throughput_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = std::string(pattern) + "/";
  WriteRunDirectory(dir, c);

  std::string arg = dir;
  char program[] = "wave2d";
  char* argv[] = {program, arg.data(), nullptr};
  Demarrage(2, argv);
  const auto t0 = std::chrono::steady_clock::now();
  BoucleTemporelle(2);
  const double loop = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const int steps = IndiceTempsMax;
  // The bytes of the grid and layer arrays, as the run counts them itself.
  const double arrays = static_cast<double>(OctetsGrilles());

  // Share of the layers: the edge and layer updates alone, timed again.
  const int repeats = steps / 4 > 0 ? steps / 4 : 1;
  const auto t1 = std::chrono::steady_clock::now();
  for (int k = 0; k < repeats; k++) {
    CalculBordsVitesses();
    CalculBordsContraintes();
  }
  const double layers = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count() / repeats;
  const long peak = PeakKiB();
  FinDeCalcul();
  std::string cleanup = "rm -rf '" + std::string(pattern) + "'";
  if (std::system(cleanup.c_str()) != 0) return 1;

  const double triad = TriadBandwidth();
  std::fprintf(stderr, "RESULT %d %d %.9g %.9g %ld %.9g %.9g\n", omp_get_max_threads(), steps, loop, layers, peak,
               triad, arrays);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--case") == 0) return RunCase(std::atoi(argv[2]) != 0 ? 1 : 0);
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
    const std::string dir = std::string(argv[3]) + "/";
    mkdir(dir.c_str(), 0755);
    WriteRunDirectory(dir, cases[std::atoi(argv[2]) != 0 ? 1 : 0]);
    return 0;
  }

  std::printf("| case | threads | Mcell/s | GB/s moved | STREAM triad GB/s | ratio | layers | peak MiB | arrays MiB |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (int index = 0; index < 2; index++) {
    for (int threads : {1, 2}) {
      const std::string command = "OMP_NUM_THREADS=" + std::to_string(threads) + " '/proc/" +
                                  std::to_string(getpid()) + "/exe' --case " + std::to_string(index) + " 2>&1";
      std::FILE* p = popen(command.c_str(), "r");
      if (p == nullptr) return 1;
      char line[512];
      int t = 0, steps = 0;
      double loop = 0, layers = 0, triad = 0, arrays = 0;
      long peak = 0;
      bool found = false;
      while (std::fgets(line, sizeof line, p) != nullptr)
        if (std::sscanf(line, "RESULT %d %d %lf %lf %ld %lf %lf", &t, &steps, &loop, &layers, &peak, &triad,
                        &arrays) == 7)
          found = true;
      if (pclose(p) != 0 || !found) {
        std::fprintf(stderr, "case %d on %d threads failed\n", index, threads);
        return 1;
      }
      const Case& c = cases[index];
      const double cells = static_cast<double>(c.n) * c.n;
      const double rate = cells * steps / loop;  // cell-updates per second
      const double moved = rate * BytesPerCellUpdate(static_cast<long long>(c.n) * c.n) / 1e9;
      const double share = layers / (loop / steps);
      std::printf("| %s | %d | %.0f | %.1f | %.1f | %.2f | %.0f %% | %.1f | %.1f |\n", c.name, t, rate / 1e6, moved,
                  triad, moved / triad, 100.0 * share, peak / 1024.0, arrays / 1048576.0);
      std::fflush(stdout);
    }
  }
  return 0;
}
