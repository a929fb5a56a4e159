// The fast kernels against the scalar per-node loops they replaced
// (tests/reference), bit for bit, on random heterogeneous maps: fluids,
// solids, solids without shear, runs of every length from one cell to a whole
// row, every edge code, each attenuation type, on 1, 2 and 3 threads.  The
// grids are large enough that every kernel shares its rows among the threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "input/input.h"
#include "pml/pml.h"
#include "recording/recording.h"
#include "reference/couches_partagees.h"
#include "reference/reference.h"
#include "solver/solver.h"
#include "step/step.h"

namespace {

struct Cas {
  const char* nom;
  int x, y, w;
  int typeAbsorption;
  int codes[4];         // Xm, Xp, Ym, Yp
  int longueurPlage;    // mean run length of a material along a row (1: every cell drawn)
};

const Cas Cas_[] = {
    {"cells drawn one by one, all layers", 97, 131, 33, 0, {0, 0, 0, 0}, 1},
    {"runs of about 9 cells, per-step factors", 131, 97, 37, 2, {0, 0, 0, 0}, 9},
    {"long runs, viscosity, mixed edges", 140, 90, 46, 1, {0, 2, 3, 0}, 40},
    {"free and antisymmetric neighbours", 90, 150, 30, 2, {4, 0, 2, 1}, 3},
    {"rigid neighbours, code 5", 120, 120, 35, 0, {3, 5, 0, 4}, 17},
};

void PrintTo(const Cas& c, std::ostream* os) { *os << c.nom; }

// Five materials: water, two solids, a solid without shear, a soft solid.
void Materiaux(std::mt19937& gen) {
  const double m[5][5] = {{1.0, 2.25, 2.25, 2.25, 0.0},
                          {2.7, 107.2, 107.2, 55.4, 25.9},
                          {7.8, 270.0, 265.0, 110.0, 80.0},
                          {1.2, 3.0, 3.5, 1.0, 0.0},
                          {1.9, 20.0, 18.0, 6.0, 4.0}};
  std::uniform_real_distribution<double> u(0.9, 1.0);
  for (int k = 0; k < 5; k++) {
    milieu.TableLegerete[k] = 1.0 / m[k][0];
    milieu.TableC11[k] = m[k][1];
    milieu.TableC22[k] = m[k][2];
    milieu.TableC12[k] = m[k][3];
    milieu.TableC33[k] = m[k][4];
    milieu.TableX11[k] = 0.01 * k;
    milieu.TableX22[k] = 0.02 * k;
    milieu.TableX12[k] = 0.005 * k;
    milieu.TableX33[k] = m[k][4] == 0.0 ? 0.0 : 0.003 * k;
    milieu.TableQModel[k] = u(gen);
  }
}

void Aleatoire(std::mt19937& gen, float* p, long long n) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (long long k = 0; k < n; k++) p[k] = u(gen);
}

// A saved copy of some arrays, restored before the second kernel runs.
struct Etat {
  std::vector<std::pair<float*, std::vector<float>>> copies;
  void Ajouter(float* p, long long n) { copies.emplace_back(p, std::vector<float>(p, p + n)); }
  void Restaurer() const {
    for (const auto& c : copies) std::memcpy(c.first, c.second.data(), c.second.size() * sizeof(float));
  }
  std::vector<std::vector<float>> Valeurs() const {
    std::vector<std::vector<float>> v;
    for (const auto& c : copies) v.emplace_back(c.first, c.first + c.second.size());
    return v;
  }
};

// Runs rapide then reference on the same inputs and compares every array of
// etat bit for bit.
template <class A, class B> void Comparer(const Etat& etat, A rapide, B referenceKernel, const std::string& quoi) {
  etat.Restaurer();
  rapide();
  const auto a = etat.Valeurs();
  etat.Restaurer();
  referenceKernel();
  const auto b = etat.Valeurs();
  for (std::size_t k = 0; k < a.size(); k++) {
    ASSERT_EQ(a[k].size(), b[k].size());
    EXPECT_EQ(0, std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(float)))
        << quoi << ", array " << k;
  }
}

