// Refills of the interface buffers before each layer update.
//
// A layer never reads the grid or another layer directly: just before its
// update, one of these routines copies the neighbour values it needs into the
// layer's own buffers.  Values taken from a layer are physical values, the
// sum of the two split parts, formed in single precision.  Entries that a
// refill does not write keep the zeros of their creation.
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

// The two parts in the other order: the sum is formed y + x.
inline PartiesCouche Inverses(PartiesCouche p) { return {p.y, p.x}; }

// Materials of an edge layer: the grid's boundary cell of every column.
void RemplissageCarteBord(Bord bord, unsigned char* carte) {
  switch (bord) {
    case Bord::Xp:
      for (int k = 0; k < grille.Y; k++) carte[k] = grille.Carte[(grille.X - 1) * grille.Y + k];
      break;
    case Bord::Xm:
      for (int k = 0; k < grille.Y; k++) carte[k] = grille.Carte[k];
      break;
    case Bord::Yp:
      for (int k = 0; k < grille.X; k++) carte[k] = grille.Carte[k * grille.Y + grille.Y - 1];
      break;
    case Bord::Ym:
      for (int k = 0; k < grille.X; k++) carte[k] = grille.Carte[k * grille.Y];
      break;
    case Bord::Aucun:
      break;
  }
}

// Material of a corner square: the grid's corner cell.
void RemplissageCarteCoin(Coin coin, unsigned char* carte) {
  switch (coin) {
    case Coin::XpYp: carte[0] = grille.Carte[grille.X * grille.Y - 1]; break;
    case Coin::XpYm: carte[0] = grille.Carte[(grille.X - 1) * grille.Y]; break;
    case Coin::XmYp: carte[0] = grille.Carte[grille.Y - 1]; break;
    case Coin::XmYm: carte[0] = grille.Carte[0]; break;
    case Coin::Aucun: break;
  }
}

// Column 0 of a corner field with rows of length lg, rows 0..nb-1 (the corner
// values along an X edge's end), into tampon.
void CopieColonneCoin(float* tampon, PartiesCouche p, int lg, int nb) {
  const float *px = p.x, *py = p.y;
  if (px == nullptr || py == nullptr) return;
  for (int r = 0; r < nb; r++) tampon[r] = Somme(px, py, static_cast<long long>(r) * lg);
}

// Row 0 of a corner field, elements 0..nb-1 (the corner values along a Y edge's end).
void CopieLigneCoin(float* tampon, PartiesCouche p, int nb) {
  const float *px = p.x, *py = p.y;
  if (px == nullptr || py == nullptr) return;
  for (int r = 0; r < nb; r++) tampon[r] = Somme(px, py, r);
}

// Column k of an edge-layer field with rows of length lg, rows 0..nb-1.
void CopieColonneBord(float* tampon, PartiesCouche p, int lg, int k, int nb) {
  const float *p1 = p.x, *p2 = p.y;
  if (p1 == nullptr || p2 == nullptr) return;
  for (int r = 0; r < nb; r++) tampon[r] = Somme(p1, p2, static_cast<long long>(r) * lg + k);
}

}  // namespace

