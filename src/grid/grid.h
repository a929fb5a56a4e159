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

extern int X, Y; // grid size in cells, from the geometry map header

extern unsigned char* Carte;        // X*Y material indices
extern unsigned char* CartePhotoAc; // X*Y photoacoustic indices (photoacoustic mode only)

extern float* Vx;  // (X+1)*Y
extern float* Vy;  // X*(Y+1)
extern float* Txx; // X*Y
extern float* Tyy; // X*Y
extern float* Txy; // (X+1)*(Y+1)
extern float* Ux;  // like Vx, when SnapshotUx is on
extern float* Uy;  // like Vy, when SnapshotUy is on

extern float* MaxTxx;  // X*Y
extern float* MaxTyy;  // X*Y
extern float* MaxTxy;  // (X+1)*(Y+1)
extern float* MaxVx;   // (X+1)*Y
extern float* MaxVy;   // X*(Y+1)
extern float* MaxV;    // X*Y
extern float* MaxEc;   // X*Y
extern float* MaxCurl; // (X-1)*(Y-1)
extern float* MaxDiv;  // X*Y

extern float* Vx_Old; // copies of Vx, Vy at the start of a step (TypeAbsorption 1)
extern float* Vy_Old;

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
// Bytes of every array that AllocationGrilles will create with the current
// settings.
unsigned long long OctetsGrilles();
// Refuses the run with "Error: not enough memory" when the grid arrays would
// not fit, before any of them is allocated.
void VerificationMemoire();

// Creates every grid-sized array (fields, maps, maxima, absorbing layers and
// their buffers) zero-filled, under exactly its condition.
void AllocationGrilles();
// Releases everything the run holds; safe at any time, pointers left null.
void LiberationMemoire();
