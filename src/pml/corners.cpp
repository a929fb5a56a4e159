// Corner layers: one half step of the split-field scheme in the W x W square
// where two edge layers meet, written once in the corner's indices [a][b]
// (a away from the grid along x, b along y) and serving the four corners.
//
// Both parts of every field are damped: _X by the profile along x (row a),
// _Y by the profile along y (column b).  The whole square has the material of
// the grid's corner cell, so no means are taken.  Its inner sides (row 0 and
// column 0) read the adjoining edge layers through the corner's buffers,
// never the grid.
//
// The damping factors of every column are formed at every half step into the
// layer's storage; each row a, with its per-step factors, is a task of its
// own, independent of the other rows and of the other layers.
#include <cstring>

#include "input/input.h"
#include "pml/pml.h"
#include "common/common.h"
#include "common/regles_bord.h"
#include "pml/pml_internal.h"
#include "solver/noeud.h"

// The rows' independence stated to GCC's vectoriser, which makes fewer
// run-time alias checks than these loops would need once inlined; other
// compilers read the __restrict qualifiers.
#if defined(__GNUC__) && !defined(__clang__)
#define LIGNES_INDEPENDANTES _Pragma("GCC ivdep")
#else
#define LIGNES_INDEPENDANTES
#endif

namespace {

inline void FacteurLigne(float* __restrict p, int nb, double q) {
  for (int e = 0; e < nb; e++) Facteur(p[e], q);
}

// The value of the previous row: the sum of its two parts, or the buffer alone.
template <bool Parties> inline float Avant(const float* __restrict a, const float* __restrict b, int k) {
  return Parties ? SommeParties{a, b}[k] : a[k];
}

// Vx of row a: column 0 reads the buffer value avant0 in place of Txy[a][-1].
// Row a+1 of the normal stresses at t1 (stride w1).
void LigneVx(float* __restrict vX, float* __restrict vY, const float* __restrict t1X, const float* __restrict t1Y,
             long long w1, const float* __restrict sX, const float* __restrict sY, float avant0,
             const Amortissement ax, const double* __restrict av, const double* __restrict re, double qx, double qy,
             int w) {
  const auto noeud = [&](int b, float dy) {
    const float dx = DifferenceCentree<1>(SommeParties{t1X, t1Y} + b, w1);
    vX[b] = Amortie(vX[b], ax, qx * dx);
    vY[b] = Amortie(vY[b], {av[b], re[b]}, qy * dy);
  };
  // Column 0 apart from the others, whose loop then vectorises.
  noeud(0, SommeParties{sX, sY}[0] - avant0);
  LIGNES_INDEPENDANTES
  for (int b = 1; b < w; b++) noeud(b, DifferenceCentree<1>(SommeParties{sX, sY} + b, 1));
}

// Vy of row a, the shear stress of row a-1 read from (pX, pY).
template <bool Parties>
void LigneVy(float* __restrict vX, float* __restrict vY, const float* __restrict sX, const float* __restrict sY,
             const float* __restrict pX, const float* __restrict pY, const float* __restrict tX,
             const float* __restrict tY, const Amortissement ax, const double* __restrict av,
             const double* __restrict re, double qx, double qy, int w) {
  for (int b = 0; b < w; b++) {
    const float dx = SommeParties{sX, sY}[b] - Avant<Parties>(pX, pY, b);
    const float dy = DifferenceCentree<1>(SommeParties{tX, tY} + (b + 1), 1);
    vX[b] = Amortie(vX[b], ax, qx * dx);
    vY[b] = Amortie(vY[b], {av[b], re[b]}, qy * dy);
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
  // The stiffness factors as locals: once inlined, the loop would otherwise
  // need more run-time alias checks than GCC makes and stay scalar.
  const double k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3];
  const auto noeud = [&](int b, float dy) {
    const float dx = SommeParties{uX, uY}[b] - Avant<Parties>(pX, pY, b);
    const Amortissement ay{av[b], re[b]};
    aX[b] = Amortie(aX[b], ax, k0 * dx);
    aY[b] = Amortie(aY[b], ay, k1 * dy);
    bX[b] = Amortie(bX[b], ax, k2 * dx);
    bY[b] = Amortie(bY[b], ay, k3 * dy);
  };
  // Column 0 apart from the others, whose loop then vectorises.
  noeud(0, SommeParties{vX, vY}[0] - avant0);
  LIGNES_INDEPENDANTES
  for (int b = 1; b < w; b++) noeud(b, DifferenceCentree<1>(SommeParties{vX, vY} + b, 1));
}

// Txy of row a, from Vy of rows a and a+1 (v1, stride w) and Vx of row a.
void LigneTxy(float* __restrict tX, float* __restrict tY, const float* __restrict v1X, const float* __restrict v1Y,
              long long w, const float* __restrict uX, const float* __restrict uY, const Amortissement ax,
              const double* __restrict av, const double* __restrict re, double kx, double ky, int n) {
  for (int b = 0; b < n; b++) {
    const float dx = DifferenceCentree<1>(SommeParties{v1X, v1Y} + b, w);
    const float dy = DifferenceCentree<1>(SommeParties{uX, uY} + (b + 1), 1);
    tX[b] = Amortie(tX[b], ax, kx * dx);
    tY[b] = Amortie(tY[b], {av[b], re[b]}, ky * dy);
  }
}

}  // namespace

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


