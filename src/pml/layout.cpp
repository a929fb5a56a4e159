// Absorbing layers: storage of the split fields, the damping profile and the
// shared interface buffers (frames and positions are drawn in pml.h).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "grid/grid.h"
#include "input/input.h"
#include "pml/pml.h"

double* AttenuationPML = nullptr;

float *Vx_Xp_X = nullptr, *Vx_Xp_Y = nullptr, *Vy_Xp_X = nullptr, *Vy_Xp_Y = nullptr,
      *Txx_Xp_X = nullptr, *Txx_Xp_Y = nullptr, *Tyy_Xp_X = nullptr, *Tyy_Xp_Y = nullptr,
      *Txy_Xp_X = nullptr, *Txy_Xp_Y = nullptr;
float *Vx_Xm_X = nullptr, *Vx_Xm_Y = nullptr, *Vy_Xm_X = nullptr, *Vy_Xm_Y = nullptr,
      *Txx_Xm_X = nullptr, *Txx_Xm_Y = nullptr, *Tyy_Xm_X = nullptr, *Tyy_Xm_Y = nullptr,
      *Txy_Xm_X = nullptr, *Txy_Xm_Y = nullptr;
float *Vy_Yp_X = nullptr, *Vy_Yp_Y = nullptr, *Vx_Yp_X = nullptr, *Vx_Yp_Y = nullptr,
      *Tyy_Yp_X = nullptr, *Tyy_Yp_Y = nullptr, *Txx_Yp_X = nullptr, *Txx_Yp_Y = nullptr,
      *Txy_Yp_X = nullptr, *Txy_Yp_Y = nullptr;
float *Vy_Ym_X = nullptr, *Vy_Ym_Y = nullptr, *Vx_Ym_X = nullptr, *Vx_Ym_Y = nullptr,
      *Tyy_Ym_X = nullptr, *Tyy_Ym_Y = nullptr, *Txx_Ym_X = nullptr, *Txx_Ym_Y = nullptr,
      *Txy_Ym_X = nullptr, *Txy_Ym_Y = nullptr;

float *Vx_XpYp_X = nullptr, *Vx_XpYp_Y = nullptr, *Vy_XpYp_X = nullptr, *Vy_XpYp_Y = nullptr,
      *Txx_XpYp_X = nullptr, *Txx_XpYp_Y = nullptr, *Tyy_XpYp_X = nullptr, *Tyy_XpYp_Y = nullptr,
      *Txy_XpYp_X = nullptr, *Txy_XpYp_Y = nullptr;
float *Vx_XpYm_X = nullptr, *Vx_XpYm_Y = nullptr, *Vy_XpYm_X = nullptr, *Vy_XpYm_Y = nullptr,
      *Txx_XpYm_X = nullptr, *Txx_XpYm_Y = nullptr, *Tyy_XpYm_X = nullptr, *Tyy_XpYm_Y = nullptr,
      *Txy_XpYm_X = nullptr, *Txy_XpYm_Y = nullptr;
float *Vx_XmYp_X = nullptr, *Vx_XmYp_Y = nullptr, *Vy_XmYp_X = nullptr, *Vy_XmYp_Y = nullptr,
      *Txx_XmYp_X = nullptr, *Txx_XmYp_Y = nullptr, *Tyy_XmYp_X = nullptr, *Tyy_XmYp_Y = nullptr,
      *Txy_XmYp_X = nullptr, *Txy_XmYp_Y = nullptr;
float *Vx_XmYm_X = nullptr, *Vx_XmYm_Y = nullptr, *Vy_XmYm_X = nullptr, *Vy_XmYm_Y = nullptr,
      *Txx_XmYm_X = nullptr, *Txx_XmYm_Y = nullptr, *Tyy_XmYm_X = nullptr, *Tyy_XmYm_Y = nullptr,
      *Txy_XmYm_X = nullptr, *Txy_XmYm_Y = nullptr;

unsigned char* Carte_Tampon = nullptr;
float* BufferBord01 = nullptr;
float* BufferBord02 = nullptr;
float* BufferBord03 = nullptr;

float *Vi_BufferBordBlocI = nullptr, *Tij_BufferBordBlocI = nullptr;
float *Vi_BufferBordCoinJp = nullptr, *Tjj_BufferBordCoinJp = nullptr,
      *Vj_BufferCoinBordI = nullptr, *Tij_BufferCoinBordI = nullptr;
