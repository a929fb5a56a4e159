// The table of the absorbing layers: for each of the four edges and four
// corners, its name, the codes under which it exists, its ten split arrays
// with their shapes and buffers of its own.  Creation, release, the memory
// count, the refills and the dispatch of each half step all walk this one
// table, so a layer is described in one place.
#include <omp.h>

#include <climits>
#include <cstdlib>
#include <type_traits>

#include "common/attente.h"
#include "common/common.h"
#include "grid/grid.h"
#include "input/input.h"
#include "pml/pml.h"
#include "pml/pml_internal.h"

namespace {

// Shape of a layer array: rows W + lignes, rows of length L + longueur, where
// L is N along an edge and W in a corner.
struct FormeCouche {
  int lignes, longueur;
};

// Edge fields in the order of the edge routines' arguments (Vi, Vj, Tii, Tjj,
// Tij), which is also their order of creation: Vi W x N, Vj (W+1) x (N+1),
// Tii and Tjj (W+1) x N, Tij W x (N+1).
constexpr FormeCouche FormesBord[5] = {{0, 0}, {1, 1}, {1, 0}, {1, 0}, {0, 1}};
// Corner fields (Vx, Vy, Txx, Tyy, Txy): Vx W x (W+1), Vy (W+1) x W, Txx and
// Tyy (W+1) x (W+1), Txy W x W.
constexpr FormeCouche FormesCoin[5] = {{0, 1}, {1, 0}, {1, 1}, {1, 1}, {0, 0}};

// Each field as its _X part then its _Y part, in role order (Vi, Vj, Tii,
// Tjj, Tij).  On the y edges the first field is Vy, so part I (the damped
// one, driven across the layer) is the _Y part.  The order of the table is
// that of IdCouche.
CouchePML Couches[NbCouches] = {
    {"Xp", &parametres.ConditionBordXp, nullptr, &grille.Y, false, {}},
    {"Xm", &parametres.ConditionBordXm, nullptr, &grille.Y, false, {}},
    {"Yp", &parametres.ConditionBordYp, nullptr, &grille.X, true, {}},
    {"Ym", &parametres.ConditionBordYm, nullptr, &grille.X, true, {}},
    {"XpYp", &parametres.ConditionBordXp, &parametres.ConditionBordYp, nullptr, false, {}},
    {"XpYm", &parametres.ConditionBordXp, &parametres.ConditionBordYm, nullptr, false, {}},
    {"XmYp", &parametres.ConditionBordXm, &parametres.ConditionBordYp, nullptr, false, {}},
    {"XmYm", &parametres.ConditionBordXm, &parametres.ConditionBordYm, nullptr, false, {}},
};

// The formulation of the layers created (GenresCouche below), and the block
// of zeros that every layer's _Y parts point at when it keeps memory
// variables there.
const GenreCouche* Genre = nullptr;
float* ZerosCPML = nullptr;

// The memory variables of a convolutional layer take the shapes of the
// fields (Vi, Vj, Tii, Tij of an edge; Vx, Vy, Txx, Txy of a corner, each
// along x then y): their indices in FormesBord and FormesCoin.
constexpr int FormeMemoire[4] = {0, 1, 2, 4};

// The codes at the two ends of an edge layer.
void CodesBouts(const CouchePML& c, int* moins, int* plus) {
  *moins = c.nom[0] == 'X' ? parametres.ConditionBordYm : parametres.ConditionBordXm;
  *plus = c.nom[0] == 'X' ? parametres.ConditionBordYp : parametres.ConditionBordXp;
}

// Whether an edge layer damps along itself, and whether by the automatic
// ratio (a free or rigid edge at one of its ends).
bool Multi(const CouchePML& c) {
  if (c.Coin()) return false;
  int moins, plus;
  CodesBouts(c, &moins, &plus);
  return BordMultiAxial(moins, plus);
}
bool Auto(const CouchePML& c) {
  int moins, plus;
  CodesBouts(c, &moins, &plus);
  return AutoBordMPML(moins, plus);
}

// Whether an existing edge layer damps along itself (its profile is needed).
bool MultiAxiale() {
  for (const CouchePML& c : Couches)
    if (c.Existe() && Multi(c)) return true;
  return false;
}

// Every block the layers hold, in the order of creation, each given to
// visite(pointer, element count): the profile, then for every layer that
// exists (every layer when toutes is set) its ten arrays and its buffers.
// A convolutional layer holds its fields in the _X parts and its memory
// variables instead of the _Y parts, with its profile and the block of
// zeros.  Creation, release and the memory count are all this walk.
template <class Visite> void Blocs(Visite visite, bool toutes, const GenreCouche& genre) {
  const bool convolutive = genre.memoires;
  const long long w = parametres.W > 0 ? parametres.W : 0;
  visite(profils.AttenuationPML, 2 * w + 1);
  if (toutes || convolutive) {
    const long long n = (grille.X > grille.Y ? grille.X : grille.Y) > 0 ? (grille.X > grille.Y ? grille.X : grille.Y) : 0;
    visite(profils.ProfilCPML, 6 * (w + 1));
    // The zeros stand for the second part of every field of every layer:
    // edge parts of W+1 rows of at most n+1, corner parts of W+1 rows of W+1.
    const long long m = n > w ? n : w;
    visite(ZerosCPML, (w + 1) * (m + 1));
  }
  if (toutes || (convolutive && MultiAxiale())) visite(profils.ProfilMPML, 8 * (w + 1));
  bool coins = false;
  for (const CouchePML& c : Couches) coins = coins || (c.Coin() && c.Existe());
  // 16 (W+1)^2 values; the release visits it for any W, so a thickness the
  // reader refuses for its size must not overflow the count.
  const long long carreW = (w + 1) * (w + 1);
  const long long coinMPML = carreW > LLONG_MAX / 16 ? LLONG_MAX : 16 * carreW;
  if (toutes || (convolutive && parametres.RatioMPML > 0.0 && coins)) visite(profils.ProfilMPMLCoin, coinMPML);
  for (CouchePML& c : Couches) {
    if (!toutes && !c.Existe()) continue;
    const long long l = c.Coin() ? w : (*c.longueur > 0 ? *c.longueur : 0);
    const FormeCouche* formes = c.Coin() ? FormesCoin : FormesBord;
    for (int k = 0; k < 10; k++) {
      if (!toutes && convolutive && k % 2 == 1) continue;
      const FormeCouche f = formes[k / 2];
      visite(c.tableaux[k], (w + f.lignes) * (l + f.longueur));
    }
    visite(c.carte, l + 1);
    visite(c.ligne, l + 1);
    visite(c.tampon02, w + 1);
    visite(c.tampon03, w + 1);
    visite(c.coefficients, CoefficientsCouche(c.Coin(), l));
    if (toutes || convolutive) {
      const int nb = c.Coin() ? 8 : 4;
      for (int m = 0; m < nb; m++) {
        const FormeCouche f = formes[FormeMemoire[c.Coin() ? m / 2 : m]];
        visite(c.memoires[m], (w + f.lignes) * (l + f.longueur));
      }
    }
    // An edge's memory variables along the layer, when it damps along itself.
    if (toutes || (convolutive && Multi(c))) {
      for (int m = 0; m < 4; m++) {
        if (c.Coin()) continue;
        const FormeCouche f = formes[FormeMemoire[m]];
        visite(c.memoires[4 + m], (w + f.lignes) * (l + f.longueur));
      }
      if (!c.Coin()) visite(c.choix, 2 * l + 1);
    }
  }
}

template <class T> void Liberation(T*& p) {
  std::free(p);
  p = nullptr;
}

}  // namespace

