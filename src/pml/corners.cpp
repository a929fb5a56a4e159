// Corner layers: one half step of the split-field scheme in the W x W square
// where two edge layers meet, written once in the corner's indices [a][b]
// (a away from the grid along x, b along y) and serving the four corners.
//
// Both parts of every field are damped: _X by the profile along x (row a),
// _Y by the profile along y (column b).  The whole square has the material of
// the grid's corner cell, so no means are taken.  Its inner sides (row 0 and
// column 0) read the adjoining edge layers through the BufferCoin aliases,
// never the grid.
//
// The damping factors of every row and column are formed once per call; rows
// a are shared among the threads, column 0 (which reads a buffer) is taken
// apart so that the rest of a row is a plain loop.
#include <cstring>
#include <vector>

#include "input/input.h"
#include "pml/pml.h"
#include "common/common.h"
#include "pml/pml_internal.h"
#include "solver/solver.h"

namespace {

// Signs of the x and y differences (+1 on the p sides), from the whole name.
bool SignesCoin(const char* nom, double* sx, double* sy) {
  if (nom == nullptr) return false;
  if (std::strcmp(nom, "XpYp") == 0) {
    *sx = 1.0;
    *sy = 1.0;
  } else if (std::strcmp(nom, "XpYm") == 0) {
    *sx = 1.0;
    *sy = -1.0;
  } else if (std::strcmp(nom, "XmYp") == 0) {
    *sx = -1.0;
    *sy = 1.0;
  } else if (std::strcmp(nom, "XmYm") == 0) {
    *sx = -1.0;
    *sy = -1.0;
  } else {
    return false;
  }
  return true;
}


inline void FacteurBloc(float* p, long long nb, double q) {
#pragma omp parallel for schedule(static) if (nb >= SeuilParallele)
  for (long long e = 0; e < nb; e++) Facteur(p[e], q);
}

// Factors of the profile indices 2b + decalage, b = 0 .. W-1.
struct Profil {
  std::vector<double> avant, reciproque;
  Profil(int w, int decalage) : avant(w), reciproque(w) {
    for (int b = 0; b < w; b++) {
      const Amortissement a = AmortissementPML(2 * b + decalage);
      avant[b] = a.avant;
      reciproque[b] = a.reciproque;
    }
  }
};

inline float Amortie(float p, double avant, double reciproque, double increment) {
  return static_cast<float>((avant * p + increment) * reciproque);
}

// Value of the previous row: the sum of its two parts, or the buffer alone.
template <bool Parties> inline float Avant(const float* __restrict a, const float* __restrict b, int k) {
  return Parties ? a[k] + b[k] : a[k];
}

// Vx of row a: column 0 reads the buffer value avant0 in place of Txy[a][-1].
void LigneVx(float* __restrict vX, float* __restrict vY, const float* __restrict t0X, const float* __restrict t0Y,
             const float* __restrict t1X, const float* __restrict t1Y, const float* __restrict sX,
             const float* __restrict sY, float avant0, const Amortissement ax, const double* __restrict av,
             const double* __restrict re, double qx, double qy, int w) {
  for (int b = 0; b < w; b++) {
    const float dx = (t1X[b] + t1Y[b]) - (t0X[b] + t0Y[b]);
    const float dy = (sX[b] + sY[b]) - (b == 0 ? avant0 : sX[b - 1] + sY[b - 1]);
    vX[b] = Amortie(vX[b], ax.avant, ax.reciproque, qx * dx);
    vY[b] = Amortie(vY[b], av[b], re[b], qy * dy);
  }
}

// Vy of row a, the shear stress of row a-1 read from (pX, pY).
template <bool Parties>
void LigneVy(float* __restrict vX, float* __restrict vY, const float* __restrict sX, const float* __restrict sY,
             const float* __restrict pX, const float* __restrict pY, const float* __restrict tX,
             const float* __restrict tY, const Amortissement ax, const double* __restrict av,
             const double* __restrict re, double qx, double qy, int w) {
  for (int b = 0; b < w; b++) {
    const float dx = (sX[b] + sY[b]) - Avant<Parties>(pX, pY, b);
    const float dy = (tX[b + 1] + tY[b + 1]) - (tX[b] + tY[b]);
    vX[b] = Amortie(vX[b], ax.avant, ax.reciproque, qx * dx);
    vY[b] = Amortie(vY[b], av[b], re[b], qy * dy);
  }
}

// Txx and Tyy of row a, the Vx of row a-1 read from (pX, pY); column 0 reads
// the buffer value avant0 in place of Vy[a][-1].
template <bool Parties>
void LigneNormales(float* __restrict aX, float* __restrict aY, float* __restrict bX, float* __restrict bY,
                   const float* __restrict uX, const float* __restrict uY, const float* __restrict pX,
                   const float* __restrict pY, const float* __restrict vX, const float* __restrict vY,
                   float avant0, const Amortissement ax, const double* __restrict av,
                   const double* __restrict re, const double (&k)[4], int w) {
  for (int b = 0; b < w; b++) {
    const float dx = (uX[b] + uY[b]) - Avant<Parties>(pX, pY, b);
    const float dy = (vX[b] + vY[b]) - (b == 0 ? avant0 : vX[b - 1] + vY[b - 1]);
    aX[b] = Amortie(aX[b], ax.avant, ax.reciproque, k[0] * dx);
    aY[b] = Amortie(aY[b], av[b], re[b], k[1] * dy);
    bX[b] = Amortie(bX[b], ax.avant, ax.reciproque, k[2] * dx);
    bY[b] = Amortie(bY[b], av[b], re[b], k[3] * dy);
  }
}

void LigneTxy(float* __restrict tX, float* __restrict tY, const float* __restrict v0X,
              const float* __restrict v0Y, const float* __restrict v1X, const float* __restrict v1Y,
              const float* __restrict uX, const float* __restrict uY, const Amortissement ax,
              const double* __restrict av, const double* __restrict re, double kx, double ky, int w) {
  for (int b = 0; b < w; b++) {
    const float dx = (v1X[b] + v1Y[b]) - (v0X[b] + v0Y[b]);
    const float dy = (uX[b + 1] + uY[b + 1]) - (uX[b] + uY[b]);
    tX[b] = Amortie(tX[b], ax.avant, ax.reciproque, kx * dx);
    tY[b] = Amortie(tY[b], av[b], re[b], ky * dy);
  }
}

}  // namespace

