// The array descriptors of the parameter file: emitter arrays, array source
// files and receiver arrays, per field component.  The reader fills these
// lists; the sources drive the fields from them and the recording samples
// into them.  Each list owns its records and the buffers of its records.
#include "input/barrettes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/common.h"
#include "grid/grid.h"
#include "input/input.h"


Listes listes;

const Composante Composantes[NbComposantes] = {
    {"T11", FormeCellule, &grille.Txx, "_T11.rcv2D", &listes.NbBarrettesEmissionTxx, &listes.EmissionTxx, &listes.NbBarrettesSourceFilesTxx,
     &listes.BarrettesSourceFilesTxx, &listes.NbBarrettesReceptionTxx, &listes.ReceptionTxx},
    {"T22", FormeCellule, &grille.Tyy, "_T22.rcv2D", &listes.NbBarrettesEmissionTyy, &listes.EmissionTyy, &listes.NbBarrettesSourceFilesTyy,
     &listes.BarrettesSourceFilesTyy, &listes.NbBarrettesReceptionTyy, &listes.ReceptionTyy},
    {"T12", FormeNoeud, &grille.Txy, "_T12.rcv2D", &listes.NbBarrettesEmissionTxy, &listes.EmissionTxy, &listes.NbBarrettesSourceFilesTxy,
     &listes.BarrettesSourceFilesTxy, &listes.NbBarrettesReceptionTxy, &listes.ReceptionTxy},
    {"V1", FormeFaceX, &grille.Vx, "_V1.rcv2D", &listes.NbBarrettesEmissionVx, &listes.EmissionVx, &listes.NbBarrettesSourceFilesVx,
     &listes.BarrettesSourceFilesVx, &listes.NbBarrettesReceptionVx, &listes.ReceptionVx},
    {"V2", FormeFaceY, &grille.Vy, "_V2.rcv2D", &listes.NbBarrettesEmissionVy, &listes.EmissionVy, &listes.NbBarrettesSourceFilesVy,
     &listes.BarrettesSourceFilesVy, &listes.NbBarrettesReceptionVy, &listes.ReceptionVy},
};

// --- Emitter arrays ---------------------------------------------------------

void LectureParametresBarretteEmission(std::FILE* f, char* ligne, BarretteEmission* barrette) {
  std::free(barrette->Signal);
  barrette->Signal = AllocationTableau<double>(parametres.IndiceTempsMax);

  // Line 1: the signal, a file (code <= 0) or a generated shape (code > 0).
  LectureLigne(f, ligne);
  std::sscanf(ligne, "%i", &barrette->SignalType);
  if (barrette->SignalType <= 0) {
    char mot[TailleLigne] = {0};
    std::sscanf(ligne, "%i %499s", &barrette->SignalType, mot);
    // Files of negative codes sit in the run directory.
    const char* prefixe = barrette->SignalType < 0 ? parametres.Repertoire : "";
    char chemin[TailleChemin + TailleLigne];
    std::snprintf(chemin, sizeof chemin, "%s%s", prefixe, mot);
    if (std::strlen(chemin) >= static_cast<std::size_t>(TailleFichierSignal))
      ArretSurErreur("Error: path too long: %.60s\n", chemin);
    std::memcpy(barrette->SignalFile, chemin, std::strlen(chemin) + 1);
    LectureSignal(barrette, parametres.IndiceTempsMax);
  } else {
    std::sscanf(ligne, "%i %lf %lf %lf", &barrette->SignalType, &barrette->SignalFrequency,
                &barrette->SignalDelay, &barrette->SignalBandwidth);
    GenerationSignal(barrette->SignalType, barrette->Signal, barrette->SignalFrequency,
                     barrette->SignalDelay, barrette->SignalBandwidth);
  }

  // Lines 2 to 5: geometry and laws.  Missing values stay zero.
  LectureLigne(f, ligne);
  std::sscanf(ligne, "%c", &barrette->Orientation);
  LectureLigne(f, ligne);
  std::sscanf(ligne, "%i %i", &barrette->Position1, &barrette->Position2);
  LectureLigne(f, ligne);
  std::sscanf(ligne, "%i %i %i %i %i", &barrette->NbElements, &barrette->Pitch,
              &barrette->ElementWidth, &barrette->Apodisation, &barrette->Focus);
  LectureLigne(f, ligne);
  std::sscanf(ligne, "%lf %lf", &barrette->SteeringAngle, &barrette->Velocity);
}

// Upper bounds of the array's extent, and no negative geometry: with
// non-negative values every cell lies between the first cell and the last
// one tested here.  Sums in 64 bits so that nothing wraps.
int ValiditeBarretteEmission(const BarretteEmission* barrette, int nx, int ny) {
  const long long p1 = barrette->Position1, p2 = barrette->Position2;
  const long long n = barrette->NbElements, p = barrette->Pitch, w = barrette->ElementWidth;
  if (p1 < 0 || p2 < 0 || n < 0 || p < 0 || w < 0) return 0;
  if (OrientationSelonY(barrette->Orientation)) return p1 < nx && p2 + w + (n - 1) * p - 1 < ny;
  if (OrientationSelonX(barrette->Orientation)) return p2 < ny && p1 + w + (n - 1) * p - 1 < nx;
  return 0;
}

