// Edge layers: one half step of the split-field scheme, written once in the
// edge-local frame (pml.h) and serving the four sides through their name.
//
// Inside the layer each field F = F_I + F_J obeys the interior equations split
// by derivative direction (Berenger 1994; Collino and Tsogka 2001):
//
//   dVi_I/dt + d Vi_I = L dTii/dI        dVi_J/dt = L dTij/dJ
//   dVj_I/dt + d Vj_I = L dTij/dI        dVj_J/dt = L dTjj/dJ
//   dTii_I/dt + d Tii_I = Cii dVi/dI     dTii_J/dt = Cij dVj/dJ
//   dTjj_I/dt + d Tjj_I = Cij dVi/dI     dTjj_J/dt = Cjj dVj/dJ
//   dTij_I/dt + d Tij_I = C33 dVj/dI     dTij_J/dt = C33 dVi/dJ
//
// with L the reciprocal density.  The damped parts are advanced by
// P <- ((1 - dt d) P + D) / (1 + dt d), centred in time.  The materials are the
// grid's boundary cells carried through the layer (its carte), so means
// are taken along J only.  Neighbour values reach the layer through the
// buffers: row -1 from BlocI (the grid), the end columns from CoinJp/CoinJm
// (the corner squares) or from the mirrored ghosts of the neighbouring edge
// codes, with the same code sets as the grid's own edges.
//
// Precision: sums of split parts and their differences in float, coefficients,
// damping factors and updates in double, rounded once on store.
//
// The coefficients of each column are formed into the layer's storage (the
// materials do not change along a column): once per run (couches.cpp); then
// each row, with its two end columns and its per-step factors, is a task of
// its own: the rows are independent of one another and of the other layers,
// and are swept by plain loops along the edge.
#include <cmath>

#include "common/common.h"
#include "common/regles_bord.h"
#include "input/input.h"
#include "pml/pml.h"
#include "pml/pml_internal.h"
#include "solver/noeud.h"

