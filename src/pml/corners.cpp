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
    {
      const Amortissement ax = AmortissementPML(2 * a + 1);
      float* __restrict vX = Vx_X + a * w1;
      float* __restrict vY = Vx_Y + a * w1;
      const float *t0X = Txx_X + a * w1, *t0Y = Txx_Y + a * w1, *t1X = t0X + w1, *t1Y = t0Y + w1;
      const float *sX = Txy_X + a * w, *sY = Txy_Y + a * w;
      const double* __restrict av = pair.avant.data();
      const double* __restrict re = pair.reciproque.data();
      for (int b = 0; b < w; b++) {
        const float dx = (t1X[b] + t1Y[b]) - (t0X[b] + t0Y[b]);
        const float avantY = b == 0 ? bordI[a] : sX[b - 1] + sY[b - 1];
        const float dy = (sX[b] + sY[b]) - avantY;
        vX[b] = Amortie(vX[b], ax.avant, ax.reciproque, qx * dx);
        vY[b] = Amortie(vY[b], av[b], re[b], qy * dy);
      }
    }
    // Vy on cell column a, y-face row b; row 0 reads the Y edge layer.
    {
      const Amortissement ax = AmortissementPML(2 * a);
      float* __restrict vX = Vy_X + a * w;
      float* __restrict vY = Vy_Y + a * w;
      const float *sX = Txy_X + a * w, *sY = Txy_Y + a * w;
      const float *tX = Tyy_X + a * w1, *tY = Tyy_Y + a * w1;
      const double* __restrict av = impair.avant.data();
      const double* __restrict re = impair.reciproque.data();
      for (int b = 0; b < w; b++) {
        const float avantX = a == 0 ? bordJ[b] : sX[b - w] + sY[b - w];
        const float dx = (sX[b] + sY[b]) - avantX;
        const float dy = (tX[b + 1] + tY[b + 1]) - (tX[b] + tY[b]);
        vX[b] = Amortie(vX[b], ax.avant, ax.reciproque, qx * dx);
        vY[b] = Amortie(vY[b], av[b], re[b], qy * dy);
      }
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
  const double kxx = sx * dtsh * TableCii[c], kxy = sy * dtsh * TableCij[c];
  const double kyx = sx * dtsh * TableCij[c], kyy = sy * dtsh * TableCjj[c];
  const double k33x = sx * dtsh * TableCijij[c], k33y = sy * dtsh * TableCijij[c];
  const Profil pair(w, 0), impair(w, 1);
  const float* bordJ = Vi_BufferCoinBordJ;
  const float* bordI = Vj_BufferCoinBordI;

#pragma omp parallel for schedule(static) if (static_cast<long long>(w) * w >= SeuilParallele)
  for (int a = 0; a < w; a++) {
    // Normal stresses of cells [a][b], a, b < W (row and column W stay 0).
    // Row 0 reads the Y edge layer's Vx, column 0 the X edge layer's Vy, on
    // the face lines that separate them from the corner.
    {
      const Amortissement ax = AmortissementPML(2 * a);
      float *aX = Txx_X + a * w1, *aY = Txx_Y + a * w1, *bX = Tyy_X + a * w1, *bY = Tyy_Y + a * w1;
      const float *uX = Vx_X + a * w1, *uY = Vx_Y + a * w1;
      const float *vX = Vy_X + a * w, *vY = Vy_Y + a * w;
      const double* __restrict av = pair.avant.data();
      const double* __restrict re = pair.reciproque.data();
      for (int b = 0; b < w; b++) {
        const float avantX = a == 0 ? bordJ[b] : uX[b - w1] + uY[b - w1];
        const float avantY = b == 0 ? bordI[a] : vX[b - 1] + vY[b - 1];
        const float dx = (uX[b] + uY[b]) - avantX;
        const float dy = (vX[b] + vY[b]) - avantY;
        aX[b] = Amortie(aX[b], ax.avant, ax.reciproque, kxx * dx);
        aY[b] = Amortie(aY[b], av[b], re[b], kxy * dy);
        bX[b] = Amortie(bX[b], ax.avant, ax.reciproque, kyx * dx);
        bY[b] = Amortie(bY[b], av[b], re[b], kyy * dy);
      }
    }
    // Shear stress on the nodes [a][b], all inside the square.
    {
      const Amortissement ax = AmortissementPML(2 * a + 1);
      float* __restrict tX = Txy_X + a * w;
      float* __restrict tY = Txy_Y + a * w;
      const float *v0X = Vy_X + a * w, *v0Y = Vy_Y + a * w, *v1X = v0X + w, *v1Y = v0Y + w;
      const float *uX = Vx_X + a * w1, *uY = Vx_Y + a * w1;
      const double* __restrict av = impair.avant.data();
      const double* __restrict re = impair.reciproque.data();
      for (int b = 0; b < w; b++) {
        const float dx = (v1X[b] + v1Y[b]) - (v0X[b] + v0Y[b]);
        const float dy = (uX[b + 1] + uY[b + 1]) - (uX[b] + uY[b]);
        tX[b] = Amortie(tX[b], ax.avant, ax.reciproque, k33x * dx);
        tY[b] = Amortie(tY[b], av[b], re[b], k33y * dy);
      }
    }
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
