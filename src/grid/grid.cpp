#include "grid/grid.h"

#include <cstdlib>

#include "input/input.h"
#include "pml/pml.h"
#include "recording/recording.h"
#include "common/common.h"
#include "sources/sources.h"

int X = 0, Y = 0;
unsigned char* Carte = nullptr;
unsigned char* CartePhotoAc = nullptr;
float *Vx = nullptr, *Vy = nullptr, *Txx = nullptr, *Tyy = nullptr, *Txy = nullptr;
float *Ux = nullptr, *Uy = nullptr;
float *MaxTxx = nullptr, *MaxTyy = nullptr, *MaxTxy = nullptr, *MaxVx = nullptr, *MaxVy = nullptr;
float *MaxV = nullptr, *MaxEc = nullptr, *MaxCurl = nullptr, *MaxDiv = nullptr;
float *Vx_Old = nullptr, *Vy_Old = nullptr;

void* AllocationZero(std::size_t count, std::size_t taille) {
  // A block larger than the machine could only be had lazily, and the run
  // would be killed when it comes to use it.
  if (taille != 0 && count > LimiteMemoire() / taille) ArretSurErreur("Error: not enough memory\n");
  void* bloc = std::calloc(count > 0 ? count : 1, taille);
  if (bloc == nullptr) ArretSurErreur("Error: not enough memory\n");
  return bloc;
}

void AllocationGrilles() {
  // Sizes are formed in 64 bits; the map header check keeps (X+1)*(Y+1) < 2^31.
  const long long x = X, y = Y;
  Carte = AllocationTableau<unsigned char>(x * y);
  if (ModePhotoAc != 0) CartePhotoAc = AllocationTableau<unsigned char>(x * y);
  Vx = AllocationTableau<float>((x + 1) * y);
  Vy = AllocationTableau<float>(x * (y + 1));
  Txx = AllocationTableau<float>(x * y);
  Tyy = AllocationTableau<float>(x * y);
  Txy = AllocationTableau<float>((x + 1) * (y + 1));
  if (SnapshotUx != 0) Ux = AllocationTableau<float>((x + 1) * y);
  if (SnapshotUy != 0) Uy = AllocationTableau<float>(x * (y + 1));
  if (SnapshotMaxTxx != 0) MaxTxx = AllocationTableau<float>(x * y);
  if (SnapshotMaxTyy != 0) MaxTyy = AllocationTableau<float>(x * y);
  if (SnapshotMaxTxy != 0) MaxTxy = AllocationTableau<float>((x + 1) * (y + 1));
  if (SnapshotMaxVx != 0) MaxVx = AllocationTableau<float>((x + 1) * y);
  if (SnapshotMaxVy != 0) MaxVy = AllocationTableau<float>(x * (y + 1));
  if (SnapshotMaxV != 0) MaxV = AllocationTableau<float>(x * y);
  if (SnapshotMaxEc != 0) MaxEc = AllocationTableau<float>(x * y);
  if (SnapshotMaxCurl != 0) MaxCurl = AllocationTableau<float>((x - 1) * (y - 1));
  if (SnapshotMaxDiv != 0) MaxDiv = AllocationTableau<float>(x * y);
  if (TypeAbsorption == 1) {
    Vx_Old = AllocationTableau<float>((x + 1) * y);
    Vy_Old = AllocationTableau<float>(x * (y + 1));
  }
  AllocationCouchesPML();
}

template <class T> static void Liberation(T*& p) {
  std::free(p);
  p = nullptr;
}

void LiberationMemoire() {
  Liberation(Carte);
  Liberation(CartePhotoAc);
  Liberation(Vx);
  Liberation(Vy);
  Liberation(Txx);
  Liberation(Tyy);
  Liberation(Txy);
  Liberation(Vx_Old);
  Liberation(Vy_Old);
  Liberation(Ux);
  Liberation(Uy);
  Liberation(MaxTxx);
  Liberation(MaxTyy);
  Liberation(MaxTxy);
  Liberation(MaxVx);
  Liberation(MaxVy);
  Liberation(MaxV);
  Liberation(MaxEc);
  Liberation(MaxCurl);
  Liberation(MaxDiv);
  LiberationCouchesPML();
  Liberation(TableLegerete);
  Liberation(TableC11);
  Liberation(TableC22);
  Liberation(TableC12);
  Liberation(TableC33);
  Liberation(TableX11);
  Liberation(TableX22);
  Liberation(TableX12);
  Liberation(TableX33);
  Liberation(TableQModel);
  Liberation(TableCoeffPhotoAc);
  Liberation(SignalPhotoAc);
  Liberation(SnapshotsTimeSelection);
  LiberationBarrettesSources();
  LiberationBarrettesReception();
}