namespace {

// H times the derivative across the layer at row r, the second-order
// difference: the sum of the parts of row r (i, j) against the row before
// (avI, avJ), which at row 0 is the grid's value on the interface line
// (avI alone).
template <bool Parties>
inline float DifferenceI(const float* __restrict i, const float* __restrict j, const float* __restrict avI,
                         const float* __restrict avJ, long long k) {
  return (i[k] + j[k]) - (Parties ? avI[k] + avJ[k] : avI[k]);
}

// Tangential velocity of row r, columns 1 .. N-1, the shear stress of row r-1
// read from (avI, avJ).
template <bool Parties>
void LigneVj(float* __restrict vjI, float* __restrict vjJ, const float* __restrict tijI,
             const float* __restrict tijJ, const float* __restrict avI, const float* __restrict avJ,
             const float* __restrict tjjI, const float* __restrict tjjJ, const double* __restrict sq,
             const double* __restrict q, const Amortissement a, int N) {
  for (int k = 1; k < N; k++) {
    const float dI = DifferenceI<Parties>(tijI, tijJ, avI, avJ, k);
    const float dJ = DifferenceCentree<1>(SommeParties{tjjI, tjjJ} + k, 1);
    vjI[k] = Amortie(vjI[k], a, sq[k] * dI);
    vjJ[k] = Incremente(vjJ[k], q[k], dJ);
  }
}

// Normal stresses of row r, the normal velocity of row r-1 read likewise.
template <bool Parties>
void LigneTii(float* __restrict tiiI, float* __restrict tiiJ, float* __restrict tjjI, float* __restrict tjjJ,
              const float* __restrict viI, const float* __restrict viJ, const float* __restrict avI,
              const float* __restrict avJ,
              const float* __restrict vjI, const float* __restrict vjJ,
              const double* __restrict kii, const double* __restrict kij, const double* __restrict lij,
              const double* __restrict ljj, const Amortissement a, int N) {
  for (int k = 0; k < N; k++) {
    // The parts summed in the loop itself: through the shared helpers GCC 12
    // leaves this loop, the layer's widest, scalar.
    const float dI = (viI[k] + viJ[k]) - (Parties ? avI[k] + avJ[k] : avI[k]);
    const float dJ = (vjI[k + 1] + vjJ[k + 1]) - (vjI[k] + vjJ[k]);
    tiiI[k] = Amortie(tiiI[k], a, kii[k] * dI);
    tiiJ[k] = Incremente(tiiJ[k], lij[k], dJ);
    tjjI[k] = Amortie(tjjI[k], a, kij[k] * dI);
    tjjJ[k] = Incremente(tjjJ[k], ljj[k], dJ);
  }
}

// Normal velocity of row r, from the normal stresses of rows r (t - N) and
// r+1 (t) and the shear stress of row r.
void LigneVi(float* __restrict viI, float* __restrict viJ, const float* __restrict tI, const float* __restrict tJ,
             const float* __restrict sI, const float* __restrict sJ, const double* __restrict sq,
             const double* __restrict q, const Amortissement a, int N) {
  for (int k = 0; k < N; k++) {
    const float dI = DifferenceCentree<1>(SommeParties{tI, tJ} + k, N);
    const float dJ = DifferenceCentree<1>(SommeParties{sI, sJ} + (k + 1), 1);
    viI[k] = Amortie(viI[k], a, sq[k] * dI);
    viJ[k] = Incremente(viJ[k], q[k], dJ);
  }
}

// Shear stress of row r, columns 1 .. N-1, from the tangential velocities of
// rows r (u - n1) and r+1 (u) and the normal velocity of row r.
void LigneTij(float* __restrict tI, float* __restrict tJ, const float* __restrict uI, const float* __restrict uJ,
              long long n1, const float* __restrict vI, const float* __restrict vJ, const double* __restrict sm,
              const double* __restrict m, const Amortissement a, int N) {
  for (int k = 1; k < N; k++) {
    const float dI = DifferenceCentree<1>(SommeParties{uI, uJ} + k, n1);
    const float dJ = DifferenceCentree<1>(SommeParties{vI, vJ} + k, 1);
    tI[k] = Amortie(tI[k], a, sm[k] * dI);
    tJ[k] = Incremente(tJ[k], m[k], dJ);
  }
}

inline void FacteurLigne(float* __restrict p, const double* __restrict q, int debut, int fin) {
  for (int k = debut; k < fin; k++) Facteur(p[k], q[k]);
}

}  // namespace

bool CadreBord(CalculBord& b, const char* nom) {
  const VueEtat& etat = *b.e.etat;
  if (nom == nullptr || nom[0] == '\0' || nom[1] == '\0' || nom[2] != '\0') return false;
  if (nom[1] != 'p' && nom[1] != 'm') return false;
  if (nom[0] == 'X') {
    b.codeMoins = etat.p.ConditionBordYm;
    b.codePlus = etat.p.ConditionBordYp;
  } else if (nom[0] == 'Y') {
    b.codeMoins = etat.p.ConditionBordXm;
    b.codePlus = etat.p.ConditionBordXp;
  } else {
    return false;
  }
  b.s = nom[1] == 'p' ? 1.0 : -1.0;
  return true;
}

// The coefficient storage of an edge (Colonne, pml_internal.h) keeps the
// columns of both half steps, so that each half step keeps its own.
namespace {

// Per-step factors (TypeAbsorption 2): the column's cell for the cell-centred
// fields (fi), the geometric mean of the two cells between columns k-1 and k
// for the fields between them (fj), the end cells for columns 0 and N.
void FacteursColonnes(const CalculBord& b) {
  const VueEtat& etat = *b.e.etat;
  if (etat.p.TypeAbsorption != 2) return;
  const int N = b.N;
  const unsigned char* c = b.e.carte;
  double *fi = Colonne(b, FI), *fj = Colonne(b, FJ);
  for (int k = 0; k < N; k++) fi[k] = etat.m.TableQModel[c[k]];
  for (int k = 1; k < N; k++) fj[k] = FacteurFace(etat.m.TableQModel, c[k - 1], c[k]);
  fj[0] = etat.m.TableQModel[c[0]];
  fj[N] = etat.m.TableQModel[c[N - 1]];
}
}  // namespace

