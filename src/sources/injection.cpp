// Source injection: the velocity sources act right after the velocity
// update, the stress sources right after the stress update.  Within a field
// the array source files come before the emitters, each list in increasing
// index: under imposed sources the last one written wins a shared cell.
#include <climits>

#include "grid/grid.h"
#include "input/input.h"
#include "common/common.h"
#include "sources/sources.h"
#include "sources/sources_internal.h"

// Each field is driven within the shape of its array, on the rows
// [debut, fin) of its first index.
static void ActivationSourceFiles(float* const* champ, const BarretteSourceFile* liste, int nb, long long debut,
                                  long long fin) {
  if (liste == nullptr) return;
  const Forme f = FormeDe(champ);
  for (int k = 0; k < nb; k++) ActivationBarretteSourceFile(*champ, &liste[k], f.Nx(), f.Ny(), debut, fin);
}

static void ActivationEmissions(float* const* champ, const BarretteEmission* liste, int nb, long long debut,
                                long long fin) {
  if (liste == nullptr) return;
  const Forme f = FormeDe(champ);
  for (int k = 0; k < nb; k++) ActivationBarretteEmission(*champ, &liste[k], f.Nx(), f.Ny(), debut, fin);
}

// A node belongs to one row, and within the rows given every list is
// applied in its usual order, so that calls on rows that make up the field
// leave every node as one call on the whole field.
void SourcesVitessesLignes(int debut, int fin) {
  ActivationSourceFiles(&Vx, BarrettesSourceFilesVx, NbBarrettesSourceFilesVx, debut, fin);
  ActivationSourceFiles(&Vy, BarrettesSourceFilesVy, NbBarrettesSourceFilesVy, debut, fin);
  ActivationEmissions(&Vx, EmissionVx, NbBarrettesEmissionVx, debut, fin);
  ActivationEmissions(&Vy, EmissionVy, NbBarrettesEmissionVy, debut, fin);
}

void SourcesVitesses() { SourcesVitessesLignes(0, X + 1); }

bool SourcesVitessesPresentes() {
  return NbBarrettesSourceFilesVx + NbBarrettesSourceFilesVy + NbBarrettesEmissionVx + NbBarrettesEmissionVy > 0;
}

void SourcesContraintes() {
  ActivationSourceFiles(&Txx, BarrettesSourceFilesTxx, NbBarrettesSourceFilesTxx, 0, LLONG_MAX);
  ActivationSourceFiles(&Tyy, BarrettesSourceFilesTyy, NbBarrettesSourceFilesTyy, 0, LLONG_MAX);
  ActivationSourceFiles(&Txy, BarrettesSourceFilesTxy, NbBarrettesSourceFilesTxy, 0, LLONG_MAX);
  ActivationEmissions(&Txx, EmissionTxx, NbBarrettesEmissionTxx, 0, LLONG_MAX);
  ActivationEmissions(&Tyy, EmissionTyy, NbBarrettesEmissionTyy, 0, LLONG_MAX);
  ActivationEmissions(&Txy, EmissionTxy, NbBarrettesEmissionTxy, 0, LLONG_MAX);
}

// Photoacoustic source: absorbed light heats each cell in proportion to its
// coefficient, and the thermal expansion lowers both normal stresses alike
// (a pressure rise).  Always additive, whatever SourceType says.
void SourcesPhotoAc() {
  if (ModePhotoAc == 0 || CartePhotoAc == nullptr || SignalPhotoAc == nullptr || TableCoeffPhotoAc == nullptr)
    return;
  if (IndiceTemps < 0 || IndiceTemps >= IndiceTempsMax) return;
  const double s = SignalPhotoAc[IndiceTemps];
  for (int x = 0; x < X; x++) {
    for (int y = 0; y < Y; y++) {
      const int c = x * Y + y;
      const double a = TableCoeffPhotoAc[CartePhotoAc[c]];
      const double increment = a * s * DeltaT;
      Txx[c] = static_cast<float>(static_cast<double>(Txx[c]) - increment);
      Tyy[c] = static_cast<float>(static_cast<double>(Tyy[c]) - increment);
    }
  }
}

void DepotElement(float* champ, int nx, int ny, bool selonY, long long p1, long long p2, long long decalage,
                  int largeur, double v, long long debut, long long fin) {
  for (int j = 0; j < largeur; j++) {
    const long long x = selonY ? p1 : p1 + decalage + j;
    const long long y = selonY ? p2 + decalage + j : p2;
    // The fit check keeps valid arrays inside; never write outside the field.
    if (x < 0 || x >= nx || y < 0 || y >= ny) continue;
    if (x < debut || x >= fin) continue;
    float& cellule = champ[x * ny + y];
    if (SourceType == 1)
      cellule = static_cast<float>(static_cast<double>(cellule) + v);
    else if (SourceType == 2)
      cellule = static_cast<float>(v);
  }
}
