// Recording: receiver arrays and their files, snapshots and maximum maps.
#pragma once

#include <cstdio>

constexpr int TailleName = 200;

// One receiver array.
struct BarretteReception {
  char Name[TailleName]; // stem of the receiver file name
  char Orientation;      // '1','X','2','Y','A','B','C','D'
  int Position1;
  int Position2;
  int NbElements;
  int Pitch;
  int ElementWidth;
  int Material; // kinds C and D
  double* Data; // NbElements*Ns, element-major
};

extern BarretteReception *ReceptionTxx, *ReceptionTyy, *ReceptionTxy, *ReceptionVx, *ReceptionVy;
extern int NbBarrettesReceptionTxx, NbBarrettesReceptionTyy, NbBarrettesReceptionTxy,
    NbBarrettesReceptionVx, NbBarrettesReceptionVy;

// Samples kept per element: (IndiceTempsMax-1)/RcvDwnSmplng + 1 (0 steps count as 1 step).
int NombreEchantillonsRecepteurs();

// Receivers. suffixe is the file suffix of the array's field ("_V1.rcv2D", ...);
// the reader checks that Repertoire + Name + suffix fits a path.
void LectureParametresBarretteReception(std::FILE* f, char* ligne, BarretteReception* barrette,
                                        const char* suffixe);
int ValiditeBarretteReception(char orientation, int position1, int position2, int nbElements,
                              int pitch, int elementWidth, int nx, int ny);
void EnregistrementBarretteReception(const float* champ, BarretteReception* barrette, int nx, int ny);
void MAJBarretteRecepteurs();
void SauvegardeRecepteurs();

// Snapshots and maximum maps.
void SauvegardeSnapshot(int numero);
void UpdateMaxSnapshot();
void RecordMaxSnapshot();

// Writes one ".snp2D" file: header (nx, ny, time, H, DeltaT) and nx*ny floats;
// returns false when the file cannot be created or written whole.
bool EcritureSnp2D(const char* chemin, int nx, int ny, double temps, const float* valeurs);

// Releases the receiver records and their sample buffers.
void LiberationBarrettesReception();
