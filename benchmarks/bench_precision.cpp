// What the scheme's precision rules cost, apart from memory: the interior
// kernels of one cell (Vx, Vy, Txx and Tyy, Txy; solver/noeud.h) on rows
// short enough to stay in the first-level cache, against the same loads,
// differences and stores with every update in single precision (what a
// single-precision solver does).  The fields are stored in single precision
// and every coefficient and increment is formed in double precision, so each
// update converts its old value and its derivative to double and its result
// back: 15 conversions per cell.  On processors whose conversions are slower
// than their arithmetic the first rate is the ceiling of the interior rows
// whatever the grid, threads aside.
//   Run: ./build/wave2d_bench_precision
#include <benchmark/benchmark.h>

#include <vector>

#include "solver/noeud.h"

namespace {

constexpr int Longueur = 512;  // nodes per row: 11 rows of 2 KiB fit the L1

struct Rangees {
  // Two rows of each field, the second read as the row before the first.
  std::vector<float> vx = std::vector<float>(2 * Longueur + 16, 1e-3f), vy = vx, txx = vx, tyy = vx, txy = vx;
};

// One cell of the interior: the four kernels the interior rows run.
void CelluleDouble(Rangees& r) {
  const long long n = Longueur + 8;
  const double b = 1e-3, c11 = 2.25, c12 = 0.75, c22 = 2.25, g = 0.5, dtsh = 0.7;
  Avance<1, false>(r.vx.data() + n, r.txx.data() + n, n, r.txy.data() + n + 1, 1, 1, Longueur, b, 1.0);
  Avance<1, false>(r.vy.data() + n, r.txy.data() + n, n, r.tyy.data() + n, 1, 1, Longueur, b, 1.0);
  AvanceNormales<1, false>(r.txx.data() + n, r.tyy.data() + n, r.vx.data() + n, -n, r.vy.data() + n + 1, 1, Longueur,
                           c11, c12, c22, dtsh, 1.0);
  Avance<1, false>(r.txy.data() + n, r.vx.data() + n, 1, r.vy.data() + n, n, 1, Longueur, g, 1.0);
}

// The same loads, differences and stores, the updates in single precision.
void Simple(float* __restrict v, const float* __restrict p1, long long s1, const float* __restrict p2, long long s2,
            float b) {
  for (int j = 1; j < Longueur; j++) v[j] = v[j] + b * ((p1[j] - p1[j - s1]) + (p2[j] - p2[j - s2]));
}
void CelluleSimple(Rangees& r) {
  const long long n = Longueur + 8;
  const float b = 1e-3f, c11 = 2.25f, c12 = 0.75f, c22 = 2.25f, g = 0.5f, dtsh = 0.7f;
  Simple(r.vx.data() + n, r.txx.data() + n, n, r.txy.data() + n + 1, 1, b);
  Simple(r.vy.data() + n, r.txy.data() + n, n, r.tyy.data() + n, 1, b);
  float* __restrict txx = r.txx.data() + n;
  float* __restrict tyy = r.tyy.data() + n;
  const float* __restrict vx = r.vx.data() + n;
  const float* __restrict vy = r.vy.data() + n + 1;
  for (int j = 1; j < Longueur; j++) {
    const float a = vx[j] - vx[j + n], c = vy[j] - vy[j - 1];
    txx[j] = txx[j] + (c11 * a + c12 * c) * dtsh;
    tyy[j] = tyy[j] + (c12 * a + c22 * c) * dtsh;
  }
  Simple(r.txy.data() + n, r.vx.data() + n, 1, r.vy.data() + n, n, g);
}

template <void (*Cellule)(Rangees&)> void BM_Cellule(benchmark::State& state) {
  Rangees r;
  for (auto _ : state) {
    Cellule(r);
    benchmark::ClobberMemory();
  }
  state.counters["cells/s"] = benchmark::Counter(Longueur - 1, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Cellule, CelluleDouble)->Name("BM_CelluleReglesDePrecision");
BENCHMARK_TEMPLATE(BM_Cellule, CelluleSimple)->Name("BM_CelluleSimplePrecision");

BENCHMARK_MAIN();
