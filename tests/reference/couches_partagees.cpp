// The layers' former per-call interface (couches_partagees.h), built on the
// kernels of pml_internal.h.
#include "reference/couches_partagees.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "grid/grid.h"
#include "input/input.h"
#include "pml/pml_internal.h"

float*& Vx_Xp_X = TableauCouche(IdCouche::Xp, 0);
float*& Vx_Xp_Y = TableauCouche(IdCouche::Xp, 1);
float*& Vy_Xp_X = TableauCouche(IdCouche::Xp, 2);
float*& Vy_Xp_Y = TableauCouche(IdCouche::Xp, 3);
float*& Txx_Xp_X = TableauCouche(IdCouche::Xp, 4);
float*& Txx_Xp_Y = TableauCouche(IdCouche::Xp, 5);
float*& Tyy_Xp_X = TableauCouche(IdCouche::Xp, 6);
float*& Tyy_Xp_Y = TableauCouche(IdCouche::Xp, 7);
float*& Txy_Xp_X = TableauCouche(IdCouche::Xp, 8);
float*& Txy_Xp_Y = TableauCouche(IdCouche::Xp, 9);
float*& Vx_Xm_X = TableauCouche(IdCouche::Xm, 0);
float*& Vx_Xm_Y = TableauCouche(IdCouche::Xm, 1);
float*& Vy_Xm_X = TableauCouche(IdCouche::Xm, 2);
float*& Vy_Xm_Y = TableauCouche(IdCouche::Xm, 3);
float*& Txx_Xm_X = TableauCouche(IdCouche::Xm, 4);
float*& Txx_Xm_Y = TableauCouche(IdCouche::Xm, 5);
float*& Tyy_Xm_X = TableauCouche(IdCouche::Xm, 6);
float*& Tyy_Xm_Y = TableauCouche(IdCouche::Xm, 7);
float*& Txy_Xm_X = TableauCouche(IdCouche::Xm, 8);
float*& Txy_Xm_Y = TableauCouche(IdCouche::Xm, 9);
float*& Vy_Yp_X = TableauCouche(IdCouche::Yp, 0);
float*& Vy_Yp_Y = TableauCouche(IdCouche::Yp, 1);
float*& Vx_Yp_X = TableauCouche(IdCouche::Yp, 2);
float*& Vx_Yp_Y = TableauCouche(IdCouche::Yp, 3);
float*& Tyy_Yp_X = TableauCouche(IdCouche::Yp, 4);
float*& Tyy_Yp_Y = TableauCouche(IdCouche::Yp, 5);
float*& Txx_Yp_X = TableauCouche(IdCouche::Yp, 6);
float*& Txx_Yp_Y = TableauCouche(IdCouche::Yp, 7);
float*& Txy_Yp_X = TableauCouche(IdCouche::Yp, 8);
float*& Txy_Yp_Y = TableauCouche(IdCouche::Yp, 9);
float*& Vy_Ym_X = TableauCouche(IdCouche::Ym, 0);
float*& Vy_Ym_Y = TableauCouche(IdCouche::Ym, 1);
float*& Vx_Ym_X = TableauCouche(IdCouche::Ym, 2);
float*& Vx_Ym_Y = TableauCouche(IdCouche::Ym, 3);
float*& Tyy_Ym_X = TableauCouche(IdCouche::Ym, 4);
float*& Tyy_Ym_Y = TableauCouche(IdCouche::Ym, 5);
float*& Txx_Ym_X = TableauCouche(IdCouche::Ym, 6);
float*& Txx_Ym_Y = TableauCouche(IdCouche::Ym, 7);
float*& Txy_Ym_X = TableauCouche(IdCouche::Ym, 8);
float*& Txy_Ym_Y = TableauCouche(IdCouche::Ym, 9);
float*& Vx_XpYp_X = TableauCouche(IdCouche::XpYp, 0);
float*& Vx_XpYp_Y = TableauCouche(IdCouche::XpYp, 1);
float*& Vy_XpYp_X = TableauCouche(IdCouche::XpYp, 2);
float*& Vy_XpYp_Y = TableauCouche(IdCouche::XpYp, 3);
float*& Txx_XpYp_X = TableauCouche(IdCouche::XpYp, 4);
float*& Txx_XpYp_Y = TableauCouche(IdCouche::XpYp, 5);
float*& Tyy_XpYp_X = TableauCouche(IdCouche::XpYp, 6);
float*& Tyy_XpYp_Y = TableauCouche(IdCouche::XpYp, 7);
float*& Txy_XpYp_X = TableauCouche(IdCouche::XpYp, 8);
float*& Txy_XpYp_Y = TableauCouche(IdCouche::XpYp, 9);
float*& Vx_XpYm_X = TableauCouche(IdCouche::XpYm, 0);
float*& Vx_XpYm_Y = TableauCouche(IdCouche::XpYm, 1);
float*& Vy_XpYm_X = TableauCouche(IdCouche::XpYm, 2);
float*& Vy_XpYm_Y = TableauCouche(IdCouche::XpYm, 3);
float*& Txx_XpYm_X = TableauCouche(IdCouche::XpYm, 4);
float*& Txx_XpYm_Y = TableauCouche(IdCouche::XpYm, 5);
float*& Tyy_XpYm_X = TableauCouche(IdCouche::XpYm, 6);
float*& Tyy_XpYm_Y = TableauCouche(IdCouche::XpYm, 7);
float*& Txy_XpYm_X = TableauCouche(IdCouche::XpYm, 8);
float*& Txy_XpYm_Y = TableauCouche(IdCouche::XpYm, 9);
float*& Vx_XmYp_X = TableauCouche(IdCouche::XmYp, 0);
float*& Vx_XmYp_Y = TableauCouche(IdCouche::XmYp, 1);
float*& Vy_XmYp_X = TableauCouche(IdCouche::XmYp, 2);
float*& Vy_XmYp_Y = TableauCouche(IdCouche::XmYp, 3);
float*& Txx_XmYp_X = TableauCouche(IdCouche::XmYp, 4);
float*& Txx_XmYp_Y = TableauCouche(IdCouche::XmYp, 5);
float*& Tyy_XmYp_X = TableauCouche(IdCouche::XmYp, 6);
float*& Tyy_XmYp_Y = TableauCouche(IdCouche::XmYp, 7);
float*& Txy_XmYp_X = TableauCouche(IdCouche::XmYp, 8);
float*& Txy_XmYp_Y = TableauCouche(IdCouche::XmYp, 9);
float*& Vx_XmYm_X = TableauCouche(IdCouche::XmYm, 0);
float*& Vx_XmYm_Y = TableauCouche(IdCouche::XmYm, 1);
float*& Vy_XmYm_X = TableauCouche(IdCouche::XmYm, 2);
float*& Vy_XmYm_Y = TableauCouche(IdCouche::XmYm, 3);
float*& Txx_XmYm_X = TableauCouche(IdCouche::XmYm, 4);
float*& Txx_XmYm_Y = TableauCouche(IdCouche::XmYm, 5);
float*& Tyy_XmYm_X = TableauCouche(IdCouche::XmYm, 6);
float*& Tyy_XmYm_Y = TableauCouche(IdCouche::XmYm, 7);
float*& Txy_XmYm_X = TableauCouche(IdCouche::XmYm, 8);
float*& Txy_XmYm_Y = TableauCouche(IdCouche::XmYm, 9);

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

