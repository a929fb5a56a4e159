// Whole-run throughput of the time loop on three reference cases: a water
// map holding a steel block, two emitting arrays, one receiving line, no
// snapshots.  Each case runs in a child process per setting, so that its
// peak memory is its own; the child also measures the machine's memory
// bandwidth (STREAM triad) right after its first run.
//
//   wave2d_throughput [--runs R]          every case on 1 and 2 threads and on
//                                         the default team, R runs each (default
//                                         5) taken in turn: medians
//   wave2d_throughput --busy [--runs R]   the same with one CPU-bound process
//                                         running beside the simulator, on
//                                         1 thread and the default team
//   wave2d_throughput --peer PATH         the reference yardstick to call (see
//                                         below), instead of the one beside the
//                                         project; --no-peer: none
//   wave2d_throughput --write N DIR       writes case N (0, 1 or 2) as a run
//                                         directory, to time whole runs of any
//                                         build on it
//   wave2d_throughput --case N [--triad]  (internal: one case, threads from
//                                         OMP_NUM_THREADS or the default)
//
// Absolute rates move by a factor of two from one hour to the next on a
// shared machine, so the speed that counts is a ratio: after the table, when
// gfortran is installed, the benchmark calls the reference yardstick kept
// beside the project (../shared/bench/peer-ratio from the source tree), which
// builds a reference C-PML solver (SEISMIC_CPML's 2-D isotropic solver,
// Komatitsch & Martin 2007) and times it in turn with this build's simulator
// on the same grids, and prints its ratios: above 1, wave2d is the faster.
// The reference stays outside the project; only its figures are shown.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "grid/grid.h"
#include "input/input.h"
#include "run/equipe.h"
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
    {"400 x 400, W = 10", 400, 10, 2000},
};
constexpr int nbCases = sizeof cases / sizeof cases[0];

// Bytes a cell-update moves with one read of each array per pass and one
// write of each updated field.  Two passes (velocities read Txx, Tyy, Txy,
// Vx, Vy and the map, write Vx, Vy; stresses read the same, write Txx, Tyy,
// Txy) where the step takes two half steps; one pass where it sweeps the rows
// once (each field read and written once, the map read once).
double BytesPerCellUpdate(long long cells, int threads) {
  if (BalayageUnique(cells, threads)) return 5 * 4 + 5 * 4 + 1;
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

// A line "NAME: N kB" of /proc/self/status, in KiB.
long StatusKiB(const char* format) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  long kib = -1;
  char line[256];
  while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, format, &kib) == 1) break;
  if (f != nullptr) std::fclose(f);
  return kib;
}

long PeakKiB() { return StatusKiB("VmHWM: %ld kB"); }
long ResidentKiB() { return StatusKiB("VmRSS: %ld kB"); }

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

int RunCase(int index, bool triad) {
  const Case& c = cases[index];
  char pattern[] = "/tmp/wave2d_throughput_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = std::string(pattern) + "/";
  WriteRunDirectory(dir, c);

  // What the process holds before the run reads anything: the program, its
  // libraries and the runtime's threads.
  const long program = ResidentKiB();
  std::string arg = dir;
  char name[] = "wave2d";
  char* argv[] = {name, arg.data(), nullptr};
  Demarrage(2, argv);
  const auto t0 = std::chrono::steady_clock::now();
  BoucleTemporelle(2);
  const double loop = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const int steps = parametres.IndiceTempsMax;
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

  const double bandwidth = triad ? TriadBandwidth() : 0.0;
  std::fprintf(stderr, "RESULT %d %d %.9g %.9g %ld %.9g %.9g %ld\n", omp_get_max_threads(), steps, loop, layers, peak,
               bandwidth, arrays, program);
  return 0;
}

// One CPU-bound process (a build, a second run) beside the simulator.
pid_t StartBusy() {
  const pid_t pid = fork();
  if (pid == 0) {
    volatile unsigned long spin = 0;
    for (;;) spin = spin + 1;
  }
  return pid;
}

void StopBusy(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A setting of the thread team: OMP_NUM_THREADS, or the default (empty).
struct Setting {
  const char* label;
  const char* threads;
};

struct Result {
  int threads = 0, steps = 0;
  double loop = 0, layers = 0, triad = 0, arrays = 0;
  long peak = 0, program = 0;
};

bool RunChild(int index, const Setting& setting, bool triad, bool busy, Result& r) {
  // The default team is what the simulator does unasked: no thread or wait
  // setting at all.
  std::string command = "env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT -u OMP_NUM_THREADS ";
  if (setting.threads[0] != '\0') command += std::string("OMP_NUM_THREADS=") + setting.threads + " ";
  command += "'/proc/" + std::to_string(getpid()) + "/exe' --case " + std::to_string(index) +
             (triad ? " --triad" : "") + " 2>&1";
  const pid_t other = busy ? StartBusy() : 0;
  std::FILE* p = popen(command.c_str(), "r");
  bool found = false;
  if (p != nullptr) {
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr)
      if (std::sscanf(line, "RESULT %d %d %lf %lf %ld %lf %lf %ld", &r.threads, &r.steps, &r.loop, &r.layers,
                      &r.peak, &r.triad, &r.arrays, &r.program) == 8)
        found = true;
    found = pclose(p) == 0 && found;
  }
  StopBusy(other);
  return found;
}

