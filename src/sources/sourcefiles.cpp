// Array source files: every element plays back its own recorded trace, one
// sample per time step, without delay or weighting.  The file is a receiver
// file read back, so the traces a receiver array recorded in one run can
// drive an array at the same place in the next one (time reversal).
//
// Layout, little-endian, no padding:
//   char Orientation | int32 NbElements, Position1, Position2, Pitch,
//   ElementWidth | double (grid step, ignored) | int32 NbSamples |
//   double (sampling period, ignored) | NbElements*NbSamples doubles,
//   element-major.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grid/grid.h"
#include "input/input.h"
#include "common/common.h"
#include "sources/sources.h"
#include "sources/sources_internal.h"

BarretteSourceFile *BarrettesSourceFilesTxx = nullptr, *BarrettesSourceFilesTyy = nullptr,
                   *BarrettesSourceFilesTxy = nullptr, *BarrettesSourceFilesVx = nullptr,
                   *BarrettesSourceFilesVy = nullptr;
int NbBarrettesSourceFilesTxx = 0, NbBarrettesSourceFilesTyy = 0, NbBarrettesSourceFilesTxy = 0,
    NbBarrettesSourceFilesVx = 0, NbBarrettesSourceFilesVy = 0;

// Reads one little-endian 32-bit integer; what the file lacks stays zero.
static int Entier32(std::FILE* f) {
  int valeur = 0;
  LectureEntier32(f, &valeur);
  return valeur;
}

static void SautReel(std::FILE* f) {
  double ignore;
  (void)std::fread(&ignore, sizeof ignore, 1, f);
}

void LectureParametresBarretteSourceFile(std::FILE* f, char* ligne, BarretteSourceFile* barrette) {
  LectureLigne(f, ligne);
  char mot[TailleLigne] = {0};
  std::sscanf(ligne, "%499s", mot);
  if (std::strlen(mot) >= static_cast<std::size_t>(TailleFileName))
    ArretSurErreur("Error: path too long: %.60s\n", mot);
  std::memcpy(barrette->FileName, mot, std::strlen(mot) + 1);

  // The name is used as written: the run directory is not prefixed.
  std::FILE* fs = OuvertureEntree(barrette->FileName);
  if (fs == nullptr) ArretSurErreur("ArraySourceFile NOT FOUND...\n");
  char orientation = 0;
  if (std::fread(&orientation, 1, 1, fs) != 1) orientation = 0;
  barrette->Orientation = orientation;
  barrette->NbElements = Entier32(fs);
  barrette->Position1 = Entier32(fs);
  barrette->Position2 = Entier32(fs);
  barrette->Pitch = Entier32(fs);
  barrette->ElementWidth = Entier32(fs);
  SautReel(fs);
  barrette->NbSamples = Entier32(fs);

  const long long taille = static_cast<long long>(barrette->NbElements) * barrette->NbSamples;
  if (barrette->NbElements < 0 || barrette->NbSamples < 0 || taille > 2147483647LL) {
    std::fclose(fs);
    ArretSurErreur("Error: invalid array source file %s\n", barrette->FileName);
  }
  std::free(barrette->Data);
  barrette->Data = AllocationTableau<double>(taille);
  SautReel(fs);
  // A file shorter than its header announces leaves the missing samples zero.
  if (taille > 0) (void)std::fread(barrette->Data, sizeof(double), static_cast<std::size_t>(taille), fs);
  std::fclose(fs);
}

void ActivationBarretteSourceFile(float* champ, const BarretteSourceFile* barrette, int nx, int ny, long long debut,
                                  long long fin) {
  const int n = IndiceTemps;
  const int nb = barrette->NbElements;
  if (n < 0 || n >= barrette->NbSamples || nb <= 0 || barrette->Data == nullptr) return;
  if (SourceType != 1 && SourceType != 2) return;
  const char o = barrette->Orientation;
  const bool selonY = OrientationSelonY(o);
  // Kinds "A" to "D" pass the receivers' fit check but drive nothing.
  if (!selonY && !OrientationSelonX(o)) return;

  const long long p1 = barrette->Position1, p2 = barrette->Position2, pas = barrette->Pitch;
  for (int k = 0; k < nb; k++) {
    if (!ElementDansLignes(selonY, p1, k * pas, barrette->ElementWidth, debut, fin)) continue;
    const double v = barrette->Data[static_cast<long long>(k) * barrette->NbSamples + n];
    DepotElement(champ, nx, ny, selonY, p1, p2, k * pas, barrette->ElementWidth, v, debut, fin);
  }
}

void LiberationListeSourceFile(BarretteSourceFile*& liste, int nb) {
  if (liste != nullptr) {
    for (int k = 0; k < nb; k++) {
      std::free(liste[k].Data);
      liste[k].Data = nullptr;
    }
  }
  std::free(liste);
  liste = nullptr;
}
