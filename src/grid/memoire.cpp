// The memory a run needs, checked before it is taken.  calloc of a block the
// machine cannot hold may still succeed (pages are only given when touched),
// and the run is then killed by the system without a word; counting first
// turns this into an error message.
#include <unistd.h>

#include "common/common.h"
#include "grid/grandeurs.h"
#include "grid/grid.h"

unsigned long long MemoireDisponible = 0;

unsigned long long LimiteMemoire() {
  if (MemoireDisponible == 0) {
    const long pages = ::sysconf(_SC_PHYS_PAGES), taille = ::sysconf(_SC_PAGE_SIZE);
    MemoireDisponible = pages > 0 && taille > 0 ? static_cast<unsigned long long>(pages) * taille : ~0ULL;
  }
  return MemoireDisponible;
}

// The arrays of AllocationChamps, from the same tables: the grid's fields
// and maps.
unsigned long long OctetsChamps() {
  unsigned long long flottants = 0;
  for (int k = 0; k < NbChampsGrille; k++)
    if (ChampsGrille[k].existe()) flottants += ChampsGrille[k].forme.Elements();
  for (const Grandeur& g : ToutesGrandeurs())
    if (g.maximum && g.interrupteur != 0) flottants += g.forme.Elements();
  const unsigned long long cartes = FormeCellule.Elements() * (parametres.ModePhotoAc != 0 ? 2 : 1);
  return flottants * sizeof(float) + cartes;
}