void AllocationCouchesPML(double frequenceCentrale) {
  Blocs(
      [](auto*& p, long long n) {
        using T = std::remove_reference_t<decltype(*p)>;
        p = AllocationTableau<T>(n);
      },
      false, GenreDe(parametres.TypePML));
  Genre = &GenreDe(parametres.TypePML);
  const bool Convolutive = Genre->memoires;
  for (CouchePML& c : Couches) {
    c.coefficientsPrets = false;
    c.choixUnique = -1;
    if (Convolutive && c.Existe())
      for (int k = 1; k < 10; k += 2) c.tableaux[k] = ZerosCPML;
  }
  CalculProfilPML();
  if (Genre->profil != nullptr) Genre->profil(frequenceCentrale);
}

// Every pointer is released by itself whatever the edge codes, so the
// release is safe at any point of start-up and leaves everything null.
void LiberationCouchesPML() {
  for (CouchePML& c : Couches)
    for (int k = 1; k < 10; k += 2)
      if (c.tableaux[k] == ZerosCPML) c.tableaux[k] = nullptr;
  Blocs([](auto*& p, long long) { Liberation(p); }, true, GenreDe(0));
  for (CouchePML& c : Couches) c.coefficientsPrets = false;
  Genre = nullptr;
}

namespace {
const bool LiberationInscrite = InscriptionLiberation(LiberationCouchesPML);
}  // namespace

float*& TableauCouche(IdCouche couche, int k) { return Couches[static_cast<int>(couche)].tableaux[k]; }