// The layers in the argument order of their routines: edges with their N.
struct Bord {
  const int* code;
  float** t[10];
  const int* n;
  const char* nom;
};
const Bord bords[] = {
    {&parametres.ConditionBordXp, {&Vx_Xp_X, &Vx_Xp_Y, &Vy_Xp_X, &Vy_Xp_Y, &Txx_Xp_X, &Txx_Xp_Y, &Tyy_Xp_X, &Tyy_Xp_Y, &Txy_Xp_X, &Txy_Xp_Y}, &grille.Y, "Xp"},
    {&parametres.ConditionBordXm, {&Vx_Xm_X, &Vx_Xm_Y, &Vy_Xm_X, &Vy_Xm_Y, &Txx_Xm_X, &Txx_Xm_Y, &Tyy_Xm_X, &Tyy_Xm_Y, &Txy_Xm_X, &Txy_Xm_Y}, &grille.Y, "Xm"},
    {&parametres.ConditionBordYp, {&Vy_Yp_Y, &Vy_Yp_X, &Vx_Yp_Y, &Vx_Yp_X, &Tyy_Yp_Y, &Tyy_Yp_X, &Txx_Yp_Y, &Txx_Yp_X, &Txy_Yp_Y, &Txy_Yp_X}, &grille.X, "Yp"},
    {&parametres.ConditionBordYm, {&Vy_Ym_Y, &Vy_Ym_X, &Vx_Ym_Y, &Vx_Ym_X, &Tyy_Ym_Y, &Tyy_Ym_X, &Txx_Ym_Y, &Txx_Ym_X, &Txy_Ym_Y, &Txy_Ym_X}, &grille.X, "Ym"},
};
// Corners.
struct Coin {
  const int *codeX, *codeY;
  float** t[10];
  const char* nom;
};
const Coin coins[] = {
    {&parametres.ConditionBordXp, &parametres.ConditionBordYp, {&Vx_XpYp_X, &Vx_XpYp_Y, &Vy_XpYp_X, &Vy_XpYp_Y, &Txx_XpYp_X, &Txx_XpYp_Y, &Tyy_XpYp_X, &Tyy_XpYp_Y, &Txy_XpYp_X, &Txy_XpYp_Y}, "XpYp"},
    {&parametres.ConditionBordXp, &parametres.ConditionBordYm, {&Vx_XpYm_X, &Vx_XpYm_Y, &Vy_XpYm_X, &Vy_XpYm_Y, &Txx_XpYm_X, &Txx_XpYm_Y, &Tyy_XpYm_X, &Tyy_XpYm_Y, &Txy_XpYm_X, &Txy_XpYm_Y}, "XpYm"},
    {&parametres.ConditionBordXm, &parametres.ConditionBordYp, {&Vx_XmYp_X, &Vx_XmYp_Y, &Vy_XmYp_X, &Vy_XmYp_Y, &Txx_XmYp_X, &Txx_XmYp_Y, &Tyy_XmYp_X, &Tyy_XmYp_Y, &Txy_XmYp_X, &Txy_XmYp_Y}, "XmYp"},
    {&parametres.ConditionBordXm, &parametres.ConditionBordYm, {&Vx_XmYm_X, &Vx_XmYm_Y, &Vy_XmYm_X, &Vy_XmYm_Y, &Txx_XmYm_X, &Txx_XmYm_Y, &Tyy_XmYm_X, &Tyy_XmYm_Y, &Txy_XmYm_X, &Txy_XmYm_Y}, "XmYm"},
};

// Element counts of the ten arrays, written out here as the layer routines
// read them: an edge's Vi W x n, Vj (W+1) x (n+1), Tii and Tjj (W+1) x n,
// Tij W x (n+1); a corner's Vx W x (W+1), Vy (W+1) x W, Txx and Tyy
// (W+1) x (W+1), Txy W x W.
std::vector<long long> TaillesBord(long long n) {
  const long long w = parametres.W;
  return {w * n,       w * n,       (w + 1) * (n + 1), (w + 1) * (n + 1), (w + 1) * n,
          (w + 1) * n, (w + 1) * n, (w + 1) * n,       w * (n + 1),       w * (n + 1)};
}
std::vector<long long> TaillesCoin() {
  const long long w = parametres.W;
  return {w * (w + 1),       w * (w + 1),       (w + 1) * w, (w + 1) * w, (w + 1) * (w + 1),
          (w + 1) * (w + 1), (w + 1) * (w + 1), (w + 1) * (w + 1), w * w, w * w};
}

