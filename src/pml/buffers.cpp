// Refills of the interface buffers before each layer update.
//
// A layer never reads the grid or another layer directly: just before its
// update, one of these routines copies the neighbour values it needs into the
// shared buffers (pml.h).  Values taken from a layer are physical values, the
// sum of the two split parts, formed in single precision.  Entries that a
// refill does not write keep the zeros of ReMiseAZeroTampons.
#include <cstring>

#include "grid/grid.h"
#include "input/input.h"
#include "pml/pml.h"
#include "pml/pml_internal.h"

namespace {

enum class Bord { Xp, Xm, Yp, Ym, Aucun };
enum class Coin { XpYp, XpYm, XmYp, XmYm, Aucun };

// An edge is named by its three bytes: letter, 'p' or 'm', NUL.
Bord BordDeNom(const char* nom) {
  if (nom == nullptr || nom[0] == '\0' || nom[1] == '\0' || nom[2] != '\0') return Bord::Aucun;
  if (nom[0] == 'X' && nom[1] == 'p') return Bord::Xp;
  if (nom[0] == 'X' && nom[1] == 'm') return Bord::Xm;
  if (nom[0] == 'Y' && nom[1] == 'p') return Bord::Yp;
  if (nom[0] == 'Y' && nom[1] == 'm') return Bord::Ym;
  return Bord::Aucun;
}

Coin CoinDeNom(const char* nom) {
  if (nom == nullptr) return Coin::Aucun;
  if (std::strcmp(nom, "XpYp") == 0) return Coin::XpYp;
  if (std::strcmp(nom, "XpYm") == 0) return Coin::XpYm;
  if (std::strcmp(nom, "XmYp") == 0) return Coin::XmYp;
  if (std::strcmp(nom, "XmYm") == 0) return Coin::XmYm;
  return Coin::Aucun;
}

inline float Somme(const float* a, const float* b, long long k) { return a[k] + b[k]; }

// Materials of an edge layer: the grid's boundary cell of every column.
void RemplissageCarteBord(Bord bord, unsigned char* carte) {
  switch (bord) {
    case Bord::Xp:
      for (int k = 0; k < Y; k++) carte[k] = Carte[(X - 1) * Y + k];
      break;
    case Bord::Xm:
      for (int k = 0; k < Y; k++) carte[k] = Carte[k];
      break;
    case Bord::Yp:
      for (int k = 0; k < X; k++) carte[k] = Carte[k * Y + Y - 1];
      break;
    case Bord::Ym:
      for (int k = 0; k < X; k++) carte[k] = Carte[k * Y];
      break;
    case Bord::Aucun:
      break;
  }
}

// Material of a corner square: the grid's corner cell.
void RemplissageCarteCoin(Coin coin, unsigned char* carte) {
  switch (coin) {
    case Coin::XpYp: carte[0] = Carte[X * Y - 1]; break;
    case Coin::XpYm: carte[0] = Carte[(X - 1) * Y]; break;
    case Coin::XmYp: carte[0] = Carte[Y - 1]; break;
    case Coin::XmYm: carte[0] = Carte[0]; break;
    case Coin::Aucun: break;
  }
}

// Column 0 of a corner field with rows of length lg, rows 0..nb-1 (the corner
// values along an X edge's end), into tampon.
void CopieColonneCoin(float* tampon, const float* px, const float* py, int lg, int nb) {
  if (px == nullptr || py == nullptr) return;
  for (int r = 0; r < nb; r++) tampon[r] = Somme(px, py, static_cast<long long>(r) * lg);
}

// Row 0 of a corner field, elements 0..nb-1 (the corner values along a Y edge's end).
void CopieLigneCoin(float* tampon, const float* px, const float* py, int nb) {
  if (px == nullptr || py == nullptr) return;
  for (int r = 0; r < nb; r++) tampon[r] = Somme(px, py, r);
}

// Column k of an edge-layer field with rows of length lg, rows 0..nb-1.
void CopieColonneBord(float* tampon, const float* p1, const float* p2, int lg, int k, int nb) {
  if (p1 == nullptr || p2 == nullptr) return;
  for (int r = 0; r < nb; r++) tampon[r] = Somme(p1, p2, static_cast<long long>(r) * lg + k);
}

}  // namespace

