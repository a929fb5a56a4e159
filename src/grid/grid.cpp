#include "grid/grid.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstdlib>

#include "common/common.h"
#include "grid/grandeurs.h"

int X = 0, Y = 0;
unsigned char* Carte = nullptr;
unsigned char* CartePhotoAc = nullptr;
float *Vx = nullptr, *Vy = nullptr, *Txx = nullptr, *Tyy = nullptr, *Txy = nullptr;
float *Ux = nullptr, *Uy = nullptr;
float *MaxTxx = nullptr, *MaxTyy = nullptr, *MaxTxy = nullptr, *MaxVx = nullptr, *MaxVy = nullptr;
float *MaxV = nullptr, *MaxEc = nullptr, *MaxCurl = nullptr, *MaxDiv = nullptr;
float *Vx_Old = nullptr, *Vy_Old = nullptr;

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
template <const int* Interrupteur> bool Active() { return *Interrupteur != 0; }
bool Visqueux() { return TypeAbsorption == 1; }

}  // namespace

const ChampGrille ChampsGrille[] = {
    {&Vx, FormeFaceX, Toujours},
    {&Vy, FormeFaceY, Toujours},
    {&Txx, FormeCellule, Toujours},
    {&Tyy, FormeCellule, Toujours},
    {&Txy, FormeNoeud, Toujours},
    {&Ux, FormeFaceX, Active<&SnapshotUx>},
    {&Uy, FormeFaceY, Active<&SnapshotUy>},
    {&MaxTxx, FormeCellule, Active<&SnapshotMaxTxx>},
    {&MaxTyy, FormeCellule, Active<&SnapshotMaxTyy>},
    {&MaxTxy, FormeNoeud, Active<&SnapshotMaxTxy>},
    {&MaxVx, FormeFaceX, Active<&SnapshotMaxVx>},
    {&MaxVy, FormeFaceY, Active<&SnapshotMaxVy>},
    {&MaxV, FormeCellule, Active<&SnapshotMaxV>},
    {&MaxEc, FormeCellule, Active<&SnapshotMaxEc>},
    // The curl lives on the nodes off the edges.
    {&MaxCurl, FormeNoeudInterieur, Active<&SnapshotMaxCurl>},
    {&MaxDiv, FormeCellule, Active<&SnapshotMaxDiv>},
    {&Vx_Old, FormeFaceX, Visqueux},
    {&Vy_Old, FormeFaceY, Visqueux},
};
const int NbChampsGrille = sizeof ChampsGrille / sizeof ChampsGrille[0];

Forme FormeDe(float* const* tableau) {
  for (const ChampGrille& c : ChampsGrille)
    if (c.tableau == tableau) return c.forme;
  return FormeCellule;  // the maps and every array not in the table
}

void AllocationChamps() {
  // The map header check keeps (X+1)*(Y+1) < 2^31.
  Carte = AllocationTableau<unsigned char>(FormeCellule.Elements());
  if (ModePhotoAc != 0) CartePhotoAc = AllocationTableau<unsigned char>(FormeCellule.Elements());
  for (const ChampGrille& c : ChampsGrille)
    if (c.existe()) *c.tableau = AllocationTableau<float>(c.forme.Elements());
}

template <class T> static void Liberation(T*& p) {
  std::free(p);
  p = nullptr;
}

void LiberationChamps() {
  Liberation(Carte);
  Liberation(CartePhotoAc);
  for (const ChampGrille& c : ChampsGrille) Liberation(*c.tableau);
}

namespace {
const bool LiberationInscrite = InscriptionLiberation(LiberationChamps);
}  // namespace
