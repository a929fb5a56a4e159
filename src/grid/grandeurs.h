// The recorded quantities: every snapshot and maximum-map quantity in one
// table, with its switch, the keys that set it, the array it is written
// from and its shape.  The parameter reader fills the switches, the grid
// creates the arrays they call for, the writers, the run and the check tool
// walk the table, and `wave2d-check --quantities` exports it for the Python
// toolkit.  A new quantity is a row here and its computation in the writer.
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
struct Grandeur {
  const char* nom;        // file stem, and the name in messages and listings
  const char* libelle;    // its name in titles and colour bars
  const char* unite;      // the unit of its values
  bool maximum;           // a maximum map rather than snapshots
  const char* cles[4];    // the keys that set the switch, in scan order, null-ended
  float** tableau;        // a snapshot of a stored field: that field (null: computed or a maximum map)
  Forme forme;            // the shape of what is written
  float** source;         // a maximum map of a stored field: that field (null: computed)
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
