// Source injection: the velocity sources act right after the velocity
// update, the stress sources right after the stress update.  Within a field
// the array source files come before the emitters, each list in increasing
// index: under imposed sources the last one written wins a shared cell.
#include "grid/grid.h"
#include "input/input.h"
#include "common/common.h"
#include "sources/sources.h"
#include "sources/sources_internal.h"

// Each field is driven within the shape of its array.
static void ActivationSourceFiles(float* const* champ, const BarretteSourceFile* liste, int nb) {
  if (liste == nullptr) return;
  const Forme f = FormeDe(champ);
  for (int k = 0; k < nb; k++) ActivationBarretteSourceFile(*champ, &liste[k], f.Nx(), f.Ny());
}

static void ActivationEmissions(float* const* champ, const BarretteEmission* liste, int nb) {
  if (liste == nullptr) return;
  const Forme f = FormeDe(champ);
  for (int k = 0; k < nb; k++) ActivationBarretteEmission(*champ, &liste[k], f.Nx(), f.Ny());
}

void SourcesVitesses() {
  ActivationSourceFiles(&Vx, BarrettesSourceFilesVx, NbBarrettesSourceFilesVx);
  ActivationSourceFiles(&Vy, BarrettesSourceFilesVy, NbBarrettesSourceFilesVy);
  ActivationEmissions(&Vx, EmissionVx, NbBarrettesEmissionVx);
  ActivationEmissions(&Vy, EmissionVy, NbBarrettesEmissionVy);
}

void SourcesContraintes() {
  ActivationSourceFiles(&Txx, BarrettesSourceFilesTxx, NbBarrettesSourceFilesTxx);
  ActivationSourceFiles(&Tyy, BarrettesSourceFilesTyy, NbBarrettesSourceFilesTyy);
  ActivationSourceFiles(&Txy, BarrettesSourceFilesTxy, NbBarrettesSourceFilesTxy);
  ActivationEmissions(&Txx, EmissionTxx, NbBarrettesEmissionTxx);
  ActivationEmissions(&Tyy, EmissionTyy, NbBarrettesEmissionTyy);
  ActivationEmissions(&Txy, EmissionTxy, NbBarrettesEmissionTxy);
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

void LiberationBarrettesSources() {
  LiberationListeEmission(EmissionTxx, NbBarrettesEmissionTxx);
  LiberationListeEmission(EmissionTyy, NbBarrettesEmissionTyy);
  LiberationListeEmission(EmissionTxy, NbBarrettesEmissionTxy);
  LiberationListeEmission(EmissionVx, NbBarrettesEmissionVx);
  LiberationListeEmission(EmissionVy, NbBarrettesEmissionVy);
  NbBarrettesEmissionTxx = NbBarrettesEmissionTyy = NbBarrettesEmissionTxy = 0;
  NbBarrettesEmissionVx = NbBarrettesEmissionVy = 0;
  LiberationListeSourceFile(BarrettesSourceFilesTxx, NbBarrettesSourceFilesTxx);
  LiberationListeSourceFile(BarrettesSourceFilesTyy, NbBarrettesSourceFilesTyy);
  LiberationListeSourceFile(BarrettesSourceFilesTxy, NbBarrettesSourceFilesTxy);
  LiberationListeSourceFile(BarrettesSourceFilesVx, NbBarrettesSourceFilesVx);
  LiberationListeSourceFile(BarrettesSourceFilesVy, NbBarrettesSourceFilesVy);
  NbBarrettesSourceFilesTxx = NbBarrettesSourceFilesTyy = NbBarrettesSourceFilesTxy = 0;
  NbBarrettesSourceFilesVx = NbBarrettesSourceFilesVy = 0;
}

void DepotElement(float* champ, int nx, int ny, bool selonY, long long p1, long long p2, long long decalage,
                  int largeur, double v) {
  for (int j = 0; j < largeur; j++) {
    const long long x = selonY ? p1 : p1 + decalage + j;
    const long long y = selonY ? p2 + decalage + j : p2;
    // The fit check keeps valid arrays inside; never write outside the field.
    if (x < 0 || x >= nx || y < 0 || y >= ny) continue;
    float& cellule = champ[x * ny + y];
    if (SourceType == 1)
      cellule = static_cast<float>(static_cast<double>(cellule) + v);
    else if (SourceType == 2)
      cellule = static_cast<float>(v);
  }
}
