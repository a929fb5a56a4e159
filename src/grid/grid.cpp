#include "grid/grid.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstdlib>

#include "common/common.h"
#include "grid/grandeurs.h"

Grille grille;


// A time step sweeps every field array from end to end, and on 4 KiB pages a
// large grid spends much of the step on address translation.  The whole 2 MiB
// pages that lie inside a block are offered to the kernel as huge pages
// (transparent huge pages in "madvise" mode), so that the block's resident
// size stays what it was; the values are the same either way.
static void ConseilGrandesPages(void* bloc, std::size_t octets) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t grande = std::uintptr_t{1} << 21;
  const std::uintptr_t debut = reinterpret_cast<std::uintptr_t>(bloc);
  const std::uintptr_t a = (debut + grande - 1) & ~(grande - 1), b = (debut + octets) & ~(grande - 1);
  if (b > a) (void)madvise(reinterpret_cast<void*>(a), b - a, MADV_HUGEPAGE);  // advice only
#else
  (void)bloc;
  (void)octets;
#endif
}

void* AllocationZero(std::size_t count, std::size_t taille) {
  // A block larger than the machine could only be had lazily, and the run
  // would be killed when it comes to use it.
  if (taille != 0 && count > LimiteMemoire() / taille) ArretSurErreur("Error: not enough memory\n");
  void* bloc = std::calloc(count > 0 ? count : 1, taille);
  if (bloc == nullptr) ArretSurErreur("Error: not enough memory\n");
  ConseilGrandesPages(bloc, count * taille);
  return bloc;
}

namespace {

bool Toujours() { return true; }
template <IdGrandeur G> bool Active() { return Grandeurs[G].interrupteur != 0; }
bool Visqueux() { return parametres.TypeAbsorption == 1; }

}  // namespace

const ChampGrille ChampsGrille[] = {
    {&grille.Vx, FormeFaceX, Toujours},
    {&grille.Vy, FormeFaceY, Toujours},
    {&grille.Txx, FormeCellule, Toujours},
    {&grille.Tyy, FormeCellule, Toujours},
    {&grille.Txy, FormeNoeud, Toujours},
    {&grille.Ux, FormeFaceX, Active<SnapshotUx>},
    {&grille.Uy, FormeFaceY, Active<SnapshotUy>},
    {&grille.Vx_Old, FormeFaceX, Visqueux},
    {&grille.Vy_Old, FormeFaceY, Visqueux},
};
const int NbChampsGrille = sizeof ChampsGrille / sizeof ChampsGrille[0];

Forme FormeDe(float* const* tableau) {
  for (const ChampGrille& c : ChampsGrille)
    if (c.tableau == tableau) return c.forme;
  for (const Grandeur& g : ToutesGrandeurs())
    if (g.maximum && &g.carte == tableau) return g.forme;
  return FormeCellule;  // the maps and every array not in the table
}

void AllocationChamps() {
  // The map header check keeps (X+1)*(Y+1) < 2^31.
  grille.Carte = AllocationTableau<unsigned char>(FormeCellule.Elements());
  if (parametres.ModePhotoAc != 0) grille.CartePhotoAc = AllocationTableau<unsigned char>(FormeCellule.Elements());
  for (const ChampGrille& c : ChampsGrille)
    if (c.existe()) *c.tableau = AllocationTableau<float>(c.forme.Elements());
  for (Grandeur& g : ToutesGrandeurs())
    if (g.maximum && g.interrupteur != 0) g.carte = AllocationTableau<float>(g.forme.Elements());
}

template <class T> static void Liberation(T*& p) {
  std::free(p);
  p = nullptr;
}

void LiberationChamps() {
  Liberation(grille.Carte);
  Liberation(grille.CartePhotoAc);
  for (const ChampGrille& c : ChampsGrille) Liberation(*c.tableau);
  for (Grandeur& g : ToutesGrandeurs()) Liberation(g.carte);
}

namespace {
const bool LiberationInscrite = InscriptionLiberation(LiberationChamps);
}  // namespace