void LiberationTamponsPartages() {
  std::free(Carte_Tampon);
  std::free(BufferBord01);
  std::free(BufferBord02);
  std::free(BufferBord03);
  Carte_Tampon = nullptr;
  BufferBord01 = BufferBord02 = BufferBord03 = nullptr;
  Vi_BufferBordBlocI = Tij_BufferBordBlocI = nullptr;
  Vi_BufferBordCoinJp = Tjj_BufferBordCoinJp = Vj_BufferCoinBordI = Tij_BufferCoinBordI = nullptr;
  Vi_BufferBordCoinJm = Tjj_BufferBordCoinJm = Vi_BufferCoinBordJ = Tij_BufferCoinBordJ = nullptr;
  TableCii = TableCjj = TableCij = TableCijij = nullptr;
}

void AllocationTamponsPartages() {
  LiberationTamponsPartages();
  const std::size_t nmax = static_cast<std::size_t>(std::max(std::max(grille.X, grille.Y), 0)) + 1;
  const std::size_t w1 = static_cast<std::size_t>(std::max(parametres.W, 0)) + 1;
  Carte_Tampon = static_cast<unsigned char*>(std::calloc(nmax, 1));
  BufferBord01 = static_cast<float*>(std::calloc(nmax, sizeof(float)));
  BufferBord02 = static_cast<float*>(std::calloc(w1, sizeof(float)));
  BufferBord03 = static_cast<float*>(std::calloc(w1, sizeof(float)));
  AdressageBuffer();
}