float *Vi_BufferBordCoinJm = nullptr, *Tjj_BufferBordCoinJm = nullptr,
      *Vi_BufferCoinBordJ = nullptr, *Tij_BufferCoinBordJ = nullptr;

double *TableCii = nullptr, *TableCjj = nullptr, *TableCij = nullptr, *TableCijij = nullptr;

// The ten split arrays of one edge layer, with n cells along the edge:
// Vi W x n, Vj (W+1) x (n+1), Tii and Tjj (W+1) x n, Tij W x (n+1).  The caller
// passes each pair as _X then _Y, which is also the order of creation.
static void AllocationBord(float*& vi1, float*& vi2, float*& vj1, float*& vj2, float*& tii1,
                           float*& tii2, float*& tjj1, float*& tjj2, float*& tij1, float*& tij2,
                           long long n) {
  const long long w = W;
  vi1 = AllocationTableau<float>(w * n);
  vi2 = AllocationTableau<float>(w * n);
  vj1 = AllocationTableau<float>((w + 1) * (n + 1));
  vj2 = AllocationTableau<float>((w + 1) * (n + 1));
  tii1 = AllocationTableau<float>((w + 1) * n);
  tii2 = AllocationTableau<float>((w + 1) * n);
  tjj1 = AllocationTableau<float>((w + 1) * n);
  tjj2 = AllocationTableau<float>((w + 1) * n);
  tij1 = AllocationTableau<float>(w * (n + 1));
  tij2 = AllocationTableau<float>(w * (n + 1));
}

// The ten arrays of one corner square: Vx W x (W+1), Vy (W+1) x W,
// Txx and Tyy (W+1) x (W+1), Txy W x W.
static void AllocationCoin(float*& vx1, float*& vx2, float*& vy1, float*& vy2, float*& txx1,
                           float*& txx2, float*& tyy1, float*& tyy2, float*& txy1, float*& txy2) {
  const long long w = W;
  vx1 = AllocationTableau<float>(w * (w + 1));
  vx2 = AllocationTableau<float>(w * (w + 1));
  vy1 = AllocationTableau<float>((w + 1) * w);
  vy2 = AllocationTableau<float>((w + 1) * w);
  txx1 = AllocationTableau<float>((w + 1) * (w + 1));
  txx2 = AllocationTableau<float>((w + 1) * (w + 1));
  tyy1 = AllocationTableau<float>((w + 1) * (w + 1));
  tyy2 = AllocationTableau<float>((w + 1) * (w + 1));
  txy1 = AllocationTableau<float>(w * w);
  txy2 = AllocationTableau<float>(w * w);
}

template <class T> static void Liberation(T*& p) {
  std::free(p);
  p = nullptr;
}

static void LiberationDix(float*& a, float*& b, float*& c, float*& d, float*& e, float*& f,
                          float*& g, float*& h, float*& i, float*& j) {
  Liberation(a);
  Liberation(b);
  Liberation(c);
  Liberation(d);
  Liberation(e);
  Liberation(f);
  Liberation(g);
  Liberation(h);
  Liberation(i);
  Liberation(j);
}

