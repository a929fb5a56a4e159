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
