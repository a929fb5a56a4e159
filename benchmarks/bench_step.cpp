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
  grille.X = grille.Y = n;
  parametres.Vmax = 1.5;
  parametres.H = 0.1;
  parametres.CoeffDeltaT = 0.99;
  parametres.DeltaT = parametres.CoeffDeltaT * parametres.H / (1.4142135623730951 * parametres.Vmax);
  parametres.DeltaTsurH = parametres.DeltaT / parametres.H;
  parametres.W = 40;
  parametres.CoeffPML = 80;
  parametres.VmaxPML = 1.5;
  parametres.ConditionBordXm = parametres.ConditionBordXp = parametres.ConditionBordYm = parametres.ConditionBordYp = 0;
  parametres.TypeAbsorption = 0;
  parametres.SourceType = 1;
  parametres.RcvDwnSmplng = 1;
  parametres.IndiceTempsMax = 1 << 30;
  parametres.IndiceTempsImage = parametres.IndiceTempsRecepteurs = 1 << 30;
  CreationTablesMateriaux();
  AllocationGrilles();
  grille.Txx[(n / 2) * n + n / 2] = grille.Tyy[(n / 2) * n + n / 2] = 1.0f;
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