void AllocationCouchesPML() {
  const long long x = X, y = Y, w = W;
  const long long nmax = std::max(x, y) + 1;
  AttenuationPML = AllocationTableau<double>(2 * w + 1);
  // X edges are created Vx, Vy, Txx, Tyy, Txy; Y edges Vy, Vx, Tyy, Txx, Txy.
  if (ConditionBordXp == 0)
    AllocationBord(Vx_Xp_X, Vx_Xp_Y, Vy_Xp_X, Vy_Xp_Y, Txx_Xp_X, Txx_Xp_Y, Tyy_Xp_X, Tyy_Xp_Y,
                   Txy_Xp_X, Txy_Xp_Y, y);
  if (ConditionBordXm == 0)
    AllocationBord(Vx_Xm_X, Vx_Xm_Y, Vy_Xm_X, Vy_Xm_Y, Txx_Xm_X, Txx_Xm_Y, Tyy_Xm_X, Tyy_Xm_Y,
                   Txy_Xm_X, Txy_Xm_Y, y);
  if (ConditionBordYp == 0)
    AllocationBord(Vy_Yp_X, Vy_Yp_Y, Vx_Yp_X, Vx_Yp_Y, Tyy_Yp_X, Tyy_Yp_Y, Txx_Yp_X, Txx_Yp_Y,
                   Txy_Yp_X, Txy_Yp_Y, x);
  if (ConditionBordYm == 0)
    AllocationBord(Vy_Ym_X, Vy_Ym_Y, Vx_Ym_X, Vx_Ym_Y, Tyy_Ym_X, Tyy_Ym_Y, Txx_Ym_X, Txx_Ym_Y,
                   Txy_Ym_X, Txy_Ym_Y, x);
  if (ConditionBordXp == 0 && ConditionBordYp == 0)
    AllocationCoin(Vx_XpYp_X, Vx_XpYp_Y, Vy_XpYp_X, Vy_XpYp_Y, Txx_XpYp_X, Txx_XpYp_Y,
                   Tyy_XpYp_X, Tyy_XpYp_Y, Txy_XpYp_X, Txy_XpYp_Y);
  if (ConditionBordXp == 0 && ConditionBordYm == 0)
    AllocationCoin(Vx_XpYm_X, Vx_XpYm_Y, Vy_XpYm_X, Vy_XpYm_Y, Txx_XpYm_X, Txx_XpYm_Y,
                   Tyy_XpYm_X, Tyy_XpYm_Y, Txy_XpYm_X, Txy_XpYm_Y);
  if (ConditionBordXm == 0 && ConditionBordYp == 0)
    AllocationCoin(Vx_XmYp_X, Vx_XmYp_Y, Vy_XmYp_X, Vy_XmYp_Y, Txx_XmYp_X, Txx_XmYp_Y,
                   Tyy_XmYp_X, Tyy_XmYp_Y, Txy_XmYp_X, Txy_XmYp_Y);
  if (ConditionBordXm == 0 && ConditionBordYm == 0)
    AllocationCoin(Vx_XmYm_X, Vx_XmYm_Y, Vy_XmYm_X, Vy_XmYm_Y, Txx_XmYm_X, Txx_XmYm_Y,
                   Tyy_XmYm_X, Tyy_XmYm_Y, Txy_XmYm_X, Txy_XmYm_Y);
  Carte_Tampon = AllocationTableau<unsigned char>(nmax);
  BufferBord01 = AllocationTableau<float>(nmax);
  BufferBord02 = AllocationTableau<float>(w + 1);
  BufferBord03 = AllocationTableau<float>(w + 1);
  AdressageBuffer();
  CalculProfilPML();
}

// Every pointer is tested by itself rather than by the edge codes, so the
// release is safe at any point of start-up and leaves everything null.
void LiberationCouchesPML() {
  Liberation(AttenuationPML);
  LiberationDix(Vx_Xp_X, Vx_Xp_Y, Vy_Xp_X, Vy_Xp_Y, Txx_Xp_X, Txx_Xp_Y, Tyy_Xp_X, Tyy_Xp_Y,
                Txy_Xp_X, Txy_Xp_Y);
  LiberationDix(Vx_Xm_X, Vx_Xm_Y, Vy_Xm_X, Vy_Xm_Y, Txx_Xm_X, Txx_Xm_Y, Tyy_Xm_X, Tyy_Xm_Y,
                Txy_Xm_X, Txy_Xm_Y);
  LiberationDix(Vy_Ym_X, Vy_Ym_Y, Vx_Ym_X, Vx_Ym_Y, Tyy_Ym_X, Tyy_Ym_Y, Txx_Ym_X, Txx_Ym_Y,
                Txy_Ym_X, Txy_Ym_Y);
  LiberationDix(Vy_Yp_X, Vy_Yp_Y, Vx_Yp_X, Vx_Yp_Y, Tyy_Yp_X, Tyy_Yp_Y, Txx_Yp_X, Txx_Yp_Y,
                Txy_Yp_X, Txy_Yp_Y);
  LiberationDix(Vx_XpYp_X, Vx_XpYp_Y, Vy_XpYp_X, Vy_XpYp_Y, Txx_XpYp_X, Txx_XpYp_Y, Tyy_XpYp_X,
                Tyy_XpYp_Y, Txy_XpYp_X, Txy_XpYp_Y);
  LiberationDix(Vx_XpYm_X, Vx_XpYm_Y, Vy_XpYm_X, Vy_XpYm_Y, Txx_XpYm_X, Txx_XpYm_Y, Tyy_XpYm_X,
                Tyy_XpYm_Y, Txy_XpYm_X, Txy_XpYm_Y);
  LiberationDix(Vx_XmYp_X, Vx_XmYp_Y, Vy_XmYp_X, Vy_XmYp_Y, Txx_XmYp_X, Txx_XmYp_Y, Tyy_XmYp_X,
                Tyy_XmYp_Y, Txy_XmYp_X, Txy_XmYp_Y);
  LiberationDix(Vx_XmYm_X, Vx_XmYm_Y, Vy_XmYm_X, Vy_XmYm_Y, Txx_XmYm_X, Txx_XmYm_Y, Tyy_XmYm_X,
                Tyy_XmYm_Y, Txy_XmYm_X, Txy_XmYm_Y);
  Liberation(Carte_Tampon);
  Liberation(BufferBord01);
  Liberation(BufferBord02);
  Liberation(BufferBord03);
  Vi_BufferBordBlocI = Tij_BufferBordBlocI = nullptr;
  Vi_BufferBordCoinJp = Tjj_BufferBordCoinJp = Vj_BufferCoinBordI = Tij_BufferCoinBordI = nullptr;
  Vi_BufferBordCoinJm = Tjj_BufferBordCoinJm = Vi_BufferCoinBordJ = Tij_BufferCoinBordJ = nullptr;
  TableCii = TableCjj = TableCij = TableCijij = nullptr;
}