bool RemplissageContraintesBord(const char* nom, unsigned char* carte, float* ligne,
                                float* plus, float* moins) {
  const Bord bord = BordDeNom(nom);
  if (bord == Bord::Aucun) return false;
  if (carte != nullptr) RemplissageCarteBord(bord, carte);
  const int lgCoin = W + 1; // row length of a corner's Tyy and Txx
  switch (bord) {
    case Bord::Xp:
      for (int k = 0; k <= Y; k++) ligne[k] = Txy[X * (Y + 1) + k];
      if (ConditionBordYp == 0) CopieColonneCoin(plus, Tyy_XpYp_X, Tyy_XpYp_Y, lgCoin, W + 1);
      if (ConditionBordYm == 0) CopieColonneCoin(moins, Tyy_XpYm_X, Tyy_XpYm_Y, lgCoin, W + 1);
      break;
    case Bord::Xm:
      for (int k = 0; k <= Y; k++) ligne[k] = Txy[k];
      if (ConditionBordYp == 0) CopieColonneCoin(plus, Tyy_XmYp_X, Tyy_XmYp_Y, lgCoin, W + 1);
      if (ConditionBordYm == 0) CopieColonneCoin(moins, Tyy_XmYm_X, Tyy_XmYm_Y, lgCoin, W + 1);
      break;
    case Bord::Yp:
      for (int k = 0; k <= X; k++) ligne[k] = Txy[k * (Y + 1) + Y];
      if (ConditionBordXp == 0) CopieLigneCoin(plus, Txx_XpYp_X, Txx_XpYp_Y, W + 1);
      if (ConditionBordXm == 0) CopieLigneCoin(moins, Txx_XmYp_X, Txx_XmYp_Y, W + 1);
      break;
    case Bord::Ym:
      for (int k = 0; k <= X; k++) ligne[k] = Txy[k * (Y + 1)];
      if (ConditionBordXp == 0) CopieLigneCoin(plus, Txx_XpYm_X, Txx_XpYm_Y, W + 1);
      if (ConditionBordXm == 0) CopieLigneCoin(moins, Txx_XmYm_X, Txx_XmYm_Y, W + 1);
      break;
    case Bord::Aucun:
      break;
  }
  return true;
}

bool RemplissageVitessesBord(const char* nom, unsigned char* carte, float* ligne,
                             float* plus, float* moins) {
  const Bord bord = BordDeNom(nom);
  if (bord == Bord::Aucun) return false;
  if (carte != nullptr) RemplissageCarteBord(bord, carte);
  const int lgVx = W + 1; // row length of a corner's Vx; a corner's Vy rows are W long
  switch (bord) {
    case Bord::Xp:
      for (int k = 0; k < Y; k++) ligne[k] = Vx[X * Y + k];
      if (ConditionBordYp == 0) CopieColonneCoin(plus, Vx_XpYp_X, Vx_XpYp_Y, lgVx, W);
      if (ConditionBordYm == 0) CopieColonneCoin(moins, Vx_XpYm_X, Vx_XpYm_Y, lgVx, W);
      break;
    case Bord::Xm:
      for (int k = 0; k < Y; k++) ligne[k] = Vx[k];
      if (ConditionBordYp == 0) CopieColonneCoin(plus, Vx_XmYp_X, Vx_XmYp_Y, lgVx, W);
      if (ConditionBordYm == 0) CopieColonneCoin(moins, Vx_XmYm_X, Vx_XmYm_Y, lgVx, W);
      break;
    case Bord::Yp:
      for (int k = 0; k < X; k++) ligne[k] = Vy[k * (Y + 1) + Y];
      if (ConditionBordXp == 0) CopieLigneCoin(plus, Vy_XpYp_X, Vy_XpYp_Y, W);
      if (ConditionBordXm == 0) CopieLigneCoin(moins, Vy_XmYp_X, Vy_XmYp_Y, W);
      break;
    case Bord::Ym:
      for (int k = 0; k < X; k++) ligne[k] = Vy[k * (Y + 1)];
      if (ConditionBordXp == 0) CopieLigneCoin(plus, Vy_XpYm_X, Vy_XpYm_Y, W);
      if (ConditionBordXm == 0) CopieLigneCoin(moins, Vy_XmYm_X, Vy_XmYm_Y, W);
      break;
    case Bord::Aucun:
      break;
  }
  return true;
}

