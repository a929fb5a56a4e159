// The array descriptors of the parameter file, per field component: emitter
// arrays (with their signals), array source files and receiver arrays.  The
// parameter reader fills these lists (LectureListesBarrettes); the sources
// drive the fields from them and the recording samples into them.  Each list
// owns its records and the buffers of its records, and is released with the
// rest by LiberationMemoire.
#pragma once

#include <cstdio>

#include "grid/grid.h"

constexpr int TailleFichierSignal = 204;
constexpr int TailleNomFichier = 200;

// One emitter array.
struct BarretteEmission {
  char Orientation;   // '1'/'X': along y on x = Position1; '2'/'Y': along x on y = Position2
  int Position1;      // x index of the first cell
  int Position2;      // y index of the first cell
  int NbElements;     // N
  int Pitch;          // p, cells between first cells of neighbouring elements
  int ElementWidth;   // w, cells per element
  int Apodisation;    // 1 raised cosine, 2 quarter cosine, else uniform
  int Focus;          // focal distance in cells (0 none, < 0 diverging)
  double SteeringAngle; // degrees
  double Velocity;      // mm/us, 0 disables steering
  int SignalType;       // 0 file as written, < 0 file in the run directory, > 0 shape code
  char SignalFile[TailleFichierSignal];
  double SignalFrequency;
  double SignalDelay;
  double SignalBandwidth;
  double* Signal;   // IndiceTempsMax samples
  int SignalLength; // samples read from a file (0 for generated signals)
};

// One array driven by a source file (the receiver-file layout).
struct BarretteSourceFile {
  char FileName[TailleNomFichier];
  char Orientation;
  int Position1;
  int Position2;
  int NbElements;
  int Pitch;
  int ElementWidth;
  int NbSamples;
  double* Data; // NbElements*NbSamples, element-major
};


constexpr int TailleNom = 200;

// One receiver array.
struct BarretteReception {
  char Name[TailleNom]; // stem of the receiver file name
  char Orientation;      // '1','X','2','Y','A','B','C','D'
  int Position1;
  int Position2;
  int NbElements;
  int Pitch;
  int ElementWidth;
  int Material; // kinds C and D
  double* Data; // NbElements*Ns, element-major
};

// The lists of the run, per kind and component; each list owns its records
// and the buffers of its records.  Walk them through Composantes.
struct Listes {
  BarretteEmission *EmissionTxx = nullptr, *EmissionTyy = nullptr, *EmissionTxy = nullptr,
                   *EmissionVx = nullptr, *EmissionVy = nullptr;
  int NbBarrettesEmissionTxx = 0, NbBarrettesEmissionTyy = 0, NbBarrettesEmissionTxy = 0,
      NbBarrettesEmissionVx = 0, NbBarrettesEmissionVy = 0;
  BarretteSourceFile *BarrettesSourceFilesTxx = nullptr, *BarrettesSourceFilesTyy = nullptr,
                     *BarrettesSourceFilesTxy = nullptr, *BarrettesSourceFilesVx = nullptr,
                     *BarrettesSourceFilesVy = nullptr;
  int NbBarrettesSourceFilesTxx = 0, NbBarrettesSourceFilesTyy = 0, NbBarrettesSourceFilesTxy = 0,
      NbBarrettesSourceFilesVx = 0, NbBarrettesSourceFilesVy = 0;
  BarretteReception *ReceptionTxx = nullptr, *ReceptionTyy = nullptr, *ReceptionTxy = nullptr,
                    *ReceptionVx = nullptr, *ReceptionVy = nullptr;
  int NbBarrettesReceptionTxx = 0, NbBarrettesReceptionTyy = 0, NbBarrettesReceptionTxy = 0,
      NbBarrettesReceptionVx = 0, NbBarrettesReceptionVy = 0;
};
extern Listes listes;

// The five field components, each with its array and its three lists: the
// one table of them, for the reader, the recording and the check tool.  nom is
// the component's name in keys, messages and file names; suffixe ends the
// names of its receiver files.
struct Composante {
  const char* nom;
  Forme forme;
  float** champ;
  const char* suffixe;
  int* nbEmission;
  BarretteEmission** emission;
  int* nbSourceFiles;
  BarretteSourceFile** sourceFiles;
  int* nbReception;
  BarretteReception** reception;
};
enum { CTxx, CTyy, CTxy, CVx, CVy, NbComposantes };
extern const Composante Composantes[NbComposantes];

// The count keys of the lists: each line with one gives a count, followed by
// that many descriptors of its kind for its component.  In scan order (the
// count scanned later replaces the list).
enum GenreListe { Emetteurs, SourcesFichiers, Recepteurs };
struct CleListe {
  const char* texte;
  GenreListe genre;
  int composante;
};
extern const CleListe ClesListes[];
extern const int NbClesListes;

// Samples kept per element: (IndiceTempsMax-1)/RcvDwnSmplng + 1, integer division
// (a negative IndiceTempsMax counts as 0).
int NombreEchantillonsRecepteurs();

// Signals.
void GenerationSignal(int type, double* signal, double frequence, double retard, double bande);
void LectureSignal(BarretteEmission* barrette, int capacite);
double MaxAbsSignal(const double* signal, int n);

// Emitter arrays.
void LectureParametresBarretteEmission(std::FILE* f, char* ligne, BarretteEmission* barrette);
int ValiditeBarretteEmission(const BarretteEmission* barrette, int nx, int ny);

// Array source files.
void LectureParametresBarretteSourceFile(std::FILE* f, char* ligne, BarretteSourceFile* barrette);

// Receivers. suffixe is the file suffix of the array's field ("_V1.rcv2D", ...);
// the reader checks that Repertoire + Name + suffix fits a path.
void LectureParametresBarretteReception(std::FILE* f, char* ligne, BarretteReception* barrette,
                                        const char* suffixe);
// 1 when the array fits a field of nx x ny, else 0 (also used for the array
// source files, which share the placement fields).
int ValiditeBarretteReception(char orientation, int position1, int position2, int nbElements,
                              int pitch, int elementWidth, int nx, int ny);

// Releases one list: the buffers of its nb records, then the records; the
// pointer is left null.  For a list that is being replaced.
void LiberationListeEmission(BarretteEmission*& liste, int nb);
void LiberationListeFichiersSources(BarretteSourceFile*& liste, int nb);

// Releases the sample buffers of the nb records of liste, then the list;
// liste is left null.
void LiberationListeReception(BarretteReception*& liste, int nb);
// Releases the five receiver lists and their sample buffers (counts set to 0).
void LiberationBarrettesReception();

// Releases the records of every list and the buffers they own, nulls the
// pointers and zeroes the counts.
void LiberationBarrettesSources();
