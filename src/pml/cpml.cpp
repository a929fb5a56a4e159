// Convolutional PML with a complex frequency shift (TypePML 1), in the same
// regions, frames and rows as the split-field layer (pml.h).
//
// In the layer the derivative across it is stretched in the frequency domain,
// d/dI -> d/dI / s(I), s = kappa + d / (alpha + i omega) (J. A. Roden and
// S. D. Gedney, Microw. Opt. Technol. Lett. 27 (2000) 334-339; D. Komatitsch
// and R. Martin, Geophysics 72 (2007) SM155-SM167).  In time this is the
// derivative divided by kappa plus a memory variable psi, a recursive
// convolution advanced once per half step:
//
//   psi' = b psi + a dF/dI,   b = exp(-(d/kappa + alpha) dt),
//                             a = d (b - 1) / (kappa (d + kappa alpha)),
//   F   <- F + dt C (dF/dI / kappa + (psi + psi') / 2) + dt C' dG/dJ,
//
// the memory variable taken at the middle of the field's time step (the
// mean of its values before and after), which makes the update centred in
// time like the split layer's: with psi' alone the layer's own echo at
// normal incidence is about 9 dB higher.
//
// so that each field is held whole, with one memory variable per derivative
// across the layer: four in an edge (those of Vi, Vj, Tii and Tjj together,
// Tij), eight in a corner where both derivatives are stretched.  The
// profiles at the profile index n (half cells from the centre of the
// innermost row, as for the split layer), x = n / 2W:
//
//   d(n)     = 2 ReflexionCPML 0.0863 VmaxPML / (H W) x^2, the split
//              layer's profile (its parts decay as exp(-2 d t)) with
//              ReflexionCPML in place of CoeffPML: the theoretical echo
//              level in dB at normal incidence, 10^(-ReflexionCPML/20).  Its
//              default, 160 dB, is far below what the grid resolves: the
//              echo then comes from the discrete layer alone, and the strong
//              damping absorbs the oblique waves (the theoretical echo at
//              incidence theta is 10^(-ReflexionCPML cos(theta)/20));
//   kappa(n) = 1 + (KappaCPML - 1) x^2;
//   alpha(n) = AlphaMaxCPML() (1 - x), largest against the grid, where it
//              damps the evanescent and grazing waves the split layer lets
//              through, 0 at the outer side.
//
// Precision as in the split layer: differences of stored values in float,
// profile factors, coefficients and increments in double, each memory
// variable and field rounded once on store.  The memory variables are stored
// in the difference's units (psi H times the sign of the edge), so the split
// layer's column coefficients serve unchanged.
#include <cmath>
#include <type_traits>

#include "common/common.h"
#include "common/regles_bord.h"
#include "input/input.h"
#include "pml/pml.h"
#include "pml/pml_internal.h"
#include "solver/noeud.h"


bool AutoBordMPML(int codeMoins, int codePlus) {
  if (parametres.TypePML != 1) return false;
  return codeMoins == 2 || codeMoins == 3 || codePlus == 2 || codePlus == 3;
}

bool BordMultiAxial(int codeMoins, int codePlus) {
  return parametres.TypePML == 1 && (parametres.RatioMPML > 0.0 || AutoBordMPML(codeMoins, codePlus));
}

bool AnisotropieHorsLimite(int m) {
  const double c11 = milieu.TableC11[m], c22 = milieu.TableC22[m], c12 = milieu.TableC12[m], c33 = milieu.TableC33[m];
  if (!(c33 > 0)) return false;
  const double gauche = (c12 + c33) * (c12 + c33), droite = (c11 - c33) * (c22 - c33);
  return gauche - droite > ToleranceAnisotropie * gauche;
}

unsigned char ChoixMateriauMPML(int m, bool autoBord) {
  if (parametres.RatioMPML > 0.0 && AnisotropieHorsLimite(m)) return MPMLRatio;
  return autoBord ? MPMLAuto : MPMLAucun;
}

double FrequenceReferenceCPML(double frequenceCentrale) {
  if (frequenceCentrale > 0.0) return frequenceCentrale;
  // No emitter signal (source files, initial conditions, a photoacoustic
  // map): the frequency of ten cells per wavelength at the layer's speed,
  // about the highest a run's grid carries well.
  return parametres.VmaxPML / (10.0 * parametres.H);
}

