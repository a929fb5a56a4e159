// Cost of one time step on a square water grid with absorbing layers on all
// four edges (W = 40), by grid size.  Run: ./build/wave2d_bench
#include <benchmark/benchmark.h>

#include <cstring>

#include "grid/grid.h"
#include "step/step.h"
#include "input/input.h"
#include "pml/pml.h"
#include "run/run.h"

static void PreparationGrille(int n) {
  X = Y = n;
  Vmax = 1.5;
  H = 0.1;
  CoeffDeltaT = 0.99;
  DeltaT = CoeffDeltaT * H / (1.4142135623730951 * Vmax);
  DeltaTsurH = DeltaT / H;
  W = 40;
  CoeffPML = 80;
  VmaxPML = 1.5;
  ConditionBordXm = ConditionBordXp = ConditionBordYm = ConditionBordYp = 0;
  TypeAbsorption = 0;
  SourceType = 1;
  RcvDwnSmplng = 1;
  IndiceTempsMax = 1 << 30;
  IndiceTempsImage = IndiceTempsRecepteurs = 1 << 30;
  CreationTablesMateriaux();
  AllocationGrilles();
  Txx[(n / 2) * n + n / 2] = Tyy[(n / 2) * n + n / 2] = 1.0f;
}

static void BM_PasDeTemps(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  PreparationGrille(n);
  IndiceTemps = 0;
  for (auto _ : state) {
    PasDeTemps();
    IndiceTemps++;
  }
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(n) * n, benchmark::Counter::kIsIterationInvariantRate);
  LiberationMemoire();
}
BENCHMARK(BM_PasDeTemps)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
