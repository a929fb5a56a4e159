// Staggered grid and field storage.
//
// Cell (i, j) covers [iH, (i+1)H] x [jH, (j+1)H].  In units of H:
//
//     Txx, Tyy, Carte  at (i+1/2, j+1/2)   cell centre        X   x Y
//     Vx               at (i,     j+1/2)   x-face             X+1 x Y
//     Vy               at (i+1/2, j    )   y-face             X   x Y+1
//     Txy              at (i,     j    )   cell corner        X+1 x Y+1
//
//        (i,j+1) Txy ------ Vy(i,j+1) ------ Txy (i+1,j+1)
//               |                             |
//          Vx(i,j)       Txx(i,j) Tyy(i,j)    Vx(i+1,j)
//               |                             |
//        (i,j)   Txy ------ Vy(i,j)   ------ Txy (i+1,j)
//
// Every grid array is one contiguous block; element (i, j) sits at i*ny + j,
// ny being that array's extent along y, so y runs fastest.
#pragma once

#include <cstddef>

#include "common/common.h"  // LiberationMemoire, which releases the grid with the rest

// The grid: its size, its maps and the arrays of its fields, which it owns
// (AllocationChamps, LiberationChamps).
struct Grille {
  int X = 0, Y = 0; // grid size in cells, from the geometry map header

  unsigned char* Carte = nullptr;        // X*Y material indices
  unsigned char* CartePhotoAc = nullptr; // X*Y photoacoustic indices (photoacoustic mode only)

  float *Vx = nullptr, *Vy = nullptr, *Txx = nullptr, *Tyy = nullptr, *Txy = nullptr; // the five field components
  float *Ux = nullptr, *Uy = nullptr; // displacements, under SnapshotUx and SnapshotUy
  // The maximum maps are owned by their rows (grid/grandeurs.h).
  float *Vx_Old = nullptr, *Vy_Old = nullptr; // copies of Vx, Vy at the start of a step (TypeAbsorption 1)
};
extern Grille grille;

// Extents of a staggered array, as offsets from the cell counts: the cell
// centres are X x Y, the x-faces X+1 x Y, the y-faces X x Y+1, the nodes
// X+1 x Y+1, the nodes off the edges X-1 x Y-1.
struct Forme {
  int dx, dy;
  int Nx() const { return grille.X + dx; }
  int Ny() const { return grille.Y + dy; }
  // Element count in 64 bits; 0 when an extent is not positive.
  long long Elements() const {
    const long long nx = Nx(), ny = Ny();
    return nx > 0 && ny > 0 ? nx * ny : 0;
  }
};
constexpr Forme FormeCellule{0, 0}, FormeFaceX{1, 0}, FormeFaceY{0, 1}, FormeNoeud{1, 1},
    FormeNoeudInterieur{-1, -1};

// The float arrays of the grid, each with its shape and the condition under
// which it exists, in the order of creation.  This table is the one place
// where the shapes are stated: allocation, the memory count, the health
// check and the writers all take them from here.
struct ChampGrille {
  float** tableau;
  Forme forme;
  bool (*existe)();
};
extern const ChampGrille ChampsGrille[];
extern const int NbChampsGrille;
// The shape of a grid array, named by the address of its pointer (&Vx).
Forme FormeDe(float* const* tableau);

// Zero-filled block of count elements of taille bytes; refuses the run with
// "Error: not enough memory" when it cannot be had. count 0 gives a valid block.
void* AllocationZero(std::size_t count, std::size_t taille);
template <class T> T* AllocationTableau(long long count) {
  return static_cast<T*>(AllocationZero(count > 0 ? static_cast<std::size_t>(count) : 0, sizeof(T)));
}

// Bytes a block may take, and the run's grid arrays together: the machine's
// physical memory unless set to a lower value before start-up.
extern unsigned long long MemoireDisponible;
unsigned long long LimiteMemoire();
// Bytes of every array that AllocationChamps will create with the current
// settings.
unsigned long long OctetsChamps();

// Creates the grid's own arrays (fields, maps, maxima) zero-filled, under
// exactly its condition; the run's AllocationGrilles (step/step.h) adds the
// absorbing layers.  LiberationChamps releases them (safe at any time,
// pointers left null); it is inscribed in LiberationMemoire (common.h).
void AllocationChamps();
void LiberationChamps();