// Quadratic profile d(n) = d0 (n / 2W)^2, n in half cells from the centre of
// the innermost layer row, d0 = CoeffPML * 0.0863 * VmaxPML / (H W).  The
// layer updates damp by (1 - dt d)/(1 + dt d), that is at the rate 2d, so the
// round trip through the layer returns exp(-(4/3) d0 W H / VmaxPML), which is
// 10^(-CoeffPML/20): CoeffPML is the theoretical echo level in dB
// (0.0863 = 3 ln 10 / 80).  The factor order is kept as written for
// reproducible profiles.
void CalculProfilPML() {
  if (AttenuationPML == nullptr) return;
  if (W <= 0) {
    // No layer exists; the single entry is never used.
    AttenuationPML[0] = 0.0;
    return;
  }
  // n^2 and 4W^2 are exact integers; they are formed in 64 bits, which equals
  // the 32-bit value for every W up to 23170 and stays exact beyond.
  const std::int64_t quatreW2 = 4 * static_cast<std::int64_t>(W) * W;
  for (int n = 0; n <= 2 * W; n++) {
    const std::int64_t n2 = static_cast<std::int64_t>(n) * n;
    AttenuationPML[n] = CoeffPML * 0.0863 * VmaxPML / (H * W) * static_cast<double>(n2) /
                        static_cast<double>(quatreW2);
  }
}

void ReMiseAZeroTampons() {
  const int nmax = std::max(X, Y);
  for (int k = 0; k <= nmax; k++) Carte_Tampon[k] = 0;
  for (int k = 0; k <= nmax; k++) BufferBord01[k] = 0.0f;
  for (int r = 0; r <= W; r++) BufferBord02[r] = 0.0f;
  for (int r = 0; r <= W; r++) BufferBord03[r] = 0.0f;
}

// BufferBord01 carries the grid's interface line to an edge layer; 02 and 03
// carry the corner values at the J+ and J- ends of an edge layer, or the X and
// Y edge values on the inner sides of a corner.  Only one layer's values are
// live at a time.
void AdressageBuffer() {
  Vi_BufferBordBlocI = BufferBord01;
  Tij_BufferBordBlocI = BufferBord01;
  Vi_BufferBordCoinJp = BufferBord02;
  Tjj_BufferBordCoinJp = BufferBord02;
  Vj_BufferCoinBordI = BufferBord02;
  Tij_BufferCoinBordI = BufferBord02;
  Vi_BufferBordCoinJm = BufferBord03;
  Tjj_BufferBordCoinJm = BufferBord03;
  Vi_BufferCoinBordJ = BufferBord03;
  Tij_BufferCoinBordJ = BufferBord03;
}