void CalculPMLCoinVitesses(float* Vx_X, float* Vx_Y, float* Vy_X, float* Vy_Y, float* Txx_X,
                           float* Txx_Y, float* Tyy_X, float* Tyy_Y, float* Txy_X, float* Txy_Y,
                           const char* nom) {
  double sx, sy;
  if (!SignesCoin(nom, &sx, &sy)) return;
  const int w = W, w1 = W + 1; // Vx rows are W+1 long, Vy and Txy rows W, Txx and Tyy W+1
  const unsigned char c = Carte_Tampon[0];
  const double q = TableLegerete[c] * DeltaTsurH;
  const double qx = sx * q, qy = sy * q;
  const Profil pair(w, 0), impair(w, 1);
  const float* bordI = Tij_BufferCoinBordI;
  const float* bordJ = Tij_BufferCoinBordJ;

#pragma omp parallel for schedule(static) if (static_cast<long long>(w) * w >= SeuilParallele)
  for (int a = 0; a < w; a++) {
    // Vx on x-face row a, cell row b; column 0 reads the X edge layer's shear
    // stress on the node line that separates it from the corner.
    const float *t0X = Txx_X + a * w1, *t0Y = Txx_Y + a * w1;
    const float *sX = Txy_X + a * w, *sY = Txy_Y + a * w;
    LigneVx(Vx_X + a * w1, Vx_Y + a * w1, t0X, t0Y, t0X + w1, t0Y + w1, sX, sY, bordI[a],
            AmortissementPML(2 * a + 1), pair.avant.data(), pair.reciproque.data(), qx, qy, w);
    // Vy on cell column a, y-face row b; row 0 reads the Y edge layer.
    const Amortissement ax = AmortissementPML(2 * a);
    if (a == 0) {
      LigneVy<false>(Vy_X, Vy_Y, sX, sY, bordJ, bordJ, Tyy_X, Tyy_Y, ax, impair.avant.data(),
                     impair.reciproque.data(), qx, qy, w);
    } else {
      LigneVy<true>(Vy_X + a * w, Vy_Y + a * w, sX, sY, sX - w, sY - w, Tyy_X + a * w1, Tyy_Y + a * w1, ax,
                    impair.avant.data(), impair.reciproque.data(), qx, qy, w);
    }
  }

  if (TypeAbsorption != 2) return;
  const double f = TableQModel[c];
  FacteurBloc(Vx_X, static_cast<long long>(w) * w1, f);
  FacteurBloc(Vx_Y, static_cast<long long>(w) * w1, f);
  FacteurBloc(Vy_X, static_cast<long long>(w1) * w, f);
  FacteurBloc(Vy_Y, static_cast<long long>(w1) * w, f);
}