// Profile factors of the columns, formed at every half step: the damping of the
// indices 2b (pair) and 2b+1 (impair), b = 0 .. W-1.
namespace {
enum { PairAvant, PairReciproque, ImpairAvant, ImpairReciproque };
inline const double* Profil(const CalculCoin& c, int k) { return c.coef + static_cast<long long>(k) * c.e.etat->p.W; }

void Profils(CalculCoin& c) {
  const VueEtat& etat = *c.e.etat;
  const int w = etat.p.W;
  double* p = c.coef;
  for (int b = 0; b < w; b++) {
    const Amortissement pair = AmortissementPML(c.e, 2 * b), impair = AmortissementPML(c.e, 2 * b + 1);
    p[PairAvant * w + b] = pair.avant;
    p[PairReciproque * w + b] = pair.reciproque;
    p[ImpairAvant * w + b] = impair.avant;
    p[ImpairReciproque * w + b] = impair.reciproque;
  }
}
}  // namespace

void PreparationCoinVitesses(CalculCoin& c) {
  const VueEtat& etat = *c.e.etat;
  const double q = CoefficientCellule(etat.m.TableLegerete, c.e.carte[0], etat.p.DeltaTsurH);
  c.qx = c.sx * q;
  c.qy = c.sy * q;
  c.choixMPML = ChoixMateriauMPML(c.e.carte[0], false);
  Profils(c);
}

// Row a of the velocities (a < W), then the per-step factors of the rows.
void LigneCoinVitesses(const CalculCoin& c, int a) {
  const VueEtat& etat = *c.e.etat;
  float *Vx_X = c.t[0], *Vx_Y = c.t[1], *Vy_X = c.t[2], *Vy_Y = c.t[3];
  const float *Txx_X = c.t[4], *Txx_Y = c.t[5], *Tyy_X = c.t[6], *Tyy_Y = c.t[7], *Txy_X = c.t[8],
              *Txy_Y = c.t[9];
  const int w = etat.p.W, w1 = etat.p.W + 1; // Vx rows are W+1 long, Vy and Txy rows W, Txx and Tyy W+1
  if (a < w) {
    // Vx on x-face row a, cell row b; column 0 reads the X edge layer's shear
    // stress on the node line that separates it from the corner.
    const float *t1X = Txx_X + (a + 1) * w1, *t1Y = Txx_Y + (a + 1) * w1;
    const float *sX = Txy_X + a * w, *sY = Txy_Y + a * w;
    LigneVx(Vx_X + a * w1, Vx_Y + a * w1, t1X, t1Y, w1, sX, sY, c.e.plus[a], AmortissementPML(c.e, 2 * a + 1),
            Profil(c, PairAvant), Profil(c, PairReciproque), c.qx, c.qy, w);
    // Vy on cell column a, y-face row b; row 0 reads the Y edge layer.
    const Amortissement ax = AmortissementPML(c.e, 2 * a);
    const float* bordJ = c.e.moins;
    if (a == 0) {
      LigneVy<false>(Vy_X, Vy_Y, sX, sY, bordJ, bordJ, Tyy_X, Tyy_Y, ax, Profil(c, ImpairAvant),
                     Profil(c, ImpairReciproque), c.qx, c.qy, w);
    } else {
      LigneVy<true>(Vy_X + a * w, Vy_Y + a * w, sX, sY, sX - w, sY - w, Tyy_X + a * w1, Tyy_Y + a * w1, ax,
                    Profil(c, ImpairAvant), Profil(c, ImpairReciproque), c.qx, c.qy, w);
    }
  }

  if (etat.p.TypeAbsorption != 2) return;
  const double f = etat.m.TableQModel[c.e.carte[0]];
  if (a < w) {
    FacteurLigne(Vx_X + a * w1, w1, f);
    FacteurLigne(Vx_Y + a * w1, w1, f);
  }
  FacteurLigne(Vy_X + a * w, w, f);
  FacteurLigne(Vy_Y + a * w, w, f);
}