double AlphaMaxCPML(double frequenceCentrale) {
  if (parametres.AlphaCPML >= 0.0) return parametres.AlphaCPML;
  return 3.141592653589793 * FrequenceReferenceCPML(frequenceCentrale);
}

void CalculProfilCPML(double frequenceCentrale) {
  if (profils.ProfilCPML == nullptr || parametres.W <= 0) return;
  const int w = parametres.W;
  const double alphaMax = AlphaMaxCPML(frequenceCentrale), kappaMax = parametres.KappaCPML, dt = parametres.DeltaT;
  double* p = profils.ProfilCPML;
  for (int n = 0; n <= 2 * w; n++) {
    const double x = static_cast<double>(n) / (2.0 * w);
    const double d = 2.0 * (parametres.ReflexionCPML * 0.0863 * parametres.VmaxPML / (parametres.H * w) * static_cast<double>(n) * n /
                            (4.0 * w * w));
    const double kappa = 1.0 + (kappaMax - 1.0) * x * x;
    const double alpha = alphaMax * (1.0 - x);
    const double b = std::exp(-(d / kappa + alpha) * dt);
    const double a = d > 0.0 ? d * (b - 1.0) / (kappa * (d + kappa * alpha)) : 0.0;
    const long long j = n / 2;
    const int base = n % 2 == 0 ? BPair : BImpair;
    p[(base + 0) * (w + 1LL) + j] = b;
    p[(base + 1) * (w + 1LL) + j] = a;
    p[(base + 2) * (w + 1LL) + j] = 1.0 / kappa;
    if (profils.ProfilMPML != nullptr) {
      // Along the layer: the damping ratio d, no stretch, the same shift.
      for (int jeu = 0; jeu < 2; jeu++) {
        const double dj = (jeu == MPMLAuto ? RatioAutoMPML : parametres.RatioMPML) * d;
        const double bj = std::exp(-(dj + alpha) * dt);
        const double aj = dj > 0.0 ? dj * (bj - 1.0) / (dj + alpha) : 0.0;
        const int basej = n % 2 == 0 ? BJPair : BJImpair;
        profils.ProfilMPML[((jeu * 4LL) + basej + 0) * (w + 1LL) + j] = bj;
        profils.ProfilMPML[((jeu * 4LL) + basej + 1) * (w + 1LL) + j] = aj;
      }
    }
  }
  if (profils.ProfilMPMLCoin == nullptr) return;
  // Corners: damping d(nx) + ratio d(ny) along x, d(ny) + ratio d(nx) along y.
  const auto profil = [&](int n, double* d, double* kappa, double* alpha) {
    const double x = static_cast<double>(n) / (2.0 * w);
    *d = 2.0 * (parametres.ReflexionCPML * 0.0863 * parametres.VmaxPML / (parametres.H * w) * static_cast<double>(n) * n / (4.0 * w * w));
    *kappa = 1.0 + (kappaMax - 1.0) * x * x;
    *alpha = alphaMax * (1.0 - x);
  };
  const double ratio = parametres.RatioMPML;
  for (int cas = 0; cas < 4; cas++) {
    const int px = cas / 2, py = cas % 2; // 0: even profile indices, 1: odd
    for (int a = 0; a <= w; a++)
      for (int b = 0; b <= w; b++) {
        double dx, kx, ax, dy, ky, ay;
        profil(2 * a + px, &dx, &kx, &ax);
        profil(2 * b + py, &dy, &ky, &ay);
        const double ex = dx + ratio * dy, ey = dy + ratio * dx;
        const double bx = std::exp(-(ex / kx + ax) * dt), by = std::exp(-(ey / ky + ay) * dt);
        const double fx = ex > 0.0 ? ex * (bx - 1.0) / (kx * (ex + kx * ax)) : 0.0;
        const double fy = ey > 0.0 ? ey * (by - 1.0) / (ky * (ey + ky * ay)) : 0.0;
        const double valeurs[4] = {bx, fx, by, fy};
        for (int k = 0; k < 4; k++)
          profils.ProfilMPMLCoin[((static_cast<long long>(cas) * 4 + k) * (w + 1) + a) * (w + 1) + b] = valeurs[k];
      }
  }
}