void CalculPMLCoinContraintes(float* Vx_X, float* Vx_Y, float* Vy_X, float* Vy_Y, float* Txx_X,
                              float* Txx_Y, float* Tyy_X, float* Tyy_Y, float* Txy_X,
                              float* Txy_Y, const char* nom) {
  double sx, sy;
  if (!SignesCoin(nom, &sx, &sy)) return;
  const int w = W, w1 = W + 1;
  const unsigned char c = Carte_Tampon[0];
  const double dtsh = DeltaTsurH;
  // Each coefficient formed as at the node: s DeltaTsurH C.
  const double k[4] = {sx * dtsh * TableCii[c], sy * dtsh * TableCij[c], sx * dtsh * TableCij[c],
                       sy * dtsh * TableCjj[c]};
  const double k33x = sx * dtsh * TableCijij[c], k33y = sy * dtsh * TableCijij[c];
  const Profil pair(w, 0), impair(w, 1);
  const float* bordJ = Vi_BufferCoinBordJ;
  const float* bordI = Vj_BufferCoinBordI;

#pragma omp parallel for schedule(static) if (static_cast<long long>(w) * w >= SeuilParallele)
  for (int a = 0; a < w; a++) {
    // Normal stresses of cells [a][b], a, b < W (row and column W stay 0).
    // Row 0 reads the Y edge layer's Vx, column 0 the X edge layer's Vy, on
    // the face lines that separate them from the corner.
    const Amortissement ax = AmortissementPML(2 * a);
    const float *uX = Vx_X + a * w1, *uY = Vx_Y + a * w1;
    const float *vX = Vy_X + a * w, *vY = Vy_Y + a * w;
    if (a == 0) {
      LigneNormales<false>(Txx_X, Txx_Y, Tyy_X, Tyy_Y, uX, uY, bordJ, bordJ, vX, vY, bordI[a], ax,
                           pair.avant.data(), pair.reciproque.data(), k, w);
    } else {
      LigneNormales<true>(Txx_X + a * w1, Txx_Y + a * w1, Tyy_X + a * w1, Tyy_Y + a * w1, uX, uY, uX - w1, uY - w1,
                          vX, vY, bordI[a], ax, pair.avant.data(), pair.reciproque.data(), k, w);
    }
    // Shear stress on the nodes [a][b], all inside the square.
    LigneTxy(Txy_X + a * w, Txy_Y + a * w, vX, vY, vX + w, vY + w, uX, uY, AmortissementPML(2 * a + 1),
             impair.avant.data(), impair.reciproque.data(), k33x, k33y, w);
  }

  if (TypeAbsorption != 2) return;
  const double f = TableQModel[c];
  FacteurBloc(Txx_X, static_cast<long long>(w1) * w1, f);
  FacteurBloc(Txx_Y, static_cast<long long>(w1) * w1, f);
  FacteurBloc(Tyy_X, static_cast<long long>(w1) * w1, f);
  FacteurBloc(Tyy_Y, static_cast<long long>(w1) * w1, f);
  FacteurBloc(Txy_X, static_cast<long long>(w) * w, f);
  FacteurBloc(Txy_Y, static_cast<long long>(w) * w, f);
}
