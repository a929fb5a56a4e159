// Maximum maps: for every grid position, the largest absolute value a
// quantity has reached since the start of the run.  They are folded in at
// every step and written, in the snapshot format with a time field of 0, at
// every snapshot time and once more at the end; they are never reset.
//
// The speed and kinetic-energy maps take the two velocity components stored
// at the same indices, Vx(i, j) and Vy(i, j), without the averaging to the
// cell centre that the snapshots use: cheaper at every step, but these maps
// are therefore shifted by half a cell from the snapshots of V and Ec, and
// differ from them wherever the velocity varies over a cell.
//
// Every map is folded in row by row, the rows shared among the threads, all
// the maps of a step in one parallel region: each writes its own array and
// reads the fields alone, so they follow one another without a wait.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/attente.h"
#include "common/common.h"
#include "grid/grandeurs.h"
#include "grid/grid.h"
#include "input/input.h"
#include "recording/recording.h"

namespace {

// Only a strictly greater value is kept; a comparison with NaN is false, so a
// NaN never replaces a stored maximum.
inline void Maximum(float& maximum, float valeur) {
  const float q = std::fabs(valeur);
  maximum = q > maximum ? q : maximum;
}

void MiseAJourChamp(float* __restrict maximum, const float* __restrict champ, long long nb) {
#pragma omp for schedule(static) nowait
  for (long long k = 0; k < nb; k++) Maximum(maximum[k], champ[k]);
}

// The maps computed from the velocities, row i of each: u is row i of Vx,
// v row i of Vy, l row i of the map (of the curl, row i-1: it starts at
// i = 1), r = 1/H.
struct LigneMaximum {
  const float* u;
  const float* v;
  const unsigned char* c; // row i of the map of materials
  int ny;
  double r;
};
void LigneMaxDiv(const LigneMaximum& q, float* __restrict l) {
  for (int j = 0; j < q.ny; j++) Maximum(l[j], DivergenceLigne(q.u, q.v, q.ny, j, q.r));
}
void LigneMaxCurl(const LigneMaximum& q, float* __restrict l) {
  for (int j = 0; j < q.ny - 1; j++) Maximum(l[j], RotationnelLigne(q.u, q.v, q.ny, j, q.r));
}
void LigneMaxV(const LigneMaximum& q, float* __restrict l) {
  for (int j = 0; j < q.ny; j++) Maximum(l[j], std::sqrt(q.v[j] * q.v[j] + q.u[j] * q.u[j]));
}
void LigneMaxEc(const LigneMaximum& q, float* __restrict l) {
  const double* legerete = milieu.TableLegerete;
  for (int j = 0; j < q.ny; j++) {
    const float v2 = q.v[j] * q.v[j] + q.u[j] * q.u[j];
    // TableLegerete holds 1/rho: Ec = rho v^2 / 2.
    Maximum(l[j], static_cast<float>(v2 * 0.5 / legerete[q.c[j]]));
  }
}

// The computed maps by their names in the table, with the first row they
// cover (the curl lives on the nodes off the edges).
struct MaximumCalcule {
  const char* nom;
  int premiereLigne;
  void (*ligne)(const LigneMaximum& q, float* __restrict l);
};
const MaximumCalcule MaximaCalcules[] = {
    {"Div", 0, LigneMaxDiv},
    {"Curl", 1, LigneMaxCurl},
    {"V", 0, LigneMaxV},
    {"Ec", 0, LigneMaxEc},
};

// Every map switched on, inside the parallel region: the rows of each shared
// among the threads.  A map of a stored field takes its values node by node;
// a computed one is formed row by row from the velocities.
void MiseAJourCartes() {
  const int nx = grille.X, ny = grille.Y, nyp = grille.Y + 1;
  const double r = 1.0 / parametres.H;
  for (const Grandeur& g : ToutesGrandeurs())
    if (g.maximum && g.interrupteur != 0 && g.source != nullptr && g.carte != nullptr)
      MiseAJourChamp(g.carte, *g.source, g.forme.Elements());
  for (const MaximumCalcule& calcul : MaximaCalcules)
    for (const Grandeur& g : ToutesGrandeurs()) {
      if (!g.maximum || g.interrupteur == 0 || g.source != nullptr || g.carte == nullptr) continue;
      if (std::strcmp(g.nom, calcul.nom) != 0) continue;
      const int largeur = g.forme.Ny(), debut = calcul.premiereLigne;
#pragma omp for schedule(static) nowait
      for (int i = debut; i < nx; i++) {
        const LigneMaximum q{grille.Vx + static_cast<long long>(i) * ny, grille.Vy + static_cast<long long>(i) * nyp,
                           grille.Carte + static_cast<long long>(i) * ny, ny, r};
        calcul.ligne(q, g.carte + static_cast<long long>(i - debut) * largeur);
      }
    }
}

}  // namespace

void UpdateMaxSnapshot() {
  EnEquipe(static_cast<long long>(grille.X) * grille.Y >= SeuilParallele, MiseAJourCartes);
}

// Every map switched on (grid/grandeurs.h), with the shape of its array.
void RecordMaxSnapshot() {
  for (int k = 0; k < NbGrandeurs; k++) {
    const Grandeur& g = Grandeurs[k];
    if (!g.maximum || g.interrupteur == 0 || g.carte == nullptr) continue;
    char nom[64], chemin[TailleChemin];
    std::snprintf(nom, sizeof nom, "Max%s.snp2D", g.nom);
    CheminImage(chemin, nom);
    if (!EcritureSnp2D(chemin, g.forme.Nx(), g.forme.Ny(), 0.0, g.carte))
      ArretSurErreur("Problem with directory ImageData\n");
  }
}