// --- Array source files -----------------------------------------------------

namespace {

// Reads one little-endian 32-bit integer; what the file lacks stays zero.
int Entier32(std::FILE* f) {
  int valeur = 0;
  LectureEntier32(f, &valeur);
  return valeur;
}

void SautReel(std::FILE* f) {
  double ignore;
  (void)std::fread(&ignore, sizeof ignore, 1, f);
}

}  // namespace

// The file's layout is described with its playback, in sources/sourcefiles.cpp.
void LectureParametresBarretteSourceFile(std::FILE* f, char* ligne, BarretteSourceFile* barrette) {
  LectureLigne(f, ligne);
  char mot[TailleLigne] = {0};
  std::sscanf(ligne, "%499s", mot);
  if (std::strlen(mot) >= static_cast<std::size_t>(TailleNomFichier))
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

// --- Receiver arrays --------------------------------------------------------

int NombreEchantillonsRecepteurs() {
  const int pas = parametres.RcvDwnSmplng >= 1 ? parametres.RcvDwnSmplng : 1; // the reader refuses < 1
  const int nbPas = parametres.IndiceTempsMax > 0 ? parametres.IndiceTempsMax : 0;
  return (nbPas - 1) / pas + 1;
}

void LectureParametresBarretteReception(std::FILE* f, char* ligne, BarretteReception* barrette,
                                        const char* suffixe) {
  // The name is read through a line-sized word so that a name too long for
  // its field is refused rather than cut or overrun.
  char mot[TailleLigne] = {0};
  LectureLigne(f, ligne);
  std::sscanf(ligne, "%499s", mot);
  if (std::strlen(mot) >= static_cast<std::size_t>(TailleNom))
    ArretSurErreur("Error: path too long: %.60s\n", mot);
  std::strcpy(barrette->Name, mot);
  // The file path is fixed by the name: check it now, before the first step.
  char chemin[TailleChemin];
  ConstruireChemin(chemin, sizeof chemin, parametres.Repertoire, barrette->Name, suffixe);

  LectureLigne(f, ligne);
  std::sscanf(ligne, "%c %i", &barrette->Orientation, &barrette->Material);
  LectureLigne(f, ligne);
  std::sscanf(ligne, "%i %i", &barrette->Position1, &barrette->Position2);
  LectureLigne(f, ligne);
  std::sscanf(ligne, "%i %i %i", &barrette->NbElements, &barrette->Pitch, &barrette->ElementWidth);
}

int ValiditeBarretteReception(char orientation, int position1, int position2, int nbElements,
                              int pitch, int elementWidth, int nx, int ny) {
  const bool le_long_de_y = OrientationSelonY(orientation);
  const bool le_long_de_x = OrientationSelonX(orientation);
  if (orientation == 'A' || orientation == 'B' || orientation == 'C' || orientation == 'D')
    return 1; // cells outside the field are skipped when recording
  if (!le_long_de_y && !le_long_de_x) return 0;
  if (position1 < 0 || position2 < 0 || nbElements < 0 || pitch < 0 || elementWidth < 0) return 0;
  // Last covered index along the array, in 64 bits so that no count wraps.
  const long long dernier = static_cast<long long>(elementWidth) +
                            static_cast<long long>(nbElements - 1LL) * pitch - 1;
  if (le_long_de_y) return (position1 < nx && position2 + dernier < ny) ? 1 : 0;
  return (position2 < ny && position1 + dernier < nx) ? 1 : 0;
}

// --- Release ----------------------------------------------------------------

namespace {

// A list of arrays and the samples each one holds (its member donnees).
template <class Barrette, class Echantillon>
void LiberationListe(Barrette*& liste, int nb, Echantillon* Barrette::*donnees) {
  if (liste != nullptr) {
    for (int k = 0; k < nb; k++) {
      std::free(liste[k].*donnees);
      liste[k].*donnees = nullptr;
    }
  }
  std::free(liste);
  liste = nullptr;
}

}  // namespace

void LiberationListeEmission(BarretteEmission*& liste, int nb) {
  LiberationListe(liste, nb, &BarretteEmission::Signal);
}

void LiberationListeFichiersSources(BarretteSourceFile*& liste, int nb) {
  LiberationListe(liste, nb, &BarretteSourceFile::Data);
}

void LiberationListeReception(BarretteReception*& liste, int nb) {
  LiberationListe(liste, nb, &BarretteReception::Data);
}

void LiberationBarrettesReception() {
  for (const Composante& c : Composantes) {
    LiberationListeReception(*c.reception, *c.nbReception);
    *c.nbReception = 0;
  }
}

void LiberationBarrettesSources() {
  for (const Composante& c : Composantes) {
    LiberationListeEmission(*c.emission, *c.nbEmission);
    *c.nbEmission = 0;
  }
  for (const Composante& c : Composantes) {
    LiberationListeFichiersSources(*c.sourceFiles, *c.nbSourceFiles);
    *c.nbSourceFiles = 0;
  }
}

namespace {
const bool LiberationSourcesInscrite = InscriptionLiberation(LiberationBarrettesSources);
const bool LiberationRecepteursInscrite = InscriptionLiberation(LiberationBarrettesReception);
}  // namespace
