// Parameter input: the text parameter file and the medium description.
// LectureParametres fills every global declared here and the recording
// switches of grid/grandeurs.h.
#pragma once

#include <cstdio>

#include "grid/grandeurs.h"  // the recording switches, TypeAbsorption and ModePhotoAc
#include "input/reglages.h"  // the settings table

// --- Medium ------------------------------------------------------------------
// The materials, as eleven tables of 256 doubles indexed by a material byte,
// and the photoacoustic source.
struct Milieu {
  double* TableLegerete = nullptr; // 1/density
  double *TableC11 = nullptr, *TableC22 = nullptr, *TableC12 = nullptr, *TableC33 = nullptr;
  double *TableX11 = nullptr, *TableX22 = nullptr, *TableX12 = nullptr, *TableX33 = nullptr;
  double* TableQModel = nullptr;       // amplitude left after one step (TypeAbsorption 2)
  double* TableCoeffPhotoAc = nullptr; // photoacoustic coefficient
  int XPhotoAc = 0, YPhotoAc = 0;
  double* SignalPhotoAc = nullptr; // IndiceTempsMax samples
};
extern Milieu milieu;

// A view of the run's state, handed to the kernels: the grid (its size, its
// map, and its fields, which a kernel writes through their pointers), the
// materials and the settings.  A kernel names what it uses from it at its
// start; the run hands down the view of its own state (EtatRun).
struct VueEtat {
  const Grille& g;
  const Milieu& m;
  const Parametres& p;
};
// The view of the run's own state (the one object, made at the first call).
const VueEtat& EtatRun();
inline VueEtat EtatCourant() { return EtatRun(); }

// Creates the eleven tables with the water defaults.
void CreationTablesMateriaux();

// Opens an input file for reading when it is a regular file once links are
// followed; anything else (missing, a directory, a FIFO, a device) gives null,
// exactly as a missing file does.
std::FILE* OuvertureEntree(const char* chemin);

// Opens Repertoire + "Parametres.ini2D", else Repertoire + "Parameters.ini2D",
// for reading; chemin (500 bytes) receives the name tried last.  Null when
// neither opens.
std::FILE* OuvertureParametres(char* chemin);
// Stops the run with "NOM NOT FOUND ...", saying on standard error when the
// run directory is a folder given without its "/".
[[noreturn]] void ArretParametresIntrouvables(const char* nom);

// Reads the whole parameter file of Repertoire (needs X, Y, ModePhotoAc).
void LectureParametres();

// Key scan: calls action(line) for every line of f, from its start, that
// contains cle.  The action may read further lines of f (lists); the scan goes
// on from wherever the action left the file.  cible is the setting the key
// fills (null for list delimiters), told to the observer below.
template <class Action>
void PourChaqueLigneCle(std::FILE* f, const char* cle, Action action, const void* cible = nullptr);

// Observer of the key scan, for tools that explain a parameter file (null
// during a run).  Told of every key as its scan starts (debut and fin -1), and
// of every matching line twice: before its action (fin -1) and once the action
// is done; debut is the offset of the line in the file, fin where the action
// left the file (after any list).  The hook is crochets.ObservateurCle.

// Single-value keys: the value field starts at the 32nd character; the last
// readable matching line wins, an unreadable one leaves the value unchanged.
void LectureCleEntier(std::FILE* f, const char* cle, int* valeur);
void LectureCleReel(std::FILE* f, const char* cle, double* valeur);
// "%s" value into mot (taille bytes); returns the number of matching lines.
int LectureCleMot(std::FILE* f, const char* cle, char* mot, int taille);

// Values of one materials-list line in the form that TypeAbsorption selects
// (m, then 5 or 11 doubles into valeurs); returns the sscanf count.  A line
// that yields fewer than 6 (12) values stores nothing.
int LectureValeursMateriau(const char* ligne, int* m, double valeurs[11]);

// Reads the next line of f into ligne (500 bytes); an exhausted file gives an
// empty line, so descriptors missing at the end of the file read as zero.
void LectureLigne(std::FILE* f, char* ligne);

constexpr int TailleLigne = 500;

// --- Stability of the time step (stabilite.cpp) ------------------------------
// The leapfrog scheme is stable while DeltaT^2 lambda L <= H^2 in every
// material, with L its reciprocal density and lambda the largest eigenvalue of
// the grid's fastest mode (kx = ky = pi/H) times the square of the sum of the
// magnitudes of the spatial stencil's coefficients on one side of a node
// (common/stencils.h): 1 for the second-order staggered difference.
// SommeCoefficientsStencil() is that sum for the run's "Spatial Order".
double SommeCoefficientsStencil();

// For material m: true when DeltaT is beyond its stability limit under a
// stencil whose magnitudes sum to sommeCoefficients, with *vmaxRequise the
// Vmax that brings the run's step back within it.  A material whose product
// is not finite, or whose reciprocal density is not above 0, is not judged
// (false).
bool PasDeTempsAuDelaDeLaLimite(int m, double sommeCoefficients, double* vmaxRequise);

// Stops the run, at the first material of presents (in increasing index)
// whose step is beyond the limit: "Error: the time step is beyond the
// stability limit of material M: Vmax must be at least V".
void VerificationLimiteStabilite(const bool presents[256], double sommeCoefficients = SommeCoefficientsStencil());
// The same for the materials of a loaded map of nbCellules cells.
void VerificationLimiteStabiliteCarte(const unsigned char* carte, long long nbCellules,
                                      double sommeCoefficients = SommeCoefficientsStencil());

// ---------------------------------------------------------------------------
#include <cstring>
template <class Action> void PourChaqueLigneCle(std::FILE* f, const char* cle, Action action, const void* cible) {
  char ligne[TailleLigne];
  std::rewind(f);
  if (crochets.ObservateurCle != nullptr) crochets.ObservateurCle(cle, cible, -1, -1);
  long debut = 0;
  while (std::fgets(ligne, TailleLigne, f) != nullptr) {
    if (std::strstr(ligne, cle) != nullptr) {
      if (crochets.ObservateurCle != nullptr) crochets.ObservateurCle(cle, cible, debut, -1);
      action(ligne);
      if (crochets.ObservateurCle != nullptr) crochets.ObservateurCle(cle, cible, debut, std::ftell(f));
    }
    if (crochets.ObservateurCle != nullptr) debut = std::ftell(f);
  }
}