// The reference yardstick's ratios for this build's simulator, when the
// yardstick and gfortran are there; runs (rounds) taken in turn.
void PeerRatios(const std::string& peer, int rounds) {
  if (peer.empty()) return;
  if (access(peer.c_str(), X_OK) != 0) {
    std::printf("\nNo reference yardstick at %s: no ratios.\n", peer.c_str());
    return;
  }
  if (std::system("command -v gfortran > /dev/null 2>&1") != 0) {
    std::printf("\ngfortran is not installed: no ratios to the reference solver.\n");
    return;
  }
  std::printf("\nRatio to the reference solver (%s, medians of %d rounds taken in turn; above 1: wave2d is faster):\n\n",
              peer.c_str(), rounds);
  std::fflush(stdout);
  const std::string command = "'" + peer + "' '" WAVE2D_EXE "' --cases large,small --threads 1,2,default --rounds " +
                              std::to_string(rounds);
  if (std::system(command.c_str()) != 0) std::printf("the reference yardstick failed\n");
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--case") == 0) {
    const int index = std::atoi(argv[2]);
    return RunCase(index >= 0 && index < nbCases ? index : 0, argc >= 4 && std::strcmp(argv[3], "--triad") == 0);
  }
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
    const std::string dir = std::string(argv[3]) + "/";
    mkdir(dir.c_str(), 0755);
    const int index = std::atoi(argv[2]);
    WriteRunDirectory(dir, cases[index >= 0 && index < nbCases ? index : 0]);
    return 0;
  }
  bool busy = false;
  int runs = 5;
  std::string peer = WAVE2D_SOURCE_DIR "/../shared/bench/peer-ratio";
  for (int k = 1; k < argc; k++) {
    if (std::strcmp(argv[k], "--busy") == 0) {
      busy = true;
    } else if (std::strcmp(argv[k], "--peer") == 0 && k + 1 < argc) {
      peer = argv[++k];
    } else if (std::strcmp(argv[k], "--no-peer") == 0) {
      peer.clear();
    } else if (std::strcmp(argv[k], "--runs") == 0 && k + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++k]));
    } else {
      std::fprintf(stderr, "usage: %s [--busy] [--runs R] [--peer PATH | --no-peer] | --write N DIR\n", argv[0]);
      return 2;
    }
  }

  const std::vector<Setting> settings =
      busy ? std::vector<Setting>{{"1", "1"}, {"default", ""}}
           : std::vector<Setting>{{"1", "1"}, {"2", "2"}, {"default", ""}};
  if (busy) {
    std::printf("One CPU-bound process running beside the simulator; median of %d runs taken in turn.\n\n", runs);
    std::printf("| case | threads | Mcell/s | seconds | / 1 thread |\n|---|---|---|---|---|\n");
  } else {
    std::printf("Median of %d runs taken in turn.\n\n", runs);
    std::printf(
        "| case | threads | Mcell/s | GB/s moved | STREAM triad GB/s | ratio | layers | peak MiB | arrays MiB | program "
        "MiB |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  }
  for (int index = 0; index < nbCases; index++) {
    const Case& c = cases[index];
    std::vector<std::vector<double>> loops(settings.size()), layers(settings.size());
    std::vector<Result> first(settings.size());
    for (int run = 0; run < runs; run++) {
      for (std::size_t k = 0; k < settings.size(); k++) {
        Result r;
        if (!RunChild(index, settings[k], !busy && run == 0, busy, r)) {
          std::fprintf(stderr, "case %d on %s threads failed\n", index, settings[k].label);
          return 1;
        }
        if (run == 0) first[k] = r;
        loops[k].push_back(r.loop);
        layers[k].push_back(r.layers);
      }
    }
    const double cells = static_cast<double>(c.n) * c.n;
    const double alone = Median(loops[0]);
    for (std::size_t k = 0; k < settings.size(); k++) {
      const Result& r = first[k];
      const double loop = Median(loops[k]);
      const double rate = cells * r.steps / loop;  // cell-updates per second
      if (busy) {
        std::printf("| %s | %s | %.0f | %.3f | %.2f |\n", c.name, settings[k].label, rate / 1e6, loop, loop / alone);
      } else {
        const double moved = rate * BytesPerCellUpdate(static_cast<long long>(c.n) * c.n, r.threads) / 1e9;
        const double share = Median(layers[k]) / (loop / r.steps);
        std::printf("| %s | %s | %.0f | %.1f | %.1f | %.2f | %.0f %% | %.1f | %.1f | %.1f |\n", c.name,
                    settings[k].label, rate / 1e6, moved, r.triad, moved / r.triad, 100.0 * share, r.peak / 1024.0,
                    r.arrays / 1048576.0, r.program / 1024.0);
      }
      std::fflush(stdout);
    }
  }
  if (!busy) PeerRatios(peer, runs);
  return 0;
}
