// The time step of the elastodynamic scheme: the interior rows (solver/),
// the grid's edge nodes (bords.cpp) and the absorbing layers (pml/), with the
// velocity sources between the two half steps.  The only place that knows
// all of them together, and the one that shares their work among the threads.
#include <omp.h>

#include "common/common.h"
#include "grid/grid.h"
#include "input/input.h"
#include "pml/pml.h"
#include "solver/solver.h"
#include "common/attente.h"
#include "step/step.h"

namespace {

long long couchesListees = 0;  // PreparationPas's count of layer nodes

// The layers of the step (their node count; 0: none): listed by the time
// loop's first thread when its region starts (they do not change during a
// run), or here outside a region.
long long CouchesDuPas() { return omp_get_level() > 0 ? couchesListees : PreparationCouches(); }

// One half step with one wait of the team in the middle: the layers' refills
// beside the interior rows and the grid's edge nodes, then the layers' rows.
// The interior rows, the grid's edge nodes and the layers' rows of a half
// step all read the other kind of field (stresses for the velocities,
// velocities for the stresses) and write nodes of their own, so they run
// side by side; the refills copy the same fields into the buffers the
// layers' rows read.  Every node sees the operations of the separate
// routines.
// `premier` (null: none) runs on the first thread beside the layers' rows.
template <void (*Interieur)(), void (*Noeuds)(), void (*Remplissage)(), void (*Lignes)()>
void DemiPas(void (*premier)() = nullptr) {
  const long long couches = CouchesDuPas();
  const long long total = static_cast<long long>(grille.X) * grille.Y + couches;
  EnEquipe(total >= SeuilParallele, [couches, premier] {
    if (couches > 0) Remplissage();
#pragma omp single nowait
    Noeuds();
    Interieur();
    if (couches > 0 || premier != nullptr) {
      AttenteEquipe();
      if (premier != nullptr && omp_get_thread_num() == 0) premier();
      if (couches > 0) Lignes();
    }
  });
}

}  // namespace

// A whole time step, velocities then stresses, with the interior rows swept
// once, on the team.  Each thread takes a block of rows [a, b)
// and walks it updating the velocities of row i+1 and then the stresses of
// row i: the stresses of row i read the velocities of rows i-1, i and i+1,
// and the velocities of row i+1 read the stresses of rows i .. i+2 as they
// were at the start of the step, so that both find what the separate half
// steps give them, and every field row goes through the caches once per step
// instead of twice.  What crosses a block's ends is done before the walks
// start:
//   1. everything that reads the stresses of the step's start outside the
//      walks: the velocity layers' refills, the grid's velocity edge nodes,
//      and the velocity rows a and b-1 of every block (their neighbours'
//      walks rewrite the stresses they read);
//   2. the velocity sources of rows a and b-1 (of Vx row X too for the last
//      block), after the edge nodes they may fall on (with its wait, only
//      when there are velocity sources);
//   3. the velocity layers' rows and the walks, the sources of each inner
//      row right after its velocities;
// then, once every velocity of the step is in place, as in
// CalculDemiPasContraintes: the stress layers' refills beside the stress
// edge nodes, and the stress layers' rows, with `premier` beside them.
void CalculPasBalayageUnique(void (*sources)(int debut, int fin), void (*premier)()) {
  const long long couches = CouchesDuPas();
  const int nx = grille.X;
  const long long total = static_cast<long long>(nx) * grille.Y + couches;
  EnEquipe(total >= SeuilParallele, [couches, nx, sources, premier] {
    const long long equipe = omp_get_num_threads(), rang = omp_get_thread_num();
    const int a = static_cast<int>(nx * rang / equipe), b = static_cast<int>(nx * (rang + 1) / equipe);
    // Rows [r, r+1) of the sources, the last row of the grid with Vx row X.
    auto sourcesLigne = [&](int r) {
      if (sources != nullptr) sources(r, r + 1 == nx ? nx + 1 : r + 1);
    };
    if (couches > 0) RemplissageCouchesVitesses();
#pragma omp single nowait
    NoeudsBordsVitesses();
    if (a < b) LigneInterieureVitesses(a);
    if (b - 1 > a) LigneInterieureVitesses(b - 1);
    AttenteEquipe();
    if (sources != nullptr) {
      if (a < b) sourcesLigne(a);
      if (b - 1 > a) sourcesLigne(b - 1);
      AttenteEquipe();
    }
    if (couches > 0) LignesCouchesVitesses();
    for (int i = a; i < b; i++) {
      const int r = i + 1;
      if (r > a && r < b - 1) {
        LigneInterieureVitesses(r);
        sourcesLigne(r);
      }
      LigneInterieureContraintes(i);
    }
    AttenteEquipe();
    if (couches > 0) RemplissageCouchesContraintes();
#pragma omp single nowait
    NoeudsBordsContraintes();
    if (couches > 0 || premier != nullptr) {
      AttenteEquipe();
      if (premier != nullptr && rang == 0) premier();
      if (couches > 0) LignesCouchesContraintes();
    }
  });
}

void PreparationPas() {
  couchesListees = PreparationCouches();
  if (CadreActif()) PreparationCadre();
}

void CalculPasVitessesContraintes(void (*sources)(int debut, int fin), void (*premier)()) {
  if (CadreActif()) {
    CalculPasCadre(sources, premier);
    return;
  }
  const long long cellules = static_cast<long long>(grille.X) * grille.Y;
  const int equipe = omp_get_level() > 0 ? omp_get_num_threads()
                     : cellules >= SeuilParallele ? omp_get_max_threads()
                                                  : 1;
  if (BalayageUnique(cellules, equipe)) {
    CalculPasBalayageUnique(sources, premier);
    return;
  }
  CalculDemiPasVitesses();
  if (sources != nullptr) ParLePremier([sources] { sources(0, grille.X + 1); });
  DemiPas<LignesInterieuresContraintes, NoeudsBordsContraintes, RemplissageCouchesContraintes,
          LignesCouchesContraintes>(premier);
}

void CalculBordsVitesses() {
  NoeudsBordsVitesses();
  CalculCouchesVitesses();
}

void CalculBordsContraintes() {
  NoeudsBordsContraintes();
  CalculCouchesContraintes();
}

void CalculDemiPasVitesses() {
  DemiPas<LignesInterieuresVitesses, NoeudsBordsVitesses, RemplissageCouchesVitesses, LignesCouchesVitesses>();
}

void CalculDemiPasContraintes() {
  DemiPas<LignesInterieuresContraintes, NoeudsBordsContraintes, RemplissageCouchesContraintes,
          LignesCouchesContraintes>();
}