class Noyaux : public ::testing::TestWithParam<Cas> {
 protected:
  std::mt19937 gen{2024};
  void SetUp() override {
    const Cas& c = GetParam();
    grille.X = c.x;
    grille.Y = c.y;
    parametres.W = c.w;
    parametres.H = 0.1;
    parametres.DeltaT = 0.99 * parametres.H / (1.4142135623730951 * 7.0);
    parametres.DeltaTsurH = parametres.DeltaT / parametres.H;
    parametres.TypeAbsorption = c.typeAbsorption;
    parametres.ConditionBordXm = c.codes[0];
    parametres.ConditionBordXp = c.codes[1];
    parametres.ConditionBordYm = c.codes[2];
    parametres.ConditionBordYp = c.codes[3];
    parametres.CoeffPML = 80;
    parametres.VmaxPML = 1.5;
    parametres.ModePhotoAc = 0;
    Grandeurs[SnapshotMaxTxx].interrupteur = Grandeurs[SnapshotMaxTyy].interrupteur = Grandeurs[SnapshotMaxTxy].interrupteur = Grandeurs[SnapshotMaxVx].interrupteur = Grandeurs[SnapshotMaxVy].interrupteur = 1;
    Grandeurs[SnapshotMaxV].interrupteur = Grandeurs[SnapshotMaxEc].interrupteur = Grandeurs[SnapshotMaxCurl].interrupteur = Grandeurs[SnapshotMaxDiv].interrupteur = 1;
    CreationTablesMateriaux();
    AllocationGrilles();
    AllocationTamponsPartages();
    Materiaux(gen);
    // Runs of random length along each row, random materials.
    std::uniform_int_distribution<int> materiau(0, 4), longueur(1, 2 * c.longueurPlage - 1);
    for (int i = 0; i < grille.X; i++)
      for (int j = 0; j < grille.Y;) {
        const int m = materiau(gen), l = c.longueurPlage == 1 ? 1 : longueur(gen);
        for (int e = 0; e < l && j < grille.Y; e++, j++) grille.Carte[i * grille.Y + j] = static_cast<unsigned char>(m);
      }
    const long long x = grille.X, y = grille.Y;
    Aleatoire(gen, grille.Vx, (x + 1) * y);
    Aleatoire(gen, grille.Vy, x * (y + 1));
    Aleatoire(gen, grille.Txx, x * y);
    Aleatoire(gen, grille.Tyy, x * y);
    Aleatoire(gen, grille.Txy, (x + 1) * (y + 1));
  }
  void TearDown() override {
    omp_set_num_threads(omp_get_num_procs());
    LiberationMemoire();
    LiberationTamponsPartages();
    Grandeurs[SnapshotMaxTxx].interrupteur = Grandeurs[SnapshotMaxTyy].interrupteur = Grandeurs[SnapshotMaxTxy].interrupteur = Grandeurs[SnapshotMaxVx].interrupteur = Grandeurs[SnapshotMaxVy].interrupteur = 0;
    Grandeurs[SnapshotMaxV].interrupteur = Grandeurs[SnapshotMaxEc].interrupteur = Grandeurs[SnapshotMaxCurl].interrupteur = Grandeurs[SnapshotMaxDiv].interrupteur = 0;
  }
  // Random values in the ten arrays of every layer that exists, each array
  // added to the state compared.
  void CouchesAleatoires(Etat& etat) {
    for (const Bord& b : bords) {
      if (*b.code != 0) continue;
      const std::vector<long long> tailles = TaillesBord(*b.n);
      for (int k = 0; k < 10; k++) {
        Aleatoire(gen, *b.t[k], tailles[k]);
        etat.Ajouter(*b.t[k], tailles[k]);
      }
    }
    for (const Coin& c : coins) {
      if (*c.codeX != 0 || *c.codeY != 0) continue;
      const std::vector<long long> tailles = TaillesCoin();
      for (int k = 0; k < 10; k++) {
        Aleatoire(gen, *c.t[k], tailles[k]);
        etat.Ajouter(*c.t[k], tailles[k]);
      }
    }
  }
  Etat Champs() const {
    const long long x = grille.X, y = grille.Y;
    Etat e;
    e.Ajouter(grille.Vx, (x + 1) * y);
    e.Ajouter(grille.Vy, x * (y + 1));
    e.Ajouter(grille.Txx, x * y);
    e.Ajouter(grille.Tyy, x * y);
    e.Ajouter(grille.Txy, (x + 1) * (y + 1));
    return e;
  }
};