// The table keeps an edge's fields in role order: on the y edges Vy and Tyy
// come first.
PartiesCouche Parties(IdCouche couche, ChampCouche champ) {
  const CouchePML& c = Couches[static_cast<int>(couche)];
  int f = static_cast<int>(champ);
  if (!c.Coin() && c.partieIY && f < 4) f ^= 1;
  return {c.tableaux[2 * f], c.tableaux[2 * f + 1]};
}

unsigned long long OctetsCouchesPML() {
  unsigned long long octets = 0;
  Blocs([&octets](auto*& p, long long n) { octets += static_cast<unsigned long long>(n) * sizeof(*p); }, false,
        GenreDe(parametres.TypePML));
  return octets;
}

namespace {

// One layer of the half step being taken, ready for its rows.
struct Tache {
  CouchePML* couche;
  CalculBord bord;
  CalculCoin coin;
  long long coutLigne; // nodes of one row
  long long poidsLigne; // work of one row, in edge nodes, to share the rows evenly
};

// A corner node damps both of its directions: its update took about 2.5
// times as long as an edge node's (400 x 400 cells, W = 40, sampled on two
// threads), so the rows are shared by that weight, not by their node counts.
constexpr long long PoidsNoeudCoin2 = 5;  // twice the weight of a corner node

// The layer's frame, arrays and inputs, from its table entry and its buffers.
void Preparer(Tache& t, CouchePML& c) {
  t.couche = &c;
  EntreesCouche e{c.carte, c.ligne, c.tampon02, c.tampon03, nullptr, nullptr, nullptr, nullptr};
  RaideursCouche(c.nom, e);
  if (c.Coin()) {
    SignesCoin(c.nom, &t.coin.sx, &t.coin.sy);
    for (int k = 0; k < 10; k++) t.coin.t[k] = c.tableaux[k];
    for (int m = 0; m < 8; m++) t.coin.psi[m] = c.memoires[m];
    t.coin.e = e;
    t.coin.coef = c.coefficients;
    t.coutLigne = parametres.W + 1;
    t.poidsLigne = PoidsNoeudCoin2 * t.coutLigne / 2;
  } else {
    CadreBord(t.bord, c.nom);
    // Role order: part I of each field first (a convolutional layer: each
    // whole field, in its _X part, first).
    for (int k = 0; k < 10; k++) t.bord.t[k] = c.tableaux[c.partieIY && !Genre->memoires ? k ^ 1 : k];
    for (int m = 0; m < 4; m++) t.bord.psi[m] = c.memoires[m];
    for (int m = 0; m < 4; m++) t.bord.psiJ[m] = Genre->memoires && Multi(c) ? c.memoires[4 + m] : nullptr;
    t.bord.choixCellule = t.bord.psiJ[0] != nullptr ? c.choix : nullptr;
    t.bord.choixNoeud = t.bord.psiJ[0] != nullptr ? c.choix + *c.longueur : nullptr;
    t.bord.choixUnique = c.coefficientsPrets ? c.choixUnique : -1;
    t.bord.N = *c.longueur;
    t.bord.e = e;
    t.bord.coef = c.coefficients;
    t.coutLigne = *c.longueur + 1;
    t.poidsLigne = t.coutLigne;
  }
}

// The refill of the layer's own buffers from its neighbours, and its column
// coefficients.  A velocity half step copies stresses, a stress half step
// velocities, so that no refill reads what another layer is writing.
template <bool Contraintes> void Remplissage(Tache& t) {
  CouchePML& c = *t.couche;
  if (c.Coin()) {
    if (Contraintes) {
      RemplissageVitessesCoin(c.nom, c.carte, c.tampon02, c.tampon03);
      PreparationCoinContraintes(t.coin);
    } else {
      RemplissageContraintesCoin(c.nom, c.carte, c.tampon02, c.tampon03);
      PreparationCoinVitesses(t.coin);
    }
    return;
  }
  // An edge's materials and the column coefficients of both half steps depend
  // on the map and the material tables alone: copied and formed at its first
  // half step after the creation, by the same routines, then kept.
  unsigned char* carte = c.coefficientsPrets ? nullptr : c.carte;
  if (Contraintes)
    RemplissageVitessesBord(c.nom, carte, c.ligne, c.tampon02, c.tampon03);
  else
    RemplissageContraintesBord(c.nom, carte, c.ligne, c.tampon02, c.tampon03);
  if (!c.coefficientsPrets) {
    PreparationBordVitesses(t.bord);
    PreparationBordContraintes(t.bord);
    if (t.bord.psiJ[0] != nullptr) {
      // The damping along the layer of each column: a node column takes
      // MPML Ratio when either cell beside it does.
      const int N = t.bord.N;
      const bool a = Auto(c);
      for (int k = 0; k < N; k++) c.choix[k] = ChoixMateriauMPML(c.carte[k], a);
      for (int k = 0; k <= N; k++) {
        const unsigned char g = c.choix[k > 0 ? k - 1 : 0], d = c.choix[k < N ? k : N - 1];
        c.choix[N + k] = g == MPMLRatio || d == MPMLRatio ? static_cast<unsigned char>(MPMLRatio) : g;
      }
      c.choixUnique = c.choix[0];
      for (int k = 0; k < 2 * N + 1; k++)
        if (c.choix[k] != c.choix[0]) c.choixUnique = -1;
    }
    c.coefficientsPrets = true;
  }
}

template <bool Contraintes> void Ligne(const Tache& t, int r) {
  if (t.couche->Coin())
    (Contraintes ? Genre->coinContraintes : Genre->coinVitesses)(t.coin, r);
  else
    (Contraintes ? Genre->bordContraintes : Genre->bordVitesses)(t.bord, r);
}

// The layers of the half step being taken, prepared by the calling thread
// before the parallel region that refills and updates them.
Tache Taches[NbCouches];
int NbTaches = 0;
long long TotalNoeuds = 0;
long long TotalPoids = 0;

}  // namespace