namespace {

// The profile of one row (edges) or one row of a corner, index n.
struct ProfilLigne {
  double b, a, ik;
};
inline ProfilLigne ProfilCPMLLigne(const EntreesCouche& e, int n) {
  const int base = n % 2 == 0 ? BPair : BImpair;
  const long long j = n / 2;
  const ProfilsCouches& p = *e.profils;
  const int W = e.etat->p.W;
  return {ProfilCPMLColonne(p, W, base)[j], ProfilCPMLColonne(p, W, base + 1)[j], ProfilCPMLColonne(p, W, base + 2)[j]};
}
// Its columns (corners).
inline const double* ColonneProfilCPML(const EntreesCouche& e, int k) { return ProfilCPMLColonne(*e.profils, e.etat->p.W, k); }

// The profiles along the layer of row index n (b, a; 1/kappa = 1), indexed
// by ChoixMPML: the automatic ratio, MPML Ratio, none (a = 0: the memory
// variable stays 0 and the derivative is taken alone).
struct ProfilsLong {
  ProfilLigne p[3];
};
inline ProfilsLong ProfilMPMLLigne(const EntreesCouche& e, int n) {
  const int base = n % 2 == 0 ? BJPair : BJImpair;
  const long long j = n / 2;
  const ProfilsCouches& p = *e.profils;
  const int W = e.etat->p.W;
  ProfilsLong r;
  for (int jeu = 0; jeu < 2; jeu++)
    r.p[jeu] = {ProfilMPMLColonne(p, W, jeu, base)[j], ProfilMPMLColonne(p, W, jeu, base + 1)[j], 1.0};
  r.p[MPMLAucun] = {0.0, 0.0, 1.0};
  return r;
}

// The derivative along the layer, dJ alone, or with its memory variable (the
// multi-axial layer, the profile of the column's choice) taken at the middle
// of the step.
// M: 0 none, 1 the profile pjs.p[0] in every column, 2 each column's choice.
template <int M>
inline double Long(float dJ, float* __restrict psiJ, long long k, const ProfilsLong& pjs,
                   const unsigned char* __restrict choix) {
  if (M == 0) return dJ;
  const ProfilLigne& pj = M == 1 ? pjs.p[0] : pjs.p[choix[k]];
  return EtireeLong(dJ, psiJ[k], pj.b, pj.a);
}

inline void FacteurLigne(float* __restrict p, const double* __restrict q, int debut, int fin) {
  for (int k = debut; k < fin; k++) Facteur(p[k], q[k]);
}
inline void FacteurLigne(float* __restrict p, int nb, double q) {
  for (int e = 0; e < nb; e++) Facteur(p[e], q);
}

// Edge rows: the field F of the row, its memory variable, the difference
// across the layer dI (the row before read from av) and along it dJ.

// Normal velocity of row r: dI from the normal stresses of rows r and r+1
// (t1, stride N).
template <int M>
void LigneViCPML(float* __restrict vi, float* __restrict psi, const float* __restrict t1, const float* __restrict s,
                 const double* __restrict sq, const double* __restrict q, const ProfilLigne p, int N,
                 float* __restrict psiJ, const ProfilsLong& pj, const unsigned char* __restrict choix) {
  for (int k = 0; k < N; k++) {
    const float dI = DifferenceCentree<1>(t1 + k, N);
    const float dJ = DifferenceCentree<1>(s + (k + 1), 1);
    const double e = Etiree(dI, psi[k], p.b, p.a, p.ik);
    vi[k] = IncrementeEtiree(vi[k], sq[k], e, q[k], Long<M>(dJ, psiJ, k, pj, choix));
  }
}

// Tangential velocity of row r, columns 1 .. N-1: dI from the shear stress of
// rows r-1 (av) and r.
template <int M>
void LigneVjCPML(float* __restrict vj, float* __restrict psi, const float* __restrict tij,
                 const float* __restrict av, const float* __restrict tjj, const double* __restrict sq,
                 const double* __restrict q, const ProfilLigne p, int N, float* __restrict psiJ,
                 const ProfilsLong& pj, const unsigned char* __restrict choix) {
  for (int k = 1; k < N; k++) {
    const float dI = tij[k] - av[k];
    const float dJ = DifferenceCentree<1>(tjj + k, 1);
    const double e = Etiree(dI, psi[k], p.b, p.a, p.ik);
    vj[k] = IncrementeEtiree(vj[k], sq[k], e, q[k], Long<M>(dJ, psiJ, k, pj, choix));
  }
}

// Normal stresses of row r: dI from the normal velocity of rows r-1 (av) and r.
template <int M>
void LigneTiiCPML(float* __restrict tii, float* __restrict tjj, float* __restrict psi, const float* __restrict vi,
                  const float* __restrict av, const float* __restrict vj, const double* __restrict kii,
                  const double* __restrict kij, const double* __restrict lij, const double* __restrict ljj,
                  const ProfilLigne p, int N, float* __restrict psiJ, const ProfilsLong& pj,
                  const unsigned char* __restrict choix) {
  for (int k = 0; k < N; k++) {
    const float dI = vi[k] - av[k];
    const float dJ = DifferenceCentree<1>(vj + (k + 1), 1);
    const double e = Etiree(dI, psi[k], p.b, p.a, p.ik);
    const double g = Long<M>(dJ, psiJ, k, pj, choix);
    tii[k] = IncrementeEtiree(tii[k], kii[k], e, lij[k], g);
    tjj[k] = IncrementeEtiree(tjj[k], kij[k], e, ljj[k], g);
  }
}

// Shear stress of row r, columns 1 .. N-1: dI from the tangential velocities
// of rows r and r+1 (u1, stride n1).
template <int M>
void LigneTijCPML(float* __restrict tij, float* __restrict psi, const float* __restrict u1, long long n1,
                  const float* __restrict vi, const double* __restrict smu, const double* __restrict mu,
                  const ProfilLigne p, int N, float* __restrict psiJ, const ProfilsLong& pj,
                  const unsigned char* __restrict choix) {
  for (int k = 1; k < N; k++) {
    const float dI = DifferenceCentree<1>(u1 + k, n1);
    const float dJ = DifferenceCentree<1>(vi + k, 1);
    const double e = Etiree(dI, psi[k], p.b, p.a, p.ik);
    tij[k] = IncrementeEtiree(tij[k], smu[k], e, mu[k], Long<M>(dJ, psiJ, k, pj, choix));
  }
}

// One end column: F <- F + sq (dI/kappa + psi) + q dJ.
inline void ColonneCPML(float& f, float& psi, const ProfilLigne& p, double sq, double q, float dI, float dJ,
                        float* psiJ, const ProfilsLong& pj, const unsigned char* choix) {
  const double e = Etiree(dI, psi, p.b, p.a, p.ik);
  f = IncrementeEtiree(f, sq, e, q, psiJ == nullptr ? static_cast<double>(dJ) : Long<2>(dJ, psiJ, 0, pj, choix));
}

// The mode of Long for an edge's row: 0 without memory variables along the
// layer, 1 when every column takes the same profile (moved to u.p[0], so that
// the row's loop reads one profile), 2 otherwise.
inline int Mode(const CalculBord& b, ProfilsLong& u) {
  if (b.psiJ[0] == nullptr) return 0;
  if (b.choixUnique < 0) return 2;
  u.p[0] = u.p[b.choixUnique];
  return 1;
}
template <class F> inline void Selon(int mode, const F& f) {
  if (mode == 0)
    f(std::integral_constant<int, 0>());
  else if (mode == 1)
    f(std::integral_constant<int, 1>());
  else
    f(std::integral_constant<int, 2>());
}

}  // namespace