TEST_P(Noyaux, InteriorUpdatesMatchTheNodeByNodeLoops) {
  const Etat etat = Champs();
  for (int t : {1, 2, 3}) {
    omp_set_num_threads(t);
    Comparer(etat, [] { CalculVitesses(EtatCourant()); }, reference::CalculVitesses, "velocities, threads " + std::to_string(t));
    Comparer(etat, [] { CalculContraintes(EtatCourant()); }, reference::CalculContraintes, "stresses, threads " + std::to_string(t));
  }
}

TEST_P(Noyaux, ViscosityMatchesTheNodeByNodeLoops) {
  const long long x = grille.X, y = grille.Y;
  // The saved velocities exist under TypeAbsorption 1 only; created here for the others.
  if (grille.Vx_Old == nullptr) grille.Vx_Old = AllocationTableau<float>((x + 1) * y);
  if (grille.Vy_Old == nullptr) grille.Vy_Old = AllocationTableau<float>(x * (y + 1));
  Aleatoire(gen, grille.Vx_Old, (x + 1) * y);
  Aleatoire(gen, grille.Vy_Old, x * (y + 1));
  const Etat etat = Champs();
  for (int t : {1, 2, 3}) {
    omp_set_num_threads(t);
    Comparer(etat, [] { CalculViscosite(EtatRun()); }, reference::CalculViscosite, "viscosity, threads " + std::to_string(t));
  }
}

TEST_P(Noyaux, MaximumMapsMatchTheNodeByNodeLoops) {
  const long long x = grille.X, y = grille.Y;
  Etat etat;
  const std::pair<float*, long long> cartes[] = {{Grandeurs[SnapshotMaxTxx].carte, x * y},         {Grandeurs[SnapshotMaxTyy].carte, x * y},
                                                 {Grandeurs[SnapshotMaxTxy].carte, (x + 1) * (y + 1)}, {Grandeurs[SnapshotMaxVx].carte, (x + 1) * y},
                                                 {Grandeurs[SnapshotMaxVy].carte, x * (y + 1)},    {Grandeurs[SnapshotMaxV].carte, x * y},
                                                 {Grandeurs[SnapshotMaxEc].carte, x * y},          {Grandeurs[SnapshotMaxCurl].carte, (x - 1) * (y - 1)},
                                                 {Grandeurs[SnapshotMaxDiv].carte, x * y}};
  std::uniform_real_distribution<float> u(0.0f, 0.8f);
  for (const auto& c : cartes) {
    for (long long k = 0; k < c.second; k++) c.first[k] = u(gen);
    etat.Ajouter(c.first, c.second);
  }
  for (int t : {1, 2, 3}) {
    omp_set_num_threads(t);
    Comparer(etat, UpdateMaxSnapshot, reference::UpdateMaxSnapshot, "maxima, threads " + std::to_string(t));
  }
}

