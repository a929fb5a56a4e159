// Array lists: per field component, the emitter arrays, the array source
// files and the receiver arrays, each count key followed by its descriptors.
#include <cstdio>
#include <cstring>

#include "common/common.h"
#include "grid/grid.h"
#include "input/barrettes.h"
#include "input/input.h"
#include "input/input_internal.h"

// Scan order: emitters, then array source files, then receivers.
const CleListe ClesListes[] = {
    {"Nb of Txx Emitting Array", Emetteurs, CTxx},
    {"Nb of T11 Emitters Array", Emetteurs, CTxx},
    {"Nb of Tyy Emitting Array", Emetteurs, CTyy},
    {"Nb of T22 Emitters Array", Emetteurs, CTyy},
    {"Nb of Txy Emitting Array", Emetteurs, CTxy},
    {"Nb of T12 Emitters Array", Emetteurs, CTxy},
    {"Nb of Vx Emitting Array", Emetteurs, CVx},
    {"Nb of V1 Emitters Array", Emetteurs, CVx},
    {"Nb of Vy Emitting Array", Emetteurs, CVy},
    {"Nb of V2 Emitters Array", Emetteurs, CVy},
    {"Nb of T11 Array Source Files", SourcesFichiers, CTxx},
    {"Nb of T22 Array Source Files", SourcesFichiers, CTyy},
    {"Nb of T12 Array Source Files", SourcesFichiers, CTxy},
    {"Nb of V1 Array Source Files", SourcesFichiers, CVx},
    {"Nb of V2 Array Source Files", SourcesFichiers, CVy},
    {"Nb of Txx Array Source Files", SourcesFichiers, CTxx},
    {"Nb of Tyy Array Source Files", SourcesFichiers, CTyy},
    {"Nb of Txy Array Source Files", SourcesFichiers, CTxy},
    {"Nb of Vx Array Source Files", SourcesFichiers, CVx},
    {"Nb of Vy Array Source Files", SourcesFichiers, CVy},
    {"Nb of Txx Receiving Array", Recepteurs, CTxx},
    {"Nb of T11 Receivers Array", Recepteurs, CTxx},
    {"Nb of Tyy Receiving Array", Recepteurs, CTyy},
    {"Nb of T22 Receivers Array", Recepteurs, CTyy},
    {"Nb of Txy Receiving Array", Recepteurs, CTxy},
    {"Nb of T12 Receivers Array", Recepteurs, CTxy},
    {"Nb of Vx Receiving Array", Recepteurs, CVx},
    {"Nb of V1 Receivers Array", Recepteurs, CVx},
    {"Nb of Vy Receiving Array", Recepteurs, CVy},
    {"Nb of V2 Receivers Array", Recepteurs, CVy},
};
const int NbClesListes = sizeof ClesListes / sizeof ClesListes[0];

namespace {

int* Compte(const CleListe& c) {
  const Composante& comp = Composantes[c.composante];
  switch (c.genre) {
    case Emetteurs: return comp.nbEmission;
    case SourcesFichiers: return comp.nbSourceFiles;
    default: return comp.nbReception;
  }
}

// Discards the list that a later count line replaces.
void LiberationListe(const CleListe& c, int nb) {
  const Composante& comp = Composantes[c.composante];
  switch (c.genre) {
    case Emetteurs: LiberationListeEmission(*comp.emission, nb); break;
    case SourcesFichiers: LiberationListeSourceFile(*comp.sourceFiles, nb); break;
    default: LiberationListeReception(*comp.reception, nb); break;
  }
}

// Creates the list of n records and reads, checks and (for receivers) equips
// each descriptor in turn; the first that does not fit its field stops the run.
void LectureListe(std::FILE* f, const CleListe& c, int n) {
  const Composante& comp = Composantes[c.composante];
  const int nx = comp.forme.Nx(), ny = comp.forme.Ny();
  char ligne[TailleLigne];
  switch (c.genre) {
    case Emetteurs: {
      BarretteEmission* liste = *comp.emission = AllocationTableau<BarretteEmission>(n);
      for (int k = 0; k < n; k++) {
        LectureParametresBarretteEmission(f, ligne, &liste[k]);
        if (!ValiditeBarretteEmission(&liste[k], nx, ny))
          ArretSurErreur("Pb on emitters array %s number %i\n", comp.nom, k + 1);
      }
      break;
    }
    case SourcesFichiers: {
      BarretteSourceFile* liste = *comp.sourceFiles = AllocationTableau<BarretteSourceFile>(n);
      for (int k = 0; k < n; k++) {
        BarretteSourceFile& b = liste[k];
        LectureParametresBarretteSourceFile(f, ligne, &b);
        if (!ValiditeBarretteReception(b.Orientation, b.Position1, b.Position2, b.NbElements, b.Pitch,
                                       b.ElementWidth, nx, ny))
          ArretSurErreur("Pb on emission source file %s number %i\n", comp.nom, k + 1);
      }
      break;
    }
    case Recepteurs: {
      BarretteReception* liste = *comp.reception = AllocationTableau<BarretteReception>(n);
      for (int k = 0; k < n; k++) {
        BarretteReception& b = liste[k];
        LectureParametresBarretteReception(f, ligne, &b, comp.suffixe);
        if (!ValiditeBarretteReception(b.Orientation, b.Position1, b.Position2, b.NbElements, b.Pitch,
                                       b.ElementWidth, nx, ny))
          ArretSurErreur("Pb on receivers array %s number %i\n", comp.nom, k + 1);
        b.Data = AllocationTableau<double>(static_cast<long long>(b.NbElements) * NombreEchantillonsRecepteurs());
      }
      break;
    }
  }
}

}  // namespace

void ListesBarrettesAZero() {
  for (const CleListe& c : ClesListes) {
    LiberationListe(c, *Compte(c));
    *Compte(c) = 0;
  }
}

void LectureListesBarrettes(std::FILE* f) {
  for (const CleListe& c : ClesListes) {
    PourChaqueLigneCle(f, c.texte, [&](const char* ligne) {
      int* nb = Compte(c);
      int n;
      const char* champ = ChampValeur(ligne);
      if (champ == nullptr || std::sscanf(champ, "%i", &n) != 1) return;
      LiberationListe(c, *nb);
      *nb = n;
      if (n >= 1) LectureListe(f, c, n);
    }, Compte(c));
  }
}
