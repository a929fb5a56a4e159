// The settings of the parameter file in one table: for each setting its
// keys (aliases in scan order, the key scanned later winning), how a value
// is converted, its default, its accepted range, its unit and where it is
// stored.  The parameter reader scans the rows stage by stage, the check
// tool and `wave2d-check --settings` walk them, and the Python toolkit reads
// the export.  The recording switches have their own table (grandeurs.h),
// the array-list counts theirs (barrettes.h).
//
// A new setting is a row here (and its member in input.h); the reader then
// reads it, the check knows its keys and the export lists it.
#pragma once

#include <cstdio>

// Offset of the value field: the 32nd character of a key line.
constexpr int ColonneValeur = 31;

// How a key's value field is converted: "%i", "%lf", "%lf" then inverted
// (a frequency key that stores a period), or one "%s" word.
enum class Conversion { Entier, Reel, Frequence, Mot };

struct CleReglage {
  const char* texte;
  Conversion conversion;
};

// When the reader scans a row: the stages run in this order, with the
// derived values and the checks between them (params.cpp).  Fichiers rows
// are read by the start-up before the parameter file proper (map names).
enum class Etape { Fichiers, Temps, Couches, Marqueurs, Sorties, Sources };

struct Reglage {
  const char* nom;      // name in exports and listings
  Etape etape;
  CleReglage cles[4];          // aliases in scan order, null-ended
  void* cible;          // int*, double* or char[taille]; null: read by its user (Fichiers)
  int taille;           // bytes of a word setting's buffer
  double defaut;        // default value (words: empty)
  double minimum;       // accepted range (-inf/+inf: none), the maximum included
  bool minimumExclu;    // the minimum itself is refused
  double maximum;
  const char* unite;    // "" when it has none
  const char* sens;     // one line for listings
  // The keys this program added over the original file format take their
  // whole value: a value with anything but blanks after its number, or with
  // no number, or beyond the 32-bit range of an integer, or not finite, is
  // refused with the setting's name and what it takes (permis).  The
  // original keys keep their reading, where a stored file may carry text
  // after a number, and the check warns of it.
  bool valeurEntiere = false;
  const char* permis = nullptr;
};
extern const Reglage Reglages[];
extern const int NbReglages;

// The keys that open lists rather than set a value: the selected snapshot
// times, the materials list and the photoacoustic coefficient list (each
// list ends at its closing key).
constexpr const char* CleInstantanesSelectionnes = "Number of selected Snapshots";
constexpr const char* CleDebutMateriaux = "Starts Materials List";
constexpr const char* CleFinMateriaux = "Ends Materials List";
constexpr const char* CleDebutCoefficients = "Starts Coefficient List";
constexpr const char* CleFinCoefficients = "Ends Coefficient List";

// The row of a setting, by its name; null when there is none.
const Reglage* ReglageNomme(const char* nom);

// Sets every row with a target to its default (words: empty).
void ReglagesParDefaut();

// Scans the keys of every row of the stage, in table order, into its target.
// Returns the number of matching lines of word rows (a word found or not).
int LectureReglages(std::FILE* f, Etape etape);

// Scans the keys of one row; a word row reads into mot (taille bytes) when
// given, else into its target.  Returns the number of matching lines.
int LectureReglage(std::FILE* f, const Reglage& r, char* mot = nullptr, int taille = 0);