// Row r of an edge's velocities: the normal velocity (r < W), the tangential
// velocity with its end columns (the same code rules as the split layer),
// then the per-step factors of the whole fields.
void LigneBordVitessesCPML(const CalculBord& b, int r) {
  const VueEtat& etat = *b.e.etat;
  float *Vi = b.t[0], *Vj = b.t[2];
  const float *Tii = b.t[4], *Tjj = b.t[6], *Tij = b.t[8];
  float *psiVi = b.psi[0], *psiVj = b.psi[1];
  const int N = b.N;
  const long long n1 = N + 1;
  const double s = b.s;
  const unsigned char* c = b.e.carte;
  const bool multi = b.psiJ[0] != nullptr;
  if (r < etat.p.W) {
    const ProfilLigne pi = ProfilCPMLLigne(b.e, 2 * r + 1);
    const ProfilsLong pji = multi ? ProfilMPMLLigne(b.e, 2 * r + 1) : ProfilsLong{};
    {
      ProfilsLong u = pji;
      const int mode = Mode(b, u);
      float* psiJ = multi ? b.psiJ[0] + r * N : nullptr;
      const auto ligne = [&](auto m) {
        LigneViCPML<decltype(m)::value>(Vi + r * N, psiVi + r * N, Tii + (r + 1) * N, Tij + r * n1,
                                        Colonne(b, SQI), Colonne(b, QI), pi, N, psiJ, u, b.choixCellule);
      };
      Selon(mode, ligne);
    }
    const ProfilLigne p = ProfilCPMLLigne(b.e, 2 * r);
    const ProfilsLong pj = multi ? ProfilMPMLLigne(b.e, 2 * r) : ProfilsLong{};
    const float* av = r == 0 ? b.e.ligne : Tij + (r - 1) * n1;
    float* vj = Vj + r * n1;
    float* psi = psiVj + r * n1;
    float* psiJ = multi ? b.psiJ[1] + r * n1 : nullptr;
    const float* tij = Tij + r * n1;
    const float* tjj = Tjj + r * N;
    {
      ProfilsLong u = pj;
      const int mode = Mode(b, u);
      const auto ligne = [&](auto m) {
        LigneVjCPML<decltype(m)::value>(vj, psi, tij, av, tjj, Colonne(b, SQJ), Colonne(b, QJ), p, N, psiJ, u,
                                        b.choixNoeud);
      };
      Selon(mode, ligne);
    }
    const int codePlus = b.codePlus;
    if (codePlus == 0 || MiroirVitesse(codePlus)) {
      const double q = CoefficientCellule(etat.m.TableLegerete, c[N - 1], etat.p.DeltaTsurH);
      const float dI = tij[N] - av[N];
      const float dJ = codePlus == 0 ? b.e.plus[r] - tjj[N - 1] : -2.0f * tjj[N - 1];
      ColonneCPML(vj[N], psi[N], p, s * q, q, dI, dJ, multi ? psiJ + N : nullptr, pj, multi ? b.choixNoeud + N : nullptr);
    }
    const int codeMoins = b.codeMoins;
    if (codeMoins == 0 || MiroirVitesse(codeMoins)) {
      const double q = CoefficientCellule(etat.m.TableLegerete, c[0], etat.p.DeltaTsurH);
      const float dI = tij[0] - av[0];
      const float dJ = codeMoins == 0 ? tjj[0] - b.e.moins[r] : 2.0f * tjj[0];
      ColonneCPML(vj[0], psi[0], p, s * q, q, dI, dJ, psiJ, pj, b.choixNoeud);
    }
  }
  if (etat.p.TypeAbsorption != 2) return;
  const double *fi = Colonne(b, FI), *fj = Colonne(b, FJ);
  if (r < etat.p.W) FacteurLigne(Vi + r * N, fi, 0, N);
  FacteurLigne(Vj + r * n1, fj, 0, N + 1);
}

