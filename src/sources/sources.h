// Sources: signals, emitter arrays, array source files and their injection
// into the fields.
#pragma once

#include <climits>
#include <cstdio>

constexpr int TailleSignalFile = 204;
constexpr int TailleFileName = 200;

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
  char SignalFile[TailleSignalFile];
  double SignalFrequency;
  double SignalDelay;
  double SignalBandwidth;
  double* Signal;   // IndiceTempsMax samples
  int SignalLength; // samples read from a file (0 for generated signals)
};

// One array driven by a source file (the receiver-file layout).
struct BarretteSourceFile {
  char FileName[TailleFileName];
  char Orientation;
  int Position1;
  int Position2;
  int NbElements;
  int Pitch;
  int ElementWidth;
  int NbSamples;
  double* Data; // NbElements*NbSamples, element-major
};

extern BarretteEmission *EmissionTxx, *EmissionTyy, *EmissionTxy, *EmissionVx, *EmissionVy;
extern int NbBarrettesEmissionTxx, NbBarrettesEmissionTyy, NbBarrettesEmissionTxy,
    NbBarrettesEmissionVx, NbBarrettesEmissionVy;

extern BarretteSourceFile *BarrettesSourceFilesTxx, *BarrettesSourceFilesTyy,
    *BarrettesSourceFilesTxy, *BarrettesSourceFilesVx, *BarrettesSourceFilesVy;
extern int NbBarrettesSourceFilesTxx, NbBarrettesSourceFilesTyy, NbBarrettesSourceFilesTxy,
    NbBarrettesSourceFilesVx, NbBarrettesSourceFilesVy;

// Signals.
void GenerationSignal(int type, double* signal, double frequence, double retard, double bande);
void LectureSignal(BarretteEmission* barrette, int capacite);
double MaxAbsSignal(const double* signal, int n);

// Emitter arrays.
void LectureParametresBarretteEmission(std::FILE* f, char* ligne, BarretteEmission* barrette);
int ValiditeBarretteEmission(const BarretteEmission* barrette, int nx, int ny);
// Both activations drive the rows [debut, fin) of the field's first index
// (by default all of them).
void ActivationBarretteEmission(float* champ, const BarretteEmission* barrette, int nx, int ny,
                                long long debut = 0, long long fin = LLONG_MAX);

// Array source files.
void LectureParametresBarretteSourceFile(std::FILE* f, char* ligne, BarretteSourceFile* barrette);
void ActivationBarretteSourceFile(float* champ, const BarretteSourceFile* barrette, int nx, int ny,
                                  long long debut = 0, long long fin = LLONG_MAX);

// Injection, in their places in the time step.
void SourcesVitesses();
// The velocity sources on the rows [debut, fin) of Vx and Vy only, for a time
// step that updates its rows in blocks: any split of 0 .. X into row blocks,
// each block taken once, gives the bits of SourcesVitesses.  Blocks may run
// on different threads at the same time.
void SourcesVitessesLignes(int debut, int fin);
// Whether the run has velocity sources at all (array source files or
// emitters on Vx or Vy).
bool SourcesVitessesPresentes();
void SourcesContraintes();
void SourcesPhotoAc();

// Releases the records of every list and the buffers they own, nulls the
// pointers and zeroes the counts.
void LiberationBarrettesSources();

// The lowest signal frequency (MHz) of the emitter arrays with a generated
// signal, 0 when there is none: the run's centre frequency for the layers.
double FrequenceCentraleEmission();
// Releases one list: the buffers of its nb records, then the records; the
// pointer is left null.  For a list that is being replaced.
void LiberationListeEmission(BarretteEmission*& liste, int nb);
void LiberationListeSourceFile(BarretteSourceFile*& liste, int nb);