void PreparationBordVitesses(CalculBord& b) {
  const VueEtat& etat = *b.e.etat;
  const int N = b.N;
  const unsigned char* c = b.e.carte;
  const double dtsh = etat.p.DeltaTsurH, s = b.s;
  // Column coefficients: L DeltaTsurH of a normal-velocity face (qi, s qi),
  // of a tangential-velocity face between columns k-1 and k (qj, s qj).
  double *qi = Colonne(b, QI), *sqi = Colonne(b, SQI), *qj = Colonne(b, QJ), *sqj = Colonne(b, SQJ);
  for (int k = 0; k < N; k++) {
    qi[k] = CoefficientCellule(etat.m.TableLegerete, c[k], dtsh);
    sqi[k] = s * qi[k];
  }
  for (int k = 1; k < N; k++) {
    qj[k] = CoefficientFace(etat.m.TableLegerete, c[k - 1], c[k], dtsh);
    sqj[k] = s * qj[k];
  }
  FacteursColonnes(b);
}

// Row r of the velocities: the normal velocity (r < W), the tangential
// velocity with its two end columns, then the per-step factors (row W of the
// tangential velocity is never updated, but takes its factor).
void LigneBordVitesses(const CalculBord& b, int r) {
  const VueEtat& etat = *b.e.etat;
  float *Vi_I = b.t[0], *Vi_J = b.t[1], *Vj_I = b.t[2], *Vj_J = b.t[3];
  const float *Tii_I = b.t[4], *Tii_J = b.t[5], *Tjj_I = b.t[6], *Tjj_J = b.t[7], *Tij_I = b.t[8],
              *Tij_J = b.t[9];
  const int N = b.N;
  const long long n1 = N + 1; // row length of Vj and Tij; Vi, Tii, Tjj rows are N long
  const double s = b.s;
  const unsigned char* c = b.e.carte;
  if (r < etat.p.W) {
    // Normal velocity, on the faces between stress rows r and r+1.
    {
      const float *t1I = Tii_I + (r + 1) * N, *t1J = Tii_J + (r + 1) * N;
      LigneVi(Vi_I + r * N, Vi_J + r * N, t1I, t1J, Tij_I + r * n1, Tij_J + r * n1, Colonne(b, SQI), Colonne(b, QI),
              AmortissementPML(b.e, 2 * r + 1), N);
    }
    // Tangential velocity between columns k-1 and k; row 0 reads the grid's
    // shear stress on the interface line in place of row -1.
    const Amortissement a = AmortissementPML(b.e, 2 * r);
    float* vjI = Vj_I + r * n1;
    float* vjJ = Vj_J + r * n1;
    const float *sI = Tij_I + r * n1, *sJ = Tij_J + r * n1;
    const float *tI = Tjj_I + r * N, *tJ = Tjj_J + r * N;
    const float* blocI = b.e.ligne;
    if (r == 0) {
      LigneVj<false>(vjI, vjJ, sI, sJ, blocI, blocI, tI, tJ, Colonne(b, SQJ), Colonne(b, QJ), a, N);
    } else {
      LigneVj<true>(vjI, vjJ, sI, sJ, sI - n1, sJ - n1, tI, tJ, Colonne(b, SQJ), Colonne(b, QJ), a, N);
    }
    auto tjj = [&](long long k) { return Tjj_I[r * N + k] + Tjj_J[r * N + k]; };
    auto tij = [&](long long k) { return Tij_I[r * n1 + k] + Tij_J[r * n1 + k]; };
    // Shear stress on node row r-1 of column k; row -1 is the grid's interface line.
    auto tijAvant = [&](long long k) { return r == 0 ? blocI[k] : Tij_I[(r - 1) * n1 + k] + Tij_J[(r - 1) * n1 + k]; };
    // End column N: the corner square's normal stress beyond it, or the mirror
    // of the last one under a free or antisymmetric neighbour.
    const int codePlus = b.codePlus;
    if (codePlus == 0 || MiroirVitesse(codePlus)) {
      const double q = etat.m.TableLegerete[c[N - 1]] * etat.p.DeltaTsurH;
      const float dI = tij(N) - tijAvant(N);
      const float dJ = codePlus == 0 ? b.e.plus[r] - tjj(N - 1) : -2.0f * tjj(N - 1);
      Vj_I[r * n1 + N] = Amortie(Vj_I[r * n1 + N], a, s * q * dI);
      Vj_J[r * n1 + N] = Incremente(Vj_J[r * n1 + N], q, dJ);
    }
    // End column 0, likewise.
    const int codeMoins = b.codeMoins;
    if (codeMoins == 0 || MiroirVitesse(codeMoins)) {
      const double q = etat.m.TableLegerete[c[0]] * etat.p.DeltaTsurH;
      const float dI = tij(0) - tijAvant(0);
      const float dJ = codeMoins == 0 ? tjj(0) - b.e.moins[r] : 2.0f * tjj(0);
      Vj_I[r * n1] = Amortie(Vj_I[r * n1], a, s * q * dI);
      Vj_J[r * n1] = Incremente(Vj_J[r * n1], q, dJ);
    }
  }

  if (etat.p.TypeAbsorption != 2) return;
  const double *fi = Colonne(b, FI), *fj = Colonne(b, FJ);
  if (r < etat.p.W) {
    FacteurLigne(Vi_I + r * N, fi, 0, N);
    FacteurLigne(Vi_J + r * N, fi, 0, N);
  }
  FacteurLigne(Vj_I + r * n1, fj, 0, N + 1);
  FacteurLigne(Vj_J + r * n1, fj, 0, N + 1);
}