// Row r of an edge's stresses: the normal stresses of cell row r (r < W), the
// shear stress with its end columns, then the per-step factors.
void LigneBordContraintesCPML(const CalculBord& b, int r) {
  const VueEtat& etat = *b.e.etat;
  const float *Vi = b.t[0], *Vj = b.t[2];
  float *Tii = b.t[4], *Tjj = b.t[6], *Tij = b.t[8];
  float *psiT = b.psi[2], *psiTij = b.psi[3];
  const int N = b.N;
  const long long n1 = N + 1;
  const double s = b.s;
  const unsigned char* c = b.e.carte;
  const bool multi = b.psiJ[0] != nullptr;
  if (r < etat.p.W) {
    const float* av = r == 0 ? b.e.ligne : Vi + (r - 1) * N;
    const ProfilLigne pt = ProfilCPMLLigne(b.e, 2 * r);
    const ProfilsLong pjt = multi ? ProfilMPMLLigne(b.e, 2 * r) : ProfilsLong{};
    {
      ProfilsLong u = pjt;
      const int mode = Mode(b, u);
      float* psiJ = multi ? b.psiJ[2] + r * N : nullptr;
      const auto ligne = [&](auto m) {
        LigneTiiCPML<decltype(m)::value>(Tii + r * N, Tjj + r * N, psiT + r * N, Vi + r * N, av, Vj + r * n1,
                                         Colonne(b, KII), Colonne(b, KIJ), Colonne(b, LIJ), Colonne(b, LJJ), pt, N,
                                         psiJ, u, b.choixCellule);
      };
      Selon(mode, ligne);
    }
    const ProfilLigne p = ProfilCPMLLigne(b.e, 2 * r + 1);
    const ProfilsLong pj = multi ? ProfilMPMLLigne(b.e, 2 * r + 1) : ProfilsLong{};
    float* tij = Tij + r * n1;
    float* psi = psiTij + r * n1;
    float* psiJ = multi ? b.psiJ[3] + r * n1 : nullptr;
    const float *u0 = Vj + r * n1, *u1 = u0 + n1, *vi = Vi + r * N;
    {
      ProfilsLong u = pj;
      const int mode = Mode(b, u);
      const auto ligne = [&](auto m) {
        LigneTijCPML<decltype(m)::value>(tij, psi, u1, n1, vi, Colonne(b, SMU), Colonne(b, MU), p, N, psiJ, u,
                                         b.choixNoeud);
      };
      Selon(mode, ligne);
    }
    const int codeMoins = b.codeMoins;
    if (codeMoins == 0 || MiroirContrainte(codeMoins)) {
      const double g = b.e.cijij[c[0]];
      const float dI = u1[0] - u0[0];
      const float dJ = codeMoins == 0 ? vi[0] - b.e.moins[r] : 2.0f * vi[0];
      ColonneCPML(tij[0], psi[0], p, s * etat.p.DeltaTsurH * g, etat.p.DeltaTsurH * g, dI, dJ, psiJ, pj, b.choixNoeud);
    }
    const int codePlus = b.codePlus;
    if (codePlus == 0 || MiroirContrainte(codePlus)) {
      const double g = b.e.cijij[c[N - 1]];
      const float dI = u1[N] - u0[N];
      const float dJ = codePlus == 0 ? b.e.plus[r] - vi[N - 1] : -2.0f * vi[N - 1];
      ColonneCPML(tij[N], psi[N], p, s * etat.p.DeltaTsurH * g, etat.p.DeltaTsurH * g, dI, dJ, multi ? psiJ + N : nullptr, pj,
                  multi ? b.choixNoeud + N : nullptr);
    }
  }
  if (etat.p.TypeAbsorption != 2) return;
  const double *fi = Colonne(b, FI), *fj = Colonne(b, FJ);
  FacteurLigne(Tii + r * N, fi, 0, N);
  FacteurLigne(Tjj + r * N, fi, 0, N);
  if (r < etat.p.W) FacteurLigne(Tij + r * n1, fj, 0, N + 1);
}

