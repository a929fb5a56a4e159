// Maximum maps: for every grid position, the largest absolute value a
// quantity has reached since the start of the run.  They are folded in at
// every step and written, in the snapshot format with a time field of 0, at
// every snapshot time and once more at the end; they are never reset.
//
// A map of a stored field folds it node by node; a computed one folds its
// row of the table (grid/grandeurs.cpp) row by row.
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

// Every map switched on, inside the parallel region: the rows of each shared
// among the threads.  A map of a stored field takes its values node by node;
// a computed one is formed row by row from the velocities.
void MiseAJourCartes() {
  const int nx = grille.X;
  for (const Grandeur& g : ToutesGrandeurs())
    if (g.maximum && g.interrupteur != 0 && g.source != nullptr && g.carte != nullptr)
      MiseAJourChamp(g.carte, *g.source, g.forme.Elements());
  for (const Grandeur& g : ToutesGrandeurs()) {
    if (!g.maximum || g.interrupteur == 0 || g.source != nullptr || g.carte == nullptr) continue;
    const int largeur = g.forme.Ny(), debut = PremiereLigne(g);
#pragma omp for schedule(static) nowait
    for (int i = debut; i < nx; i++) {
      g.calcul(LigneDesChamps(i, milieu.TableLegerete), g.carte + static_cast<long long>(i - debut) * largeur);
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
    char chemin[TailleChemin];
    CheminImage(chemin, NomFichierImage(g, 0).c_str());
    if (!EcritureSnp2D(chemin, g.forme.Nx(), g.forme.Ny(), 0.0, g.carte))
      ArretSurErreur("Problem with directory ImageData\n");
  }
}
