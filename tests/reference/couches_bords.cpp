// Reference copy, kept literally, of the scalar per-node kernel that the fast
// kernel replaced; the tests compare the two bit for bit.  Original notes:
//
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
// grid's boundary cells carried through the layer (Carte_Tampon), so means
// are taken along J only.  Neighbour values reach the layer through the
// buffers: row -1 from BlocI (the grid), the end columns from CoinJp/CoinJm
// (the corner squares) or from the mirrored ghosts of the neighbouring edge
// codes, with the same code sets as the grid's own edges.
//
// Precision: sums of split parts and their differences in float, coefficients,
// damping factors and updates in double, rounded once on store.
#include <cmath>
#include "input/input.h"
#include "pml/pml.h"
#include "pml/pml_internal.h"
#include "reference/couches_partagees.h"
#include "common/regles_bord.h"
#include "reference/reference.h"

namespace reference {


namespace {

// What the side's name selects: the sign across the layer and the codes of
// the sides at the J- (column 0) and J+ (column N) ends.
struct Cote {
  bool valide;
  double s;
  int codeMoins, codePlus;
};

Cote CoteDeNom(const char* nom) {
  Cote c{false, 1.0, 1, 1};
  if (nom == nullptr || nom[0] == '\0' || nom[1] == '\0' || nom[2] != '\0') return c;
  if (nom[1] != 'p' && nom[1] != 'm') return c;
  if (nom[0] == 'X') {
    c.codeMoins = parametres.ConditionBordYm;
    c.codePlus = parametres.ConditionBordYp;
  } else if (nom[0] == 'Y') {
    c.codeMoins = parametres.ConditionBordXm;
    c.codePlus = parametres.ConditionBordXp;
  } else {
    return c;
  }
  c.valide = true;
  c.s = nom[1] == 'p' ? 1.0 : -1.0;
  return c;
}


inline void MiseAJourSimple(float& p, double increment) { p = static_cast<float>(p + increment); }

inline bool MiroirVitesse(int code) { return code == 2 || code == 4; }   // ghost normal stress
inline bool MiroirContrainte(int code) { return code == 3 || code == 4; } // ghost normal velocity

inline void Facteur(float& p, double q) { p = static_cast<float>(p * q); }

}  // namespace

void CalculPMLBordVitesses(float* Vi_I, float* Vi_J, float* Vj_I, float* Vj_J, float* Tii_I,
                           float* Tii_J, float* Tjj_I, float* Tjj_J, float* Tij_I, float* Tij_J,
                           int N, const char* nom) {
  const Cote cote = CoteDeNom(nom);
  if (!cote.valide) return;
  const double s = cote.s;
  const long long n1 = N + 1; // row length of Vj and Tij; Vi, Tii, Tjj rows are N long
  const unsigned char* c = Carte_Tampon;
  auto tii = [&](long long r, long long k) { return Tii_I[r * N + k] + Tii_J[r * N + k]; };
  auto tjj = [&](long long r, long long k) { return Tjj_I[r * N + k] + Tjj_J[r * N + k]; };
  auto tij = [&](long long r, long long k) { return Tij_I[r * n1 + k] + Tij_J[r * n1 + k]; };
  // Shear stress on node row r-1 of column k; row -1 is the grid's interface line.
  auto tijAvant = [&](long long r, long long k) {
    return r == 0 ? Tij_BufferBordBlocI[k] : tij(r - 1, k);
  };

  // Normal velocity, on the faces between stress rows r and r+1.
  for (int r = 0; r < parametres.W; r++) {
    const Amortissement a = AmortissementPML(2 * r + 1);
    for (int k = 0; k < N; k++) {
      const double q = milieu.TableLegerete[c[k]] * parametres.DeltaTsurH;
      const float dI = tii(r + 1, k) - tii(r, k);
      const float dJ = tij(r, k + 1) - tij(r, k);
      MiseAJourAmortie(Vi_I[r * N + k], a, s * q * dI);
      MiseAJourSimple(Vi_J[r * N + k], q * dJ);
    }
  }
  // Tangential velocity between columns k-1 and k; row 0 reads the grid's
  // shear stress on the interface line in place of row -1.
  for (int r = 0; r < parametres.W; r++) {
    const Amortissement a = AmortissementPML(2 * r);
    for (int k = 1; k < N; k++) {
      const double q = 2.0 / (1.0 / milieu.TableLegerete[c[k - 1]] + 1.0 / milieu.TableLegerete[c[k]]) * parametres.DeltaTsurH;
      const float dI = tij(r, k) - tijAvant(r, k);
      const float dJ = tjj(r, k) - tjj(r, k - 1);
      MiseAJourAmortie(Vj_I[r * n1 + k], a, s * q * dI);
      MiseAJourSimple(Vj_J[r * n1 + k], q * dJ);
    }
  }
  // End column N: the corner square's normal stress beyond it, or the mirror
  // of the last one under a free or antisymmetric neighbour.
  const int codePlus = cote.codePlus;
  if (codePlus == 0 || MiroirVitesse(codePlus)) {
    const double q = milieu.TableLegerete[c[N - 1]] * parametres.DeltaTsurH;
    for (int r = 0; r < parametres.W; r++) {
      const Amortissement a = AmortissementPML(2 * r);
      const float dI = tij(r, N) - tijAvant(r, N);
      const float dJ = codePlus == 0 ? Tjj_BufferBordCoinJp[r] - tjj(r, N - 1) : -2.0f * tjj(r, N - 1);
      MiseAJourAmortie(Vj_I[r * n1 + N], a, s * q * dI);
      MiseAJourSimple(Vj_J[r * n1 + N], q * dJ);
    }
  }
  // End column 0, likewise.
  const int codeMoins = cote.codeMoins;
  if (codeMoins == 0 || MiroirVitesse(codeMoins)) {
    const double q = milieu.TableLegerete[c[0]] * parametres.DeltaTsurH;
    for (int r = 0; r < parametres.W; r++) {
      const Amortissement a = AmortissementPML(2 * r);
      const float dI = tij(r, 0) - tijAvant(r, 0);
      const float dJ = codeMoins == 0 ? tjj(r, 0) - Tjj_BufferBordCoinJm[r] : 2.0f * tjj(r, 0);
      MiseAJourAmortie(Vj_I[r * n1], a, s * q * dI);
      MiseAJourSimple(Vj_J[r * n1], q * dJ);
    }
  }

  if (parametres.TypeAbsorption != 2) return;
  for (int r = 0; r < parametres.W; r++) {
    for (int k = 0; k < N; k++) {
      const double q = milieu.TableQModel[c[k]];
      Facteur(Vi_I[r * N + k], q);
      Facteur(Vi_J[r * N + k], q);
    }
  }
  for (int r = 0; r <= parametres.W; r++) {
    for (int k = 1; k < N; k++) {
      const double q = std::sqrt(milieu.TableQModel[c[k - 1]] * milieu.TableQModel[c[k]]);
      Facteur(Vj_I[r * n1 + k], q);
      Facteur(Vj_J[r * n1 + k], q);
    }
    Facteur(Vj_I[r * n1], milieu.TableQModel[c[0]]);
    Facteur(Vj_J[r * n1], milieu.TableQModel[c[0]]);
    Facteur(Vj_I[r * n1 + N], milieu.TableQModel[c[N - 1]]);
    Facteur(Vj_J[r * n1 + N], milieu.TableQModel[c[N - 1]]);
  }
}

void CalculPMLBordContraintes(float* Vi_I, float* Vi_J, float* Vj_I, float* Vj_J, float* Tii_I,
                              float* Tii_J, float* Tjj_I, float* Tjj_J, float* Tij_I,
                              float* Tij_J, int N, const char* nom) {
  const Cote cote = CoteDeNom(nom);
  if (!cote.valide) return;
  const double s = cote.s;
  const long long n1 = N + 1;
  const unsigned char* c = Carte_Tampon;
  auto vi = [&](long long r, long long k) { return Vi_I[r * N + k] + Vi_J[r * N + k]; };
  auto vj = [&](long long r, long long k) { return Vj_I[r * n1 + k] + Vj_J[r * n1 + k]; };
  // Normal velocity on face row r-1; row -1 is the grid's boundary face line.
  auto viAvant = [&](long long r, long long k) { return r == 0 ? Vi_BufferBordBlocI[k] : vi(r - 1, k); };

  // Normal stresses of cell rows 0..W-1 (row W closes the layer and stays 0).
  for (int r = 0; r < parametres.W; r++) {
    const Amortissement a = AmortissementPML(2 * r);
    for (int k = 0; k < N; k++) {
      const unsigned char m = c[k];
      const float dI = vi(r, k) - viAvant(r, k);
      const float dJ = vj(r, k + 1) - vj(r, k);
      MiseAJourAmortie(Tii_I[r * N + k], a, s * parametres.DeltaTsurH * TableCii[m] * dI);
      MiseAJourSimple(Tii_J[r * N + k], parametres.DeltaTsurH * TableCij[m] * dJ);
      MiseAJourAmortie(Tjj_I[r * N + k], a, s * parametres.DeltaTsurH * TableCij[m] * dI);
      MiseAJourSimple(Tjj_J[r * N + k], parametres.DeltaTsurH * TableCjj[m] * dJ);
    }
  }
  // Shear stress on the node lines between columns k-1 and k.
  for (int r = 0; r < parametres.W; r++) {
    const Amortissement a = AmortissementPML(2 * r + 1);
    for (int k = 1; k < N; k++) {
      const double mu = MoyenneHarmonique2(TableCijij[c[k - 1]], TableCijij[c[k]]);
      const float dI = vj(r + 1, k) - vj(r, k);
      const float dJ = vi(r, k) - vi(r, k - 1);
      MiseAJourAmortie(Tij_I[r * n1 + k], a, s * parametres.DeltaTsurH * mu * dI);
      MiseAJourSimple(Tij_J[r * n1 + k], parametres.DeltaTsurH * mu * dJ);
    }
  }
  // End column 0: the corner square's normal velocity beyond it, or the
  // mirror of the first one under a rigid or antisymmetric neighbour.
  const int codeMoins = cote.codeMoins;
  if (codeMoins == 0 || MiroirContrainte(codeMoins)) {
    const double mu = TableCijij[c[0]];
    for (int r = 0; r < parametres.W; r++) {
      const Amortissement a = AmortissementPML(2 * r + 1);
      const float dI = vj(r + 1, 0) - vj(r, 0);
      const float dJ = codeMoins == 0 ? vi(r, 0) - Vi_BufferBordCoinJm[r] : 2.0f * vi(r, 0);
      MiseAJourAmortie(Tij_I[r * n1], a, s * parametres.DeltaTsurH * mu * dI);
      MiseAJourSimple(Tij_J[r * n1], parametres.DeltaTsurH * mu * dJ);
    }
  }
  // End column N, likewise.
  const int codePlus = cote.codePlus;
  if (codePlus == 0 || MiroirContrainte(codePlus)) {
    const double mu = TableCijij[c[N - 1]];
    for (int r = 0; r < parametres.W; r++) {
      const Amortissement a = AmortissementPML(2 * r + 1);
      const float dI = vj(r + 1, N) - vj(r, N);
      const float dJ = codePlus == 0 ? Vi_BufferBordCoinJp[r] - vi(r, N - 1) : -2.0f * vi(r, N - 1);
      MiseAJourAmortie(Tij_I[r * n1 + N], a, s * parametres.DeltaTsurH * mu * dI);
      MiseAJourSimple(Tij_J[r * n1 + N], parametres.DeltaTsurH * mu * dJ);
    }
  }

  if (parametres.TypeAbsorption != 2) return;
  for (int r = 0; r <= parametres.W; r++) {
    for (int k = 0; k < N; k++) {
      const double q = milieu.TableQModel[c[k]];
      Facteur(Tii_I[r * N + k], q);
      Facteur(Tii_J[r * N + k], q);
      Facteur(Tjj_I[r * N + k], q);
      Facteur(Tjj_J[r * N + k], q);
    }
  }
  for (int r = 0; r < parametres.W; r++) {
    for (int k = 1; k < N; k++) {
      const double q = std::sqrt(milieu.TableQModel[c[k - 1]] * milieu.TableQModel[c[k]]);
      Facteur(Tij_I[r * n1 + k], q);
      Facteur(Tij_J[r * n1 + k], q);
    }
    Facteur(Tij_I[r * n1], milieu.TableQModel[c[0]]);
    Facteur(Tij_J[r * n1], milieu.TableQModel[c[0]]);
    Facteur(Tij_I[r * n1 + N], milieu.TableQModel[c[N - 1]]);
    Facteur(Tij_J[r * n1 + N], milieu.TableQModel[c[N - 1]]);
  }
}

}  // namespace reference
