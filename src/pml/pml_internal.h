// Shared by the layer files: the damped update, the table of the layers and
// the context of one layer update.
#pragma once

#include "common/common.h"
#include "input/input.h"
#include "pml/pml.h"
#include "solver/noeud.h"

// One layer of the run: what it is, when it exists, its arrays, and buffers
// of its own, so that the layers of a half step can be refilled and updated
// at the same time.
struct CouchePML {
  const char* nom;
  const int* code;     // the edge's code; for a corner, the code of its x edge
  const int* codeY;    // the code of a corner's y edge; null for an edge
  const int* longueur; // N of an edge (&Y or &X); null for a corner
  bool partieIY;       // the damped part I is the _Y part (the y edges)
  float* tableaux[10];  // each field's _X then _Y part, in the order of creation
  unsigned char* carte = nullptr; // its materials: the grid's boundary cells
  float* ligne = nullptr;         // an edge's interface line (the grid's edge nodes)
  float* tampon02 = nullptr;      // an edge's CoinJp end, a corner's BordI side
  float* tampon03 = nullptr;      // an edge's CoinJm end, a corner's BordJ side
  double* coefficients = nullptr; // the column coefficients of its updates
  // Convolutional layer (TypePML 1): the memory variables of the derivatives
  // across the layer, four for an edge, eight for a corner (cpml.cpp).  The
  // full fields are then held in the _X parts; the _Y parts all point at one
  // shared block of zeros, so that every reader of a physical value (the
  // grid's edge nodes, the refills) finds the sum it expects.
  float* memoires[8] = {};
  // An edge damped along itself: the ChoixMPML of its N cell columns, then of
  // its N+1 node columns, formed with its column coefficients.
  unsigned char* choix = nullptr;
  int choixUnique = -1; // the choice of all its columns when they agree, else -1
  // An edge's materials and column coefficients, formed at its first half
  // step after the creation: the map and the material tables do not change
  // during a run.
  bool coefficientsPrets = false;

  bool Coin() const { return codeY != nullptr; }
  bool Existe() const { return *code == 0 && (codeY == nullptr || *codeY == 0); }
};

// Doubles of coefficient storage a layer update needs: twelve per column of
// an edge of n cells (both half steps), the four damping factors of each of
// the w rows of a corner.
inline long long CoefficientsCouche(bool coin, long long n) { return coin ? 4 * n : 12 * (n + 1); }

// What a layer update reads besides its ten arrays: the layer's materials,
// the neighbour values and the stiffness tables, from the layer's own
// buffers.
struct EntreesCouche {
  const unsigned char* carte;
  const float* ligne;   // BlocI: the grid's interface line (edges)
  const float* plus;    // CoinJp (edges), BordI (corners)
  const float* moins;   // CoinJm (edges), BordJ (corners)
  double *cii, *cjj, *cij, *cijij;
  const VueEtat* etat = &EtatRun(); // the materials and the settings the rows read
  const ProfilsCouches* profils = &::profils; // the layers' profiles
};

// The split layer's damping at profile index n (pml.h), formed once per row
// or column.
inline Amortissement AmortissementPML(const EntreesCouche& e, int n) {
  const double d = e.profils->AttenuationPML[n];
  const double dt = e.etat->p.DeltaT;
  return {1.0 - dt * d, 1.0 / (1.0 + dt * d)};
}

// One edge-layer update: the ten arrays in role order (Vi_I .. Tij_J), the
// side's frame, its inputs, and storage for CoefficientsCouche(false, N)
// doubles.  Preparation forms the column coefficients; then the rows
// r = 0 .. W are independent of one another and of every other layer.
struct CalculBord {
  float* t[10];
  float* psi[4]; // convolutional layer: memory variables of Vi, Vj, Tii and Tjj, Tij
  // Multi-axial damping (BordMultiAxial): the memory variables of the same
  // fields' derivatives along the layer; all null otherwise.
  float* psiJ[4];
  // The choice (ChoixMPML) of each cell column (Vi, Tii, Tjj: N) and each
  // node column (Vj, Tij: N+1).
  const unsigned char* choixCellule;
  const unsigned char* choixNoeud;
  int choixUnique; // the choice of every column when they all agree, else -1
  int N;
  double s;
  int codeMoins, codePlus;
  EntreesCouche e;
  double* coef;
};
// An edge's column coefficients (PreparationBord*): twelve columns of N+1
// doubles, those of the velocities, the per-step factors, those of the
// stresses.
enum ColonneCoef { QI, SQI, QJ, SQJ, FI, FJ, KII, KIJ, LIJ, LJJ, MU, SMU };
inline double* Colonne(const CalculBord& b, int k) { return b.coef + static_cast<long long>(k) * (b.N + 1); }

// Fills the frame from the name (Xp, Xm, Yp, Ym); false for any other name.
bool CadreBord(CalculBord& b, const char* nom);
void PreparationBordVitesses(CalculBord& b);
void LigneBordVitesses(const CalculBord& b, int r);
void PreparationBordContraintes(CalculBord& b);
void LigneBordContraintes(const CalculBord& b, int r);