// Each layer reads its neighbours only through its own buffers, and every
// row r = 0 .. W of every layer writes only its own nodes: the refills run
// side by side, then all rows of all layers are split among the threads in
// contiguous runs of about equal work.  Each node sees the same
// operations as when the layers were taken one by one.
long long PreparationCouches() {
  NbTaches = 0;
  TotalNoeuds = 0;
  TotalPoids = 0;
  const int w = parametres.W;
  for (CouchePML& c : Couches) {
    if (!c.Existe()) continue;
    Preparer(Taches[NbTaches], c);
    TotalNoeuds += Taches[NbTaches].coutLigne * (w + 1);
    TotalPoids += Taches[NbTaches].poidsLigne * (w + 1);
    NbTaches++;
  }
  return TotalNoeuds;
}

namespace {

template <bool Contraintes> void RemplissageCouches() {
  const int nb = NbTaches;
  // One layer at a time in turn, so that the edges, the larger refills, go
  // to different threads.
#pragma omp for schedule(static, 1) nowait
  for (int k = 0; k < nb; k++) Remplissage<Contraintes>(Taches[k]);
}

template <bool Contraintes> void LignesCouches() {
  const int nb = NbTaches, w = parametres.W;
  const long long total = TotalPoids;
  const long long equipe = omp_get_num_threads(), rang = omp_get_thread_num();
  const long long debut = total * rang / equipe, fin = total * (rang + 1) / equipe;
  long long position = 0;
  for (int k = 0; k < nb && position < fin; k++) {
    const Tache& t = Taches[k];
    for (int r = 0; r <= w; r++, position += t.poidsLigne)
      if (position >= debut && position < fin) Ligne<Contraintes>(t, r);
  }
}

template <bool Contraintes> void PilotageCouches() {
  if (PreparationCouches() == 0) return;
  EnEquipe(TotalNoeuds >= SeuilParallele, [] {
    RemplissageCouches<Contraintes>();
    AttenteEquipe();
    LignesCouches<Contraintes>();
  });
}

}  // namespace

void CalculCouchesVitesses() { PilotageCouches<false>(); }
void CalculCouchesContraintes() { PilotageCouches<true>(); }
void RemplissageCouchesVitesses() { RemplissageCouches<false>(); }
void RemplissageCouchesContraintes() { RemplissageCouches<true>(); }
void LignesCouchesVitesses() { LignesCouches<false>(); }
void LignesCouchesContraintes() { LignesCouches<true>(); }

// The formulations, in the order of their "PML Type" values.  A new one is a
// row here with its kernels (and the range of "PML Type" in the settings).
static const GenreCouche GenresCouche[] = {
    {TypeCouche::Separee, "split-field PML", false, LigneBordVitesses, LigneBordContraintes, LigneCoinVitesses,
     LigneCoinContraintes, nullptr},
    {TypeCouche::Convolutive, "convolutional PML", true, LigneBordVitessesCPML, LigneBordContraintesCPML,
     LigneCoinVitessesCPML, LigneCoinContraintesCPML, CalculProfilCPML},
};
constexpr int NbGenresCouche = sizeof GenresCouche / sizeof GenresCouche[0];

const GenreCouche& GenreDe(int typePML) {
  return GenresCouche[typePML >= 0 && typePML < NbGenresCouche ? typePML : 0];
}

const char* NomTypeCouche(int typePML) { return GenreDe(typePML).nom; }