namespace {

// Corner nodes b0 .. b1-1 of one row of field f: dx = xa[b] - xb[b],
// dy = ya[b] - yb[b - r] (r = 1: the previous column of the same row), the x memory variable with the row's profile px, the
// y one with the columns' (by, ay, iky), f += kx (dx/kappa + psi_x) +
// ky (dy/kappa + psi_y), each memory variable at the middle of the step.
// Under MPML Ratio (m not null) the memory factors of each node come from
// its row of the corner tables, m[0..3]: b and a along x, b and a along y.
void NoeudsCoinCPML(float* __restrict f, float* __restrict mx, float* __restrict my, const float* __restrict xa,
                    const float* __restrict xb, const float* __restrict ya, const float* __restrict yb,
                    const ProfilLigne px, const double* __restrict by, const double* __restrict ay,
                    const double* __restrict iky, double kx, double ky, int r, int b0, int b1,
                    const double* const* m = nullptr) {
  if (m != nullptr) {
    for (int b = b0; b < b1; b++) {
      const float dx = xa[b] - xb[b];
      const float dy = ya[b] - yb[b - r];
      const double ex = Etiree(dx, mx[b], m[0][b], m[1][b], px.ik);
      const double ey = Etiree(dy, my[b], m[2][b], m[3][b], iky[b]);
      f[b] = IncrementeEtiree(f[b], kx, ex, ky, ey);
    }
    return;
  }
  for (int b = b0; b < b1; b++) {
    const float dx = xa[b] - xb[b];
    const float dy = ya[b] - yb[b - r];
    const double ex = Etiree(dx, mx[b], px.b, px.a, px.ik);
    const double ey = Etiree(dy, my[b], by[b], ay[b], iky[b]);
    f[b] = IncrementeEtiree(f[b], kx, ex, ky, ey);
  }
}

// The same for the two normal stresses, which share their differences and
// memory variables: txx += k0 gx + k1 gy, tyy += k2 gx + k3 gy.
void NormalesCoinCPML(float* __restrict txx, float* __restrict tyy, float* __restrict mx, float* __restrict my,
                      const float* __restrict xa, const float* __restrict xb, const float* __restrict ya,
                      const float* __restrict yb, const ProfilLigne px, const double* __restrict by,
                      const double* __restrict ay, const double* __restrict iky, double k0, double k1, double k2,
                      double k3, int r, int b0, int b1, const double* const* m = nullptr) {
  if (m != nullptr) {
    for (int b = b0; b < b1; b++) {
      const float dx = xa[b] - xb[b];
      const float dy = ya[b] - yb[b - r];
      const double gx = Etiree(dx, mx[b], m[0][b], m[1][b], px.ik);
      const double gy = Etiree(dy, my[b], m[2][b], m[3][b], iky[b]);
      txx[b] = IncrementeEtiree(txx[b], k0, gx, k1, gy);
      tyy[b] = IncrementeEtiree(tyy[b], k2, gx, k3, gy);
    }
    return;
  }
  for (int b = b0; b < b1; b++) {
    const float dx = xa[b] - xb[b];
    const float dy = ya[b] - yb[b - r];
    const double gx = Etiree(dx, mx[b], px.b, px.a, px.ik);
    const double gy = Etiree(dy, my[b], by[b], ay[b], iky[b]);
    txx[b] = IncrementeEtiree(txx[b], k0, gx, k1, gy);
    tyy[b] = IncrementeEtiree(tyy[b], k2, gx, k3, gy);
  }
}

// The rows of the corner tables for one staggering and row a, or none.
// The corner's material decides, as in an edge's columns.
struct TablesCoin {
  const double* t[4] = {};
  bool actif = false;
  TablesCoin(const CalculCoin& c, int cas, int a) {
    if (c.e.profils->ProfilMPMLCoin == nullptr || c.choixMPML != MPMLRatio) return;
    actif = true;
    for (int k = 0; k < 4; k++) t[k] = ProfilMPMLCoinLigne(*c.e.profils, c.e.etat->p.W, cas, k, a);
  }
  const double* const* p() const { return actif ? t : nullptr; }
};

}  // namespace