// One corner update, likewise: the ten arrays Vx_X .. Txy_Y, the signs, the
// inputs, and storage for CoefficientsCouche(true, W) doubles; rows a = 0 .. W.
struct CalculCoin {
  float* t[10];
  float* psi[8]; // convolutional layer: each of Vx, Vy, Txx and Tyy, Txy, along x then y
  double sx, sy;
  EntreesCouche e;
  double* coef; // the damping factors of the columns
  double qx, qy, k[4], k33x, k33y;
  unsigned char choixMPML = MPMLAucun; // ChoixMPML of the corner's material (cpml.cpp)
};
bool SignesCoin(const char* nom, double* sx, double* sy);
void PreparationCoinVitesses(CalculCoin& c);
void LigneCoinVitesses(const CalculCoin& c, int a);
void PreparationCoinContraintes(CalculCoin& c);
void LigneCoinContraintes(const CalculCoin& c, int a);

// Refills into given buffers, for the named layer.  They return false for an
// unknown name.  An edge's
// materials are copied when carte is not null.
bool RemplissageContraintesBord(const char* nom, unsigned char* carte, float* ligne, float* plus, float* moins);
bool RemplissageVitessesBord(const char* nom, unsigned char* carte, float* ligne, float* plus, float* moins);
bool RemplissageContraintesCoin(const char* nom, unsigned char* carte, float* bordI, float* bordJ);
bool RemplissageVitessesCoin(const char* nom, unsigned char* carte, float* bordI, float* bordJ);
// The stiffness tables of an edge (Cii along its normal) or a corner.
void RaideursCouche(const char* nom, EntreesCouche& e);

// Array k (the table's order: each field's _X then _Y part, role order) of a
// layer, null when it does not exist: what a test needs to reach a layer by
// its old name.
float*& TableauCouche(IdCouche couche, int k);

// The convolutional layer (cpml.cpp): the rows of an edge and of a corner,
// on the full fields t[0], t[2], ... (role order) and the memory variables
// psi, with the column coefficients of the split layer's preparations.
void LigneBordVitessesCPML(const CalculBord& b, int r);
void LigneBordContraintesCPML(const CalculBord& b, int r);
void LigneCoinVitessesCPML(const CalculCoin& c, int a);
void LigneCoinContraintesCPML(const CalculCoin& c, int a);

void CalculProfilCPML(double frequenceCentrale);

// One formulation of the layers: its row kernels and what it stores.  The
// layer table dispatches every row through the formulation of the run.
struct GenreCouche {
  TypeCouche type;
  const char* nom;
  // Whole fields in the _X parts and memory variables of the derivatives in
  // place of the _Y parts (which point at one block of zeros), with a
  // profile of its own (profil) beside the damping profile.
  bool memoires;
  void (*bordVitesses)(const CalculBord& b, int r);
  void (*bordContraintes)(const CalculBord& b, int r);
  void (*coinVitesses)(const CalculCoin& c, int a);
  void (*coinContraintes)(const CalculCoin& c, int a);
  void (*profil)(double frequenceCentrale);
};
// The row of a "PML Type" value (the reader accepts only values with a row).
const GenreCouche& GenreDe(int typePML);

// The multi-axial layer (M-PML, cpml.cpp): an edge layer damped along itself
// as well as across.  Two ratios of the damping along to the damping across:
//  - RatioAutoMPML in every column of an edge layer that meets a free or
//    rigid edge (code 2 or 3) under the convolutional layer.  The guided
//    waves between that edge and the opposite side include backward waves
//    (the S1 Lamb branch below its zero-group-velocity point), which a layer
//    damped across itself alone amplifies.  Measured on aluminium strips
//    between free or rigid edges: 0.01 holds with Vmax in PML at the
//    solid's speed but not at 1.5 (a profile four times weaker); 0.03 holds
//    every variant tried (Vmax in PML 0.5 to 6.4, W 5 to 20, alpha 0,
//    kappa 5, a fluid-solid interface).  The price: the echo of a Rayleigh
//    wave entering such a layer, -61.4 dB without, is -50.4 dB (-58.9 at
//    0.01, -45.4 at 0.05).  RatioAutoMPML is in pml.h.
//  - MPML Ratio, when set, in the columns whose material breaks the
//    anisotropy condition (AnisotropieHorsLimite), and in the corners of
//    such a material.  Elsewhere it would only cost absorption: at 0.2 the
//    echo of an isotropic solid at normal incidence rises from -82 to
//    -44 dB.
// Whether an edge layer holds memory variables along itself.
bool BordMultiAxial(int codeMoins, int codePlus);
// The damping along the layer in a column of material m: RatioMPML,
// RatioAutoMPML or none.
unsigned char ChoixMateriauMPML(int m, bool autoBord);