// Every layer that exists under the case's codes, on random split fields and
// random interface buffers, with the materials of its own edge.
TEST_P(Noyaux, LayerUpdatesMatchTheNodeByNodeLoops) {
  int couches = 0;
  for (const Bord& b : bords) {
    if (*b.code != 0) continue;
    couches++;
    const long long n = *b.n;
    const std::vector<long long> tailles = TaillesBord(n);
    Etat etat;
    for (int k = 0; k < 10; k++) {
      Aleatoire(gen, *b.t[k], tailles[k]);
      etat.Ajouter(*b.t[k], tailles[k]);
    }
    ReMiseAZeroTampons();
    std::uniform_int_distribution<int> materiau(0, 4);
    for (long long k = 0; k < n; k++) Carte_Tampon[k] = static_cast<unsigned char>(materiau(gen));
    Aleatoire(gen, BufferBord01, std::max(grille.X, grille.Y) + 1);
    Aleatoire(gen, BufferBord02, parametres.W + 1);
    Aleatoire(gen, BufferBord03, parametres.W + 1);
    TableCii = b.nom[0] == 'X' ? milieu.TableC11 : milieu.TableC22;
    TableCjj = b.nom[0] == 'X' ? milieu.TableC22 : milieu.TableC11;
    TableCij = milieu.TableC12;
    TableCijij = milieu.TableC33;
    auto appel = [&](auto f) {
      return [&, f] {
        f(*b.t[0], *b.t[1], *b.t[2], *b.t[3], *b.t[4], *b.t[5], *b.t[6], *b.t[7], *b.t[8], *b.t[9], *b.n, b.nom);
      };
    };
    for (int th : {1, 2, 3}) {
      omp_set_num_threads(th);
      const std::string quoi = std::string(b.nom) + ", threads " + std::to_string(th);
      Comparer(etat, appel(CalculPMLBordVitesses), appel(reference::CalculPMLBordVitesses), "velocities " + quoi);
      Comparer(etat, appel(CalculPMLBordContraintes), appel(reference::CalculPMLBordContraintes), "stresses " + quoi);
    }
  }
  for (const Coin& c : coins) {
    if (*c.codeX != 0 || *c.codeY != 0) continue;
    couches++;
    const std::vector<long long> tailles = TaillesCoin();
    Etat etat;
    for (int k = 0; k < 10; k++) {
      Aleatoire(gen, *c.t[k], tailles[k]);
      etat.Ajouter(*c.t[k], tailles[k]);
    }
    ReMiseAZeroTampons();
    Carte_Tampon[0] = static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 4)(gen));
    Aleatoire(gen, BufferBord02, parametres.W + 1);
    Aleatoire(gen, BufferBord03, parametres.W + 1);
    TableCii = milieu.TableC11;
    TableCjj = milieu.TableC22;
    TableCij = milieu.TableC12;
    TableCijij = milieu.TableC33;
    auto appel = [&](auto f) {
      return [&, f] { f(*c.t[0], *c.t[1], *c.t[2], *c.t[3], *c.t[4], *c.t[5], *c.t[6], *c.t[7], *c.t[8], *c.t[9], c.nom); };
    };
    for (int th : {1, 2, 3}) {
      omp_set_num_threads(th);
      const std::string quoi = std::string(c.nom) + ", threads " + std::to_string(th);
      Comparer(etat, appel(CalculPMLCoinVitesses), appel(reference::CalculPMLCoinVitesses), "velocities " + quoi);
      Comparer(etat, appel(CalculPMLCoinContraintes), appel(reference::CalculPMLCoinContraintes), "stresses " + quoi);
    }
  }
  EXPECT_GT(couches, 0);
}

// The run's step takes every layer of a half step at once, each refilled into
// buffers of its own, the rows of all of them shared among the threads.  It
// must give the bits of the layers taken one by one through the shared
// buffers, in the order Xp, Yp, Xm, Ym then the corners, by the node-by-node
// loops.
TEST_P(Noyaux, AllLayersAtOnceMatchTheLayersOneByOne) {
  Etat etat;
  CouchesAleatoires(etat);
  auto uneParUne = [](bool contraintes) {
    return [contraintes] {
      for (const char* nom : {"Xp", "Yp", "Xm", "Ym"}) {
        for (const Bord& b : bords) {
          if (std::strcmp(b.nom, nom) != 0 || *b.code != 0) continue;
          ReMiseAZeroTampons();
          (contraintes ? MiseAJourVitessesTamponBordPML : MiseAJourContraintesTamponBordPML)(b.nom);
          (contraintes ? reference::CalculPMLBordContraintes : reference::CalculPMLBordVitesses)(
              *b.t[0], *b.t[1], *b.t[2], *b.t[3], *b.t[4], *b.t[5], *b.t[6], *b.t[7], *b.t[8], *b.t[9], *b.n, b.nom);
        }
      }
      for (const Coin& c : coins) {
        if (*c.codeX != 0 || *c.codeY != 0) continue;
        ReMiseAZeroTampons();
        (contraintes ? MiseAJourVitessesTamponCoinPML : MiseAJourContraintesTamponCoinPML)(c.nom);
        (contraintes ? reference::CalculPMLCoinContraintes : reference::CalculPMLCoinVitesses)(
            *c.t[0], *c.t[1], *c.t[2], *c.t[3], *c.t[4], *c.t[5], *c.t[6], *c.t[7], *c.t[8], *c.t[9], c.nom);
      }
    };
  };
  for (int th : {1, 2, 3}) {
    omp_set_num_threads(th);
    const std::string quoi = ", threads " + std::to_string(th);
    Comparer(etat, CalculCouchesVitesses, uneParUne(false), "velocities" + quoi);
    Comparer(etat, CalculCouchesContraintes, uneParUne(true), "stresses" + quoi);
  }
}

