// Parameter input: the text parameter file and the medium description.
// LectureParametres fills every global declared here and the recording
// switches of grid/grandeurs.h.
#pragma once

#include <cstdio>

#include "grid/grandeurs.h"  // the recording switches, TypeAbsorption and ModePhotoAc

// --- General settings (units: mm, us, mm/us, g/cm3, GPa) -------------------
extern double Vmax;        // largest wave speed, for the time step
extern double H;           // grid step
extern double Duree;       // simulated duration
extern double CoeffDeltaT; // fraction of the stability limit
extern int ConditionBordXm, ConditionBordXp, ConditionBordYm, ConditionBordYp;
extern double CoeffPML;
extern int W; // absorbing-layer thickness in cells
extern double VmaxPML;
// Absorbing-layer formulation: 0 split-field PML, 1 convolutional PML with a
// complex frequency shift.  Its theoretical echo level in dB (the damping
// profile, as CoeffPML for the split layer), its frequency shift at the
// grid's side of the layer (1/us; negative: pi times the run's centre
// frequency) and its largest coordinate stretch (1: none).
extern int TypePML;
extern double ReflexionCPML;
extern double AlphaCPML;
extern double KappaCPML;
// Multi-axial damping of the convolutional layer: the ratio of the damping
// along a layer to the damping across it (0: none).
extern double RatioMPML;
extern int SourceType; // 1 add, 2 impose

// Derived.
extern double DeltaT;
extern double DeltaTsurH;
extern int IndiceTempsMax;
extern int IndiceTempsImage;
extern int IndiceTempsRecepteurs;

// --- Recording switches and schedules ----------------------------------------
extern double PeriodImage;
extern double PeriodRecepteurs;
extern int IndiceTempsAffichageTempsRestant;
extern int NumberSelectedSnapshots;
extern int* SnapshotsTimeSelection;
extern int IsSkipFileCreated, IsDoneFileCreated, Is_TR_mode_with_initial_condition;
extern int RcvDwnSmplng;
extern char ImageFolder[500];
extern int FoundImageFolder;

// --- Medium ------------------------------------------------------------------
// Eleven tables of 256 doubles indexed by a material byte.
extern double* TableLegerete; // 1/density
extern double *TableC11, *TableC22, *TableC12, *TableC33;
extern double *TableX11, *TableX22, *TableX12, *TableX33;
extern double* TableQModel;       // amplitude left after one step (TypeAbsorption 2)
extern double* TableCoeffPhotoAc; // photoacoustic coefficient

extern int XPhotoAc, YPhotoAc;
extern double* SignalPhotoAc; // IndiceTempsMax samples
extern char NomSignalPhotoAc[500]; // its file, as named in the parameter file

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
// left the file (after any list).
extern void (*ObservateurCle)(const char* cle, const void* cible, long debut, long fin);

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

// ---------------------------------------------------------------------------
#include <cstring>
template <class Action> void PourChaqueLigneCle(std::FILE* f, const char* cle, Action action, const void* cible) {
  char ligne[TailleLigne];
  std::rewind(f);
  if (ObservateurCle != nullptr) ObservateurCle(cle, cible, -1, -1);
  long debut = 0;
  while (std::fgets(ligne, TailleLigne, f) != nullptr) {
    if (std::strstr(ligne, cle) != nullptr) {
      if (ObservateurCle != nullptr) ObservateurCle(cle, cible, debut, -1);
      action(ligne);
      if (ObservateurCle != nullptr) ObservateurCle(cle, cible, debut, std::ftell(f));
    }
    if (ObservateurCle != nullptr) debut = std::ftell(f);
  }
}
