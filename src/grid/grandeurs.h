// The recorded quantities: every snapshot and maximum-map quantity in one
// table, with its switch, the keys that set it, the array it is written
// from and its shape.  The parameter reader fills the switches, the grid
// creates the arrays they call for, the writers, the run and the check tool
// walk the table, and `wave2d-check --quantities` exports it for the Python
// toolkit.  A new quantity is a row of grandeurs.cpp with its computation
// beside it.
//
// The switches are members of the settings (common/parametres.h).
#pragma once

#include "grid/grid.h"

// --- The table ----------------------------------------------------------------
// One quantity.  Snapshots are written to nom + "_NNN.snp2D" at every
// snapshot time, maximum maps to "Max" + nom + ".snp2D".  A snapshot writes
// the grid array tableau, or, when tableau is null, a quantity computed from
// the velocities at writing time, which then has the shape of the maximum
// map of the same name; a maximum map writes its own map.  A row owns its switch
// and, for a maximum map, the map (created zero-filled with the grid when
// the switch is on, released with it).
//
// A quantity computed from the fields owns its computation, row by row:
// calcul fills (a snapshot) or folds into (a maximum map) row i - p of its
// array from the fields' row i, for i from p = -forme.dx (the curl, which
// lives on the nodes off the edges, starts at row 1) to X - 1.
struct LigneChamps {
  const float* vx;            // row i of Vx (row i + 1 follows at vx + ny)
  const float* vy;            // row i of Vy (row i - 1 precedes at vy - (ny + 1))
  const float* txx;           // row i of Txx
  const float* tyy;           // row i of Tyy
  const float* txy;           // row i of Txy (ny + 1 nodes; row i + 1 at txy + ny + 1)
  const unsigned char* carte; // row i of the map of materials
  int ny;                     // Y
  double r;                   // 1 / H
  const double* legerete;     // 1 / rho of each material
};
using CalculLigne = void (*)(const LigneChamps& q, float* __restrict l);

struct Grandeur {
  const char* nom;        // file stem, and the name in messages and listings
  const char* libelle;    // its name in titles and colour bars
  const char* unite;      // the unit of its values
  bool maximum;           // a maximum map rather than snapshots
  const char* cles[4];    // the keys that set the switch, in scan order, null-ended
  float** tableau;        // a snapshot of a stored field: that field (null: computed or a maximum map)
  Forme forme;            // the shape of what is written
  float** source;         // a maximum map of a stored field: that field (null: computed)
  CalculLigne calcul = nullptr;  // a computed quantity: its row (null: a stored field)
  int interrupteur = 0;   // its switch, non-zero to record
  float* carte = nullptr; // a maximum map: the map
};
extern Grandeur Grandeurs[];
extern const int NbGrandeurs;
// The rows as a range: for (Grandeur& g : ToutesGrandeurs()).
struct PlageGrandeurs {
  Grandeur* begin() const { return Grandeurs; }
  Grandeur* end() const { return Grandeurs + NbGrandeurs; }
};
inline PlageGrandeurs ToutesGrandeurs() { return {}; }

// The rows that code names, by their switches, in table order.  A new row
// needs a name here only if code outside the table refers to it.
enum IdGrandeur {
  SnapshotV, SnapshotEc, SnapshotVx, SnapshotVy, SnapshotUx, SnapshotUy, SnapshotTxx, SnapshotTyy, SnapshotTxy,
  SnapshotCurl, SnapshotDiv, SnapshotMaxV, SnapshotMaxEc, SnapshotMaxVx, SnapshotMaxVy, SnapshotMaxTxx,
  SnapshotMaxTyy, SnapshotMaxTxy, SnapshotMaxCurl, SnapshotMaxDiv
};

// The array a row writes: its stored field, or its own maximum map.
inline float* const* TableauEcrit(const Grandeur& g) { return g.maximum ? &g.carte : g.tableau; }

// Whether a quantity is switched on.
inline bool Actif(IdGrandeur g) { return Grandeurs[g].interrupteur != 0; }

// Whether any maximum map is switched on.
bool MaximaActifs();

// The first grid row of a computed quantity.
inline int PremiereLigne(const Grandeur& g) { return -g.forme.dx; }

// Whether every row has something to write: a stored field, or its
// computation (a row with neither is refused at start-up).
const Grandeur* GrandeurSansCalcul();

// The fields' row i, for a computation.
LigneChamps LigneDesChamps(int i, const double* legerete);

// Velocity derivatives, rounded to single precision as the solver's
// differences are (a uniform field gives exact zeros): the divergence at the
// centre of cell (i, y), the curl at the interior node (i, j + 1), j = 0 ..
// Y - 2, from the rows of LigneChamps.
inline float DivergenceLigne(const float* vx, const float* vy, int ny, int y, double inverseH) {
  const float d = (vx[ny + y] - vx[y]) + (vy[y + 1] - vy[y]);
  return static_cast<float>(d * inverseH);
}
inline float RotationnelLigne(const float* vx, const float* vy, int ny, int j, double inverseH) {
  const float d = (vy[j + 1] - vy[j + 1 - (ny + 1)]) - (vx[j + 1] - vx[j]);
  return static_cast<float>(d * inverseH);
}