// The run's step takes each half step in one parallel region: the interior
// rows, the grid's edge nodes and the layers side by side.  It must give the
// bits of the interior by the node-by-node loops followed by the boundary
// step (edge nodes, then the layers).
TEST_P(Noyaux, HalfStepInOneRegionMatchesTheSeparateUpdates) {
  Etat etat = Champs();
  CouchesAleatoires(etat);
  auto separees = [](bool contraintes) {
    return [contraintes] {
      if (contraintes) {
        reference::CalculContraintes();
        CalculBordsContraintes();
      } else {
        reference::CalculVitesses();
        CalculBordsVitesses();
      }
    };
  };
  for (int th : {1, 2, 3}) {
    omp_set_num_threads(th);
    const std::string quoi = ", threads " + std::to_string(th);
    Comparer(etat, CalculDemiPasVitesses, separees(false), "velocities" + quoi);
    Comparer(etat, CalculDemiPasContraintes, separees(true), "stresses" + quoi);
  }
}

// Velocity sources of the whole-step test: a node of Vx on every row
// 0 .. X, a node of Vy on every row 0 .. X-1, the edge nodes of Vy on some
// rows, and a few nodes driven twice.  Each rescales the value it finds, so a
// source applied before the velocity update of its node, after a stress
// update has read it, or out of the list's order gives other bits.
struct SourceEssai {
  bool vy;
  int i, j;
  float facteur;
};
std::vector<SourceEssai> SourcesEssai;

void SourcesEssaiLignes(int debut, int fin) {
  for (const SourceEssai& s : SourcesEssai) {
    if (s.i < debut || s.i >= fin) continue;
    float& v = s.vy ? grille.Vy[static_cast<long long>(s.i) * (grille.Y + 1) + s.j] : grille.Vx[static_cast<long long>(s.i) * grille.Y + s.j];
    v = v * s.facteur + 0.125f;
  }
}

TEST_P(Noyaux, WholeStepInOneSweepMatchesTheHalfStepsAndSources) {
  Etat etat = Champs();
  CouchesAleatoires(etat);
  SourcesEssai.clear();
  for (int i = 0; i <= grille.X; i++) {
    SourcesEssai.push_back({false, i, (7 * i) % grille.Y, 0.75f});
    if (i == grille.X) break;
    SourcesEssai.push_back({true, i, (5 * i) % (grille.Y + 1), 0.5f});
    if (i % 3 == 0) SourcesEssai.push_back({true, i, i % 2 == 0 ? 0 : grille.Y, 0.25f});
    if (i % 4 == 0) SourcesEssai.push_back({false, i, (7 * i) % grille.Y, -1.5f});
  }
  auto demiPas = [] {
    CalculDemiPasVitesses();
    SourcesEssaiLignes(0, grille.X + 1);
    CalculDemiPasContraintes();
  };
  // 1 to 3 threads, blocks of one or two rows, and more threads than rows.
  for (int th : {1, 2, 3, 64, 160}) {
    omp_set_num_threads(th);
    const std::string quoi = "threads " + std::to_string(th);
    Comparer(etat, [] { CalculPasBalayageUnique(SourcesEssaiLignes); }, demiPas, quoi);
    Comparer(etat, [] { CalculPasBalayageUnique(nullptr); },
             [] {
               CalculDemiPasVitesses();
               CalculDemiPasContraintes();
             },
             quoi + ", no sources");
  }
}

INSTANTIATE_TEST_SUITE_P(CartesAleatoires, Noyaux, ::testing::ValuesIn(Cas_),
                         [](const ::testing::TestParamInfo<Cas>& i) { return "cas" + std::to_string(i.index); });

}  // namespace