// Corner rows: both derivatives stretched, x by the row's profile, y by the
// columns'.  Indices and neighbours as in corners.cpp; column 0 of Vx and of
// the normal stresses reads the buffer value in place of column -1, so it is
// taken apart from the plain loop over the others.
void LigneCoinVitessesCPML(const CalculCoin& c, int a) {
  const VueEtat& etat = *c.e.etat;
  float *coinVx = c.t[0], *coinVy = c.t[2];
  const float *coinTxx = c.t[4], *coinTyy = c.t[6], *coinTxy = c.t[8];
  const int w = etat.p.W, w1 = etat.p.W + 1;
  if (a < w) {
    // Vx on x-face row a (x profile 2a+1), cell row b (y profile 2b).
    {
      const ProfilLigne px = ProfilCPMLLigne(c.e, 2 * a + 1);
      const double *by = ColonneProfilCPML(c.e, BPair), *ay = ColonneProfilCPML(c.e, APair), *iky = ColonneProfilCPML(c.e, IKPair);
      float* vx = coinVx + a * w1;
      float *mx = c.psi[0] + a * w1, *my = c.psi[1] + a * w1;
      const float* t0 = coinTxx + a * w1;
      const float* s = coinTxy + a * w;
      const float avant0 = c.e.plus[a];
      const TablesCoin m(c, CoinVx, a);
      NoeudsCoinCPML(vx, mx, my, t0 + w1, t0, s, &avant0, px, by, ay, iky, c.qx, c.qy, 0, 0, w > 0 ? 1 : 0, m.p());
      NoeudsCoinCPML(vx, mx, my, t0 + w1, t0, s, s, px, by, ay, iky, c.qx, c.qy, 1, 1, w, m.p());
    }
    // Vy on cell column a (x profile 2a), y-face row b (y profile 2b+1).
    {
      const ProfilLigne px = ProfilCPMLLigne(c.e, 2 * a);
      const double *by = ColonneProfilCPML(c.e, BImpair), *ay = ColonneProfilCPML(c.e, AImpair),
                   *iky = ColonneProfilCPML(c.e, IKImpair);
      const float* s = coinTxy + a * w;
      const float* av = a == 0 ? c.e.moins : coinTxy + (a - 1) * w;
      const float* t = coinTyy + a * w1;
      const TablesCoin m(c, CoinVy, a);
      NoeudsCoinCPML(coinVy + a * w, c.psi[2] + a * w, c.psi[3] + a * w, s, av, t + 1, t, px, by, ay, iky, c.qx, c.qy,
                     0, 0, w, m.p());
    }
  }
  if (etat.p.TypeAbsorption != 2) return;
  const double f = etat.m.TableQModel[c.e.carte[0]];
  if (a < w) FacteurLigne(coinVx + a * w1, w1, f);
  FacteurLigne(coinVy + a * w, w, f);
}

