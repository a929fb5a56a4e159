// Source injection: the velocity sources act right after the velocity
// update, the stress sources right after the stress update.  Within a field
// the array source files come before the emitters, each list in increasing
// index: under imposed sources the last one written wins a shared cell.
#include <atomic>
#include <climits>

#include "grid/grid.h"
#include "input/barrettes.h"
#include "input/input.h"
#include "common/common.h"
#include "common/regles_bord.h"
#include "sources/sources.h"
#include "sources/sources_internal.h"

// Set by the threads that drive rows of the fields, read once every check.
static std::atomic<bool> sourceAgi{false};

bool SourceAAgi() { return sourceAgi.exchange(false, std::memory_order_relaxed); }

// Each field is driven within the shape of its array, on the rows
// [debut, fin) of its first index.
static void ActivationFichiersSources(const Composante& c, long long debut, long long fin) {
  const BarretteSourceFile* liste = *c.sourceFiles;
  if (liste == nullptr) return;
  for (int k = 0; k < *c.nbSourceFiles; k++)
    ActivationBarretteSourceFile(*c.champ, &liste[k], c.forme.Nx(), c.forme.Ny(), debut, fin);
}

static void ActivationEmissions(const Composante& c, long long debut, long long fin) {
  const BarretteEmission* liste = *c.emission;
  if (liste == nullptr) return;
  for (int k = 0; k < *c.nbEmission; k++)
    ActivationBarretteEmission(*c.champ, &liste[k], c.forme.Nx(), c.forme.Ny(), debut, fin);
}

// The velocity components, then the stress components, in the order of
// Composantes: the array source files of each, then its emitters.
static const int Vitesses[] = {CVx, CVy}, Contraintes[] = {CTxx, CTyy, CTxy};

// A node belongs to one row, and within the rows given every list is
// applied in its usual order, so that calls on rows that make up the field
// leave every node as one call on the whole field.
void SourcesVitessesLignes(int debut, int fin) {
  for (int c : Vitesses) ActivationFichiersSources(Composantes[c], debut, fin);
  for (int c : Vitesses) ActivationEmissions(Composantes[c], debut, fin);
}

void SourcesVitesses() { SourcesVitessesLignes(0, grille.X + 1); }

bool SourcesVitessesPresentes() {
  int n = 0;
  for (int c : Vitesses) n += *Composantes[c].nbSourceFiles + *Composantes[c].nbEmission;
  return n > 0;
}

void SourcesContraintes() {
  for (int c : Contraintes) ActivationFichiersSources(Composantes[c], 0, LLONG_MAX);
  for (int c : Contraintes) ActivationEmissions(Composantes[c], 0, LLONG_MAX);
}

// Photoacoustic source: absorbed light heats each cell in proportion to its
// coefficient, and the thermal expansion lowers both normal stresses alike
// (a pressure rise).  Always additive, whatever SourceType says.
void SourcesPhotoAc() {
  if (parametres.ModePhotoAc == 0 || grille.CartePhotoAc == nullptr || milieu.SignalPhotoAc == nullptr || milieu.TableCoeffPhotoAc == nullptr)
    return;
  if (IndiceTemps < 0 || IndiceTemps >= parametres.IndiceTempsMax) return;
  const double s = milieu.SignalPhotoAc[IndiceTemps];
  bool agi = false;
  for (int x = 0; x < grille.X; x++) {
    for (int y = 0; y < grille.Y; y++) {
      const int c = x * grille.Y + y;
      const double a = milieu.TableCoeffPhotoAc[grille.CartePhotoAc[c]];
      const double increment = a * s * parametres.DeltaT;
      agi = agi || increment != 0.0;
      grille.Txx[c] = static_cast<float>(static_cast<double>(grille.Txx[c]) - increment);
      grille.Tyy[c] = static_cast<float>(static_cast<double>(grille.Tyy[c]) - increment);
    }
  }
  if (agi) sourceAgi.store(true, std::memory_order_relaxed);
}

void DepotElement(float* champ, int nx, int ny, bool selonY, long long p1, long long p2, long long decalage,
                  int largeur, double v, long long debut, long long fin) {
  bool agi = false;
  for (int j = 0; j < largeur; j++) {
    const long long x = selonY ? p1 : p1 + decalage + j;
    const long long y = selonY ? p2 + decalage + j : p2;
    // The fit check keeps valid arrays inside; never write outside the field.
    if (x < 0 || x >= nx || y < 0 || y >= ny) continue;
    if (x < debut || x >= fin) continue;
    float& cellule = champ[x * ny + y];
    if (parametres.SourceType == 1) {
      cellule = static_cast<float>(static_cast<double>(cellule) + v * FacteurSourceBord(champ, x, y));
      agi = agi || v != 0.0;
    } else if (parametres.SourceType == 2) {
      cellule = static_cast<float>(v);
      agi = true;
    }
  }
  if (agi) sourceAgi.store(true, std::memory_order_relaxed);
}