void ReMiseAZeroTampons() {
  const int nmax = std::max(grille.X, grille.Y);
  for (int k = 0; k <= nmax; k++) Carte_Tampon[k] = 0;
  for (int k = 0; k <= nmax; k++) BufferBord01[k] = 0.0f;
  for (int r = 0; r <= parametres.W; r++) BufferBord02[r] = 0.0f;
  for (int r = 0; r <= parametres.W; r++) BufferBord03[r] = 0.0f;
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

namespace {

// One layer at a time: its arrays and inputs, its coefficients in storage
// made for the call, then its rows 0 .. W, of about longueur nodes each,
// shared among the threads.
template <class Calcul>
void CalculSeul(Calcul& c, float* const (&t)[10], const EntreesCouche& e, void (*preparation)(Calcul&),
                void (*ligne)(const Calcul&, int), bool coin, int longueur) {
  for (int k = 0; k < 10; k++) c.t[k] = t[k];
  c.e = e;
  std::vector<double> coef(CoefficientsCouche(coin, longueur));
  c.coef = coef.data();
  preparation(c);
  const int w = parametres.W;
#pragma omp parallel for schedule(static) if (static_cast<long long>(w) * longueur >= SeuilParallele)
  for (int r = 0; r <= w; r++) ligne(c, r);
}

}  // namespace

namespace {

template <void (*Preparation)(CalculBord&), void (*Ligne)(const CalculBord&, int)>
void CalculBordPartage(float* const (&t)[10], int N, const char* nom, const EntreesCouche& e) {
  CalculBord b{};
  if (!CadreBord(b, nom)) return;
  b.N = N;
  CalculSeul(b, t, e, Preparation, Ligne, false, N);
}

}  // namespace

void CalculPMLBordVitesses(float* Vi_I, float* Vi_J, float* Vj_I, float* Vj_J, float* Tii_I,
                           float* Tii_J, float* Tjj_I, float* Tjj_J, float* Tij_I, float* Tij_J,
                           int N, const char* nom) {
  CalculBordPartage<PreparationBordVitesses, LigneBordVitesses>(
      {Vi_I, Vi_J, Vj_I, Vj_J, Tii_I, Tii_J, Tjj_I, Tjj_J, Tij_I, Tij_J}, N, nom,
      {Carte_Tampon, Tij_BufferBordBlocI, Tjj_BufferBordCoinJp, Tjj_BufferBordCoinJm, nullptr, nullptr, nullptr,
       nullptr});
}

void CalculPMLBordContraintes(float* Vi_I, float* Vi_J, float* Vj_I, float* Vj_J, float* Tii_I,
                              float* Tii_J, float* Tjj_I, float* Tjj_J, float* Tij_I,
                              float* Tij_J, int N, const char* nom) {
  CalculBordPartage<PreparationBordContraintes, LigneBordContraintes>(
      {Vi_I, Vi_J, Vj_I, Vj_J, Tii_I, Tii_J, Tjj_I, Tjj_J, Tij_I, Tij_J}, N, nom,
      {Carte_Tampon, Vi_BufferBordBlocI, Vi_BufferBordCoinJp, Vi_BufferBordCoinJm, TableCii, TableCjj, TableCij,
       TableCijij});
}

namespace {

template <void (*Preparation)(CalculCoin&), void (*Ligne)(const CalculCoin&, int)>
void CalculCoinPartage(float* const (&t)[10], const char* nom, const EntreesCouche& e) {
  CalculCoin c{};
  if (SignesCoin(nom, &c.sx, &c.sy)) CalculSeul(c, t, e, Preparation, Ligne, true, parametres.W);
}

}  // namespace

void CalculPMLCoinVitesses(float* Vx_X, float* Vx_Y, float* Vy_X, float* Vy_Y, float* Txx_X,
                           float* Txx_Y, float* Tyy_X, float* Tyy_Y, float* Txy_X, float* Txy_Y,
                           const char* nom) {
  CalculCoinPartage<PreparationCoinVitesses, LigneCoinVitesses>(
      {Vx_X, Vx_Y, Vy_X, Vy_Y, Txx_X, Txx_Y, Tyy_X, Tyy_Y, Txy_X, Txy_Y}, nom,
      {Carte_Tampon, nullptr, Tij_BufferCoinBordI, Tij_BufferCoinBordJ, nullptr, nullptr, nullptr, nullptr});
}

void CalculPMLCoinContraintes(float* Vx_X, float* Vx_Y, float* Vy_X, float* Vy_Y, float* Txx_X,
                              float* Txx_Y, float* Tyy_X, float* Tyy_Y, float* Txy_X,
                              float* Txy_Y, const char* nom) {
  CalculCoinPartage<PreparationCoinContraintes, LigneCoinContraintes>(
      {Vx_X, Vx_Y, Vy_X, Vy_Y, Txx_X, Txx_Y, Tyy_X, Tyy_Y, Txy_X, Txy_Y}, nom,
      {Carte_Tampon, nullptr, Vj_BufferCoinBordI, Vi_BufferCoinBordJ, TableCii, TableCjj, TableCij, TableCijij});
}


void MiseAJourContraintesTamponBordPML(const char* nom) {
  RemplissageContraintesBord(nom, Carte_Tampon, Tij_BufferBordBlocI, Tjj_BufferBordCoinJp, Tjj_BufferBordCoinJm);
}

// The stiffness aliases are set for a known name only.
static void AliasRaideurs(const char* nom) {
  EntreesCouche e{};
  RaideursCouche(nom, e);
  TableCii = e.cii;
  TableCjj = e.cjj;
  TableCij = e.cij;
  TableCijij = e.cijij;
}

void MiseAJourVitessesTamponBordPML(const char* nom) {
  if (RemplissageVitessesBord(nom, Carte_Tampon, Vi_BufferBordBlocI, Vi_BufferBordCoinJp, Vi_BufferBordCoinJm))
    AliasRaideurs(nom);
}

void MiseAJourContraintesTamponCoinPML(const char* nom) {
  RemplissageContraintesCoin(nom, Carte_Tampon, Tij_BufferCoinBordI, Tij_BufferCoinBordJ);
}

void MiseAJourVitessesTamponCoinPML(const char* nom) {
  if (RemplissageVitessesCoin(nom, Carte_Tampon, Vj_BufferCoinBordI, Vi_BufferCoinBordJ)) AliasRaideurs(nom);
}