void PreparationCoinContraintes(CalculCoin& c) {
  const VueEtat& etat = *c.e.etat;
  const unsigned char m = c.e.carte[0];
  const double dtsh = etat.p.DeltaTsurH, sx = c.sx, sy = c.sy;
  // Each coefficient formed as at the node: s DeltaTsurH C.
  c.k[0] = sx * dtsh * c.e.cii[m];
  c.k[1] = sy * dtsh * c.e.cij[m];
  c.k[2] = sx * dtsh * c.e.cij[m];
  c.k[3] = sy * dtsh * c.e.cjj[m];
  c.k33x = sx * dtsh * c.e.cijij[m];
  c.k33y = sy * dtsh * c.e.cijij[m];
  c.choixMPML = ChoixMateriauMPML(m, false);
  Profils(c);
}

// Row a of the stresses (a < W; row W of Txx and Tyy stays 0), then the
// per-step factors of the rows.
void LigneCoinContraintes(const CalculCoin& c, int a) {
  const VueEtat& etat = *c.e.etat;
  const float *Vx_X = c.t[0], *Vx_Y = c.t[1], *Vy_X = c.t[2], *Vy_Y = c.t[3];
  float *Txx_X = c.t[4], *Txx_Y = c.t[5], *Tyy_X = c.t[6], *Tyy_Y = c.t[7], *Txy_X = c.t[8], *Txy_Y = c.t[9];
  const int w = etat.p.W, w1 = etat.p.W + 1;
  if (a < w) {
    // Normal stresses of cells [a][b], a, b < W (row and column W stay 0).
    // Row 0 reads the Y edge layer's Vx, column 0 the X edge layer's Vy, on
    // the face lines that separate them from the corner.
    const Amortissement ax = AmortissementPML(c.e, 2 * a);
    const float *uX = Vx_X + a * w1, *uY = Vx_Y + a * w1;
    const float *vX = Vy_X + a * w, *vY = Vy_Y + a * w;
    const float* bordJ = c.e.moins;
    const float* bordI = c.e.plus;
    if (a == 0) {
      LigneNormales<false>(Txx_X, Txx_Y, Tyy_X, Tyy_Y, uX, uY, bordJ, bordJ, vX, vY, bordI[a], ax,
                           Profil(c, PairAvant), Profil(c, PairReciproque), c.k, w);
    } else {
      LigneNormales<true>(Txx_X + a * w1, Txx_Y + a * w1, Tyy_X + a * w1, Tyy_Y + a * w1, uX, uY, uX - w1,
                          uY - w1, vX, vY, bordI[a], ax, Profil(c, PairAvant), Profil(c, PairReciproque), c.k, w);
    }
    // Shear stress on the nodes [a][b], all inside the square.
    LigneTxy(Txy_X + a * w, Txy_Y + a * w, vX + w, vY + w, w, uX, uY, AmortissementPML(c.e, 2 * a + 1),
             Profil(c, ImpairAvant), Profil(c, ImpairReciproque), c.k33x, c.k33y, w);
  }

  if (etat.p.TypeAbsorption != 2) return;
  const double f = etat.m.TableQModel[c.e.carte[0]];
  FacteurLigne(Txx_X + a * w1, w1, f);
  FacteurLigne(Txx_Y + a * w1, w1, f);
  FacteurLigne(Tyy_X + a * w1, w1, f);
  FacteurLigne(Tyy_Y + a * w1, w1, f);
  if (a < w) {
    FacteurLigne(Txy_X + a * w, w, f);
    FacteurLigne(Txy_Y + a * w, w, f);
  }
}