bool RemplissageContraintesBord(const char* nom, unsigned char* carte, float* ligne,
                                float* plus, float* moins) {
  const Bord bord = BordDeNom(nom);
  if (bord == Bord::Aucun) return false;
  if (carte != nullptr) RemplissageCarteBord(bord, carte);
  const int lgCoin = parametres.W + 1; // row length of a corner's Tyy and Txx
  switch (bord) {
    case Bord::Xp:
      for (int k = 0; k <= grille.Y; k++) ligne[k] = grille.Txy[grille.X * (grille.Y + 1) + k];
      if (parametres.ConditionBordYp == 0) CopieColonneCoin(plus, Parties(IdCouche::XpYp, ChampCouche::Tyy), lgCoin, parametres.W + 1);
      if (parametres.ConditionBordYm == 0) CopieColonneCoin(moins, Parties(IdCouche::XpYm, ChampCouche::Tyy), lgCoin, parametres.W + 1);
      break;
    case Bord::Xm:
      for (int k = 0; k <= grille.Y; k++) ligne[k] = grille.Txy[k];
      if (parametres.ConditionBordYp == 0) CopieColonneCoin(plus, Parties(IdCouche::XmYp, ChampCouche::Tyy), lgCoin, parametres.W + 1);
      if (parametres.ConditionBordYm == 0) CopieColonneCoin(moins, Parties(IdCouche::XmYm, ChampCouche::Tyy), lgCoin, parametres.W + 1);
      break;
    case Bord::Yp:
      for (int k = 0; k <= grille.X; k++) ligne[k] = grille.Txy[k * (grille.Y + 1) + grille.Y];
      if (parametres.ConditionBordXp == 0) CopieLigneCoin(plus, Parties(IdCouche::XpYp, ChampCouche::Txx), parametres.W + 1);
      if (parametres.ConditionBordXm == 0) CopieLigneCoin(moins, Parties(IdCouche::XmYp, ChampCouche::Txx), parametres.W + 1);
      break;
    case Bord::Ym:
      for (int k = 0; k <= grille.X; k++) ligne[k] = grille.Txy[k * (grille.Y + 1)];
      if (parametres.ConditionBordXp == 0) CopieLigneCoin(plus, Parties(IdCouche::XpYm, ChampCouche::Txx), parametres.W + 1);
      if (parametres.ConditionBordXm == 0) CopieLigneCoin(moins, Parties(IdCouche::XmYm, ChampCouche::Txx), parametres.W + 1);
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
  const int lgVx = parametres.W + 1; // row length of a corner's Vx; a corner's Vy rows are W long
  switch (bord) {
    case Bord::Xp:
      for (int k = 0; k < grille.Y; k++) ligne[k] = grille.Vx[grille.X * grille.Y + k];
      if (parametres.ConditionBordYp == 0) CopieColonneCoin(plus, Parties(IdCouche::XpYp, ChampCouche::Vx), lgVx, parametres.W);
      if (parametres.ConditionBordYm == 0) CopieColonneCoin(moins, Parties(IdCouche::XpYm, ChampCouche::Vx), lgVx, parametres.W);
      break;
    case Bord::Xm:
      for (int k = 0; k < grille.Y; k++) ligne[k] = grille.Vx[k];
      if (parametres.ConditionBordYp == 0) CopieColonneCoin(plus, Parties(IdCouche::XmYp, ChampCouche::Vx), lgVx, parametres.W);
      if (parametres.ConditionBordYm == 0) CopieColonneCoin(moins, Parties(IdCouche::XmYm, ChampCouche::Vx), lgVx, parametres.W);
      break;
    case Bord::Yp:
      for (int k = 0; k < grille.X; k++) ligne[k] = grille.Vy[k * (grille.Y + 1) + grille.Y];
      if (parametres.ConditionBordXp == 0) CopieLigneCoin(plus, Parties(IdCouche::XpYp, ChampCouche::Vy), parametres.W);
      if (parametres.ConditionBordXm == 0) CopieLigneCoin(moins, Parties(IdCouche::XmYp, ChampCouche::Vy), parametres.W);
      break;
    case Bord::Ym:
      for (int k = 0; k < grille.X; k++) ligne[k] = grille.Vy[k * (grille.Y + 1)];
      if (parametres.ConditionBordXp == 0) CopieLigneCoin(plus, Parties(IdCouche::XpYm, ChampCouche::Vy), parametres.W);
      if (parametres.ConditionBordXm == 0) CopieLigneCoin(moins, Parties(IdCouche::XmYm, ChampCouche::Vy), parametres.W);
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
  const int lgX = grille.Y + 1, lgY = grille.X + 1; // row lengths of the X and Y edges' Txy
  switch (coin) {
    case Coin::XpYp:
      CopieColonneBord(bordI, Parties(IdCouche::Xp, ChampCouche::Txy), lgX, grille.Y, parametres.W);
      CopieColonneBord(bordJ, Inverses(Parties(IdCouche::Yp, ChampCouche::Txy)), lgY, grille.X, parametres.W);
      break;
    case Coin::XpYm:
      CopieColonneBord(bordI, Parties(IdCouche::Xp, ChampCouche::Txy), lgX, 0, parametres.W);
      CopieColonneBord(bordJ, Inverses(Parties(IdCouche::Ym, ChampCouche::Txy)), lgY, grille.X, parametres.W);
      break;
    case Coin::XmYp:
      CopieColonneBord(bordI, Parties(IdCouche::Xm, ChampCouche::Txy), lgX, grille.Y, parametres.W);
      CopieColonneBord(bordJ, Inverses(Parties(IdCouche::Yp, ChampCouche::Txy)), lgY, 0, parametres.W);
      break;
    case Coin::XmYm:
      CopieColonneBord(bordI, Parties(IdCouche::Xm, ChampCouche::Txy), lgX, 0, parametres.W);
      CopieColonneBord(bordJ, Inverses(Parties(IdCouche::Ym, ChampCouche::Txy)), lgY, 0, parametres.W);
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
  const int lgX = grille.Y + 1, lgY = grille.X + 1; // row lengths of the X edges' Vy and the Y edges' Vx
  switch (coin) {
    case Coin::XpYp:
      CopieColonneBord(bordI, Parties(IdCouche::Xp, ChampCouche::Vy), lgX, grille.Y, parametres.W + 1);
      CopieColonneBord(bordJ, Inverses(Parties(IdCouche::Yp, ChampCouche::Vx)), lgY, grille.X, parametres.W + 1);
      break;
    case Coin::XpYm:
      CopieColonneBord(bordI, Parties(IdCouche::Xp, ChampCouche::Vy), lgX, 0, parametres.W + 1);
      CopieColonneBord(bordJ, Inverses(Parties(IdCouche::Ym, ChampCouche::Vx)), lgY, grille.X, parametres.W + 1);
      break;
    case Coin::XmYp:
      CopieColonneBord(bordI, Parties(IdCouche::Xm, ChampCouche::Vy), lgX, grille.Y, parametres.W + 1);
      CopieColonneBord(bordJ, Inverses(Parties(IdCouche::Yp, ChampCouche::Vx)), lgY, 0, parametres.W + 1);
      break;
    case Coin::XmYm:
      CopieColonneBord(bordI, Parties(IdCouche::Xm, ChampCouche::Vy), lgX, 0, parametres.W + 1);
      CopieColonneBord(bordJ, Inverses(Parties(IdCouche::Ym, ChampCouche::Vx)), lgY, 0, parametres.W + 1);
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
  e.cii = bordY ? milieu.TableC22 : milieu.TableC11;
  e.cjj = bordY ? milieu.TableC11 : milieu.TableC22;
  e.cij = milieu.TableC12;
  e.cijij = milieu.TableC33;
}