void LigneCoinContraintesCPML(const CalculCoin& c, int a) {
  const VueEtat& etat = *c.e.etat;
  const float *coinVx = c.t[0], *coinVy = c.t[2];
  float *coinTxx = c.t[4], *coinTyy = c.t[6], *coinTxy = c.t[8];
  const int w = etat.p.W, w1 = etat.p.W + 1;
  if (a < w) {
    // Normal stresses of cells [a][b] (profiles 2a, 2b).
    {
      const ProfilLigne px = ProfilCPMLLigne(c.e, 2 * a);
      const double *by = ColonneProfilCPML(c.e, BPair), *ay = ColonneProfilCPML(c.e, APair), *iky = ColonneProfilCPML(c.e, IKPair);
      float *txx = coinTxx + a * w1, *tyy = coinTyy + a * w1;
      float *mx = c.psi[4] + a * w1, *my = c.psi[5] + a * w1;
      const float* u = coinVx + a * w1;
      const float* av = a == 0 ? c.e.moins : coinVx + (a - 1) * w1;
      const float* v = coinVy + a * w;
      const float avant0 = c.e.plus[a];
      const TablesCoin m(c, CoinNormales, a);
      NormalesCoinCPML(txx, tyy, mx, my, u, av, v, &avant0, px, by, ay, iky, c.k[0], c.k[1], c.k[2], c.k[3], 0, 0,
                       w > 0 ? 1 : 0, m.p());
      NormalesCoinCPML(txx, tyy, mx, my, u, av, v, v, px, by, ay, iky, c.k[0], c.k[1], c.k[2], c.k[3], 1, 1, w,
                       m.p());
    }
    // Shear stress on the nodes [a][b] (profiles 2a+1, 2b+1).
    {
      const ProfilLigne px = ProfilCPMLLigne(c.e, 2 * a + 1);
      const double *by = ColonneProfilCPML(c.e, BImpair), *ay = ColonneProfilCPML(c.e, AImpair),
                   *iky = ColonneProfilCPML(c.e, IKImpair);
      const float* v0 = coinVy + a * w;
      const float* u = coinVx + a * w1;
      const TablesCoin m(c, CoinTxy, a);
      NoeudsCoinCPML(coinTxy + a * w, c.psi[6] + a * w, c.psi[7] + a * w, v0 + w, v0, u + 1, u, px, by, ay, iky, c.k33x,
                     c.k33y, 0, 0, w, m.p());
    }
  }
  if (etat.p.TypeAbsorption != 2) return;
  const double f = etat.m.TableQModel[c.e.carte[0]];
  FacteurLigne(coinTxx + a * w1, w1, f);
  FacteurLigne(coinTyy + a * w1, w1, f);
  if (a < w) FacteurLigne(coinTxy + a * w, w, f);
}