// The corner's inner sides are the node lines (shear stress) and the face
// lines (tangential velocity) where the two adjoining edge layers end.
bool RemplissageContraintesCoin(const char* nom, unsigned char* carte, float* bordI,
                                float* bordJ) {
  const Coin coin = CoinDeNom(nom);
  if (coin == Coin::Aucun) return false;
  RemplissageCarteCoin(coin, carte);
  const int lgX = Y + 1, lgY = X + 1; // row lengths of the X and Y edges' Txy
  switch (coin) {
    case Coin::XpYp:
      CopieColonneBord(bordI, Txy_Xp_X, Txy_Xp_Y, lgX, Y, W);
      CopieColonneBord(bordJ, Txy_Yp_Y, Txy_Yp_X, lgY, X, W);
      break;
    case Coin::XpYm:
      CopieColonneBord(bordI, Txy_Xp_X, Txy_Xp_Y, lgX, 0, W);
      CopieColonneBord(bordJ, Txy_Ym_Y, Txy_Ym_X, lgY, X, W);
      break;
    case Coin::XmYp:
      CopieColonneBord(bordI, Txy_Xm_X, Txy_Xm_Y, lgX, Y, W);
      CopieColonneBord(bordJ, Txy_Yp_Y, Txy_Yp_X, lgY, 0, W);
      break;
    case Coin::XmYm:
      CopieColonneBord(bordI, Txy_Xm_X, Txy_Xm_Y, lgX, 0, W);
      CopieColonneBord(bordJ, Txy_Ym_Y, Txy_Ym_X, lgY, 0, W);
      break;
    case Coin::Aucun:
      break;
  }
  return true;
}

bool RemplissageVitessesCoin(const char* nom, unsigned char* carte, float* bordI,
                             float* bordJ) {
  const Coin coin = CoinDeNom(nom);
  if (coin == Coin::Aucun) return false;
  RemplissageCarteCoin(coin, carte);
  const int lgX = Y + 1, lgY = X + 1; // row lengths of the X edges' Vy and the Y edges' Vx
  switch (coin) {
    case Coin::XpYp:
      CopieColonneBord(bordI, Vy_Xp_X, Vy_Xp_Y, lgX, Y, W + 1);
      CopieColonneBord(bordJ, Vx_Yp_Y, Vx_Yp_X, lgY, X, W + 1);
      break;
    case Coin::XpYm:
      CopieColonneBord(bordI, Vy_Xp_X, Vy_Xp_Y, lgX, 0, W + 1);
      CopieColonneBord(bordJ, Vx_Ym_Y, Vx_Ym_X, lgY, X, W + 1);
      break;
    case Coin::XmYp:
      CopieColonneBord(bordI, Vy_Xm_X, Vy_Xm_Y, lgX, Y, W + 1);
      CopieColonneBord(bordJ, Vx_Yp_Y, Vx_Yp_X, lgY, 0, W + 1);
      break;
    case Coin::XmYm:
      CopieColonneBord(bordI, Vy_Xm_X, Vy_Xm_Y, lgX, 0, W + 1);
      CopieColonneBord(bordJ, Vx_Ym_Y, Vx_Ym_X, lgY, 0, W + 1);
      break;
    case Coin::Aucun:
      break;
  }
  return true;
}

void RaideursCouche(const char* nom, EntreesCouche& e) {
  // Cii couples Tii to the derivative across an edge layer; a corner works in
  // the grid's own axes.
  const bool bordY = BordDeNom(nom) == Bord::Yp || BordDeNom(nom) == Bord::Ym;
  e.cii = bordY ? TableC22 : TableC11;
  e.cjj = bordY ? TableC11 : TableC22;
  e.cij = TableC12;
  e.cijij = TableC33;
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