void PreparationBordContraintes(CalculBord& b) {
  const VueEtat& etat = *b.e.etat;
  const int N = b.N;
  const unsigned char* c = b.e.carte;
  const double dtsh = etat.p.DeltaTsurH, s = b.s;
  // Column coefficients, each formed as at the node: s DeltaTsurH C and
  // DeltaTsurH C for the normal stresses, the two-cell mean of Cijij for the
  // shear stress between columns k-1 and k.
  double *kii = Colonne(b, KII), *kij = Colonne(b, KIJ), *lij = Colonne(b, LIJ), *ljj = Colonne(b, LJJ);
  double *mu = Colonne(b, MU), *smu = Colonne(b, SMU);
  for (int k = 0; k < N; k++) {
    const unsigned char m = c[k];
    kii[k] = s * dtsh * b.e.cii[m];
    kij[k] = s * dtsh * b.e.cij[m];
    lij[k] = dtsh * b.e.cij[m];
    ljj[k] = dtsh * b.e.cjj[m];
  }
  for (int k = 1; k < N; k++) {
    mu[k] = CoefficientCisaillementBord(b.e.cijij, c[k - 1], c[k], dtsh);
    smu[k] = s * mu[k];
  }
  FacteursColonnes(b);
}

// Row r of the stresses: the normal stresses of cell row r (r < W; row W
// closes the layer and stays 0), the shear stress with its two end columns,
// then the per-step factors.
void LigneBordContraintes(const CalculBord& b, int r) {
  const VueEtat& etat = *b.e.etat;
  const float *Vi_I = b.t[0], *Vi_J = b.t[1], *Vj_I = b.t[2], *Vj_J = b.t[3];
  float *Tii_I = b.t[4], *Tii_J = b.t[5], *Tjj_I = b.t[6], *Tjj_J = b.t[7], *Tij_I = b.t[8], *Tij_J = b.t[9];
  const int N = b.N;
  const long long n1 = N + 1;
  const double s = b.s;
  const unsigned char* c = b.e.carte;
  if (r < etat.p.W) {
    {
      const Amortissement a = AmortissementPML(b.e, 2 * r);
      float *aI = Tii_I + r * N, *aJ = Tii_J + r * N, *bI = Tjj_I + r * N, *bJ = Tjj_J + r * N;
      const float *vI = Vi_I + r * N, *vJ = Vi_J + r * N;
      const float *uI = Vj_I + r * n1, *uJ = Vj_J + r * n1;
      const float* blocI = b.e.ligne;
      if (r == 0) {
        LigneTii<false>(aI, aJ, bI, bJ, vI, vJ, blocI, blocI, uI, uJ, Colonne(b, KII), Colonne(b, KIJ),
                        Colonne(b, LIJ), Colonne(b, LJJ), a, N);
      } else {
        LigneTii<true>(aI, aJ, bI, bJ, vI, vJ, vI - N, vJ - N, uI, uJ, Colonne(b, KII), Colonne(b, KIJ),
                       Colonne(b, LIJ), Colonne(b, LJJ), a, N);
      }
    }
    // Shear stress on the node lines between columns k-1 and k.
    const Amortissement a = AmortissementPML(b.e, 2 * r + 1);
    const float *u1I = Vj_I + (r + 1) * n1, *u1J = Vj_J + (r + 1) * n1;
    LigneTij(Tij_I + r * n1, Tij_J + r * n1, u1I, u1J, n1, Vi_I + r * N, Vi_J + r * N, Colonne(b, SMU),
             Colonne(b, MU), a, N);
    auto vi = [&](long long k) { return Vi_I[r * N + k] + Vi_J[r * N + k]; };
    auto vj = [&](long long rr, long long k) { return Vj_I[rr * n1 + k] + Vj_J[rr * n1 + k]; };
    // End column 0: the corner square's normal velocity beyond it, or the
    // mirror of the first one under a rigid or antisymmetric neighbour.
    const int codeMoins = b.codeMoins;
    if (codeMoins == 0 || MiroirContrainte(codeMoins)) {
      const double g = b.e.cijij[c[0]];
      const float dI = vj(r + 1, 0) - vj(r, 0);
      const float dJ = codeMoins == 0 ? vi(0) - b.e.moins[r] : 2.0f * vi(0);
      Tij_I[r * n1] = Amortie(Tij_I[r * n1], a, s * etat.p.DeltaTsurH * g * dI);
      Tij_J[r * n1] = Incremente(Tij_J[r * n1], etat.p.DeltaTsurH * g, dJ);
    }
    // End column N, likewise.
    const int codePlus = b.codePlus;
    if (codePlus == 0 || MiroirContrainte(codePlus)) {
      const double g = b.e.cijij[c[N - 1]];
      const float dI = vj(r + 1, N) - vj(r, N);
      const float dJ = codePlus == 0 ? b.e.plus[r] - vi(N - 1) : -2.0f * vi(N - 1);
      Tij_I[r * n1 + N] = Amortie(Tij_I[r * n1 + N], a, s * etat.p.DeltaTsurH * g * dI);
      Tij_J[r * n1 + N] = Incremente(Tij_J[r * n1 + N], etat.p.DeltaTsurH * g, dJ);
    }
  }

  if (etat.p.TypeAbsorption != 2) return;
  const double *fi = Colonne(b, FI), *fj = Colonne(b, FJ);
  FacteurLigne(Tii_I + r * N, fi, 0, N);
  FacteurLigne(Tii_J + r * N, fi, 0, N);
  FacteurLigne(Tjj_I + r * N, fi, 0, N);
  FacteurLigne(Tjj_J + r * N, fi, 0, N);
  if (r < etat.p.W) {
    FacteurLigne(Tij_I + r * n1, fj, 0, N + 1);
    FacteurLigne(Tij_J + r * n1, fj, 0, N + 1);
  }
}
