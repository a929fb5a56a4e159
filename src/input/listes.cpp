// Array lists: per field component, the emitter arrays, the array source
// files and the receiver arrays, each count key followed by its descriptors.
#include <cctype>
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
    case SourcesFichiers: LiberationListeFichiersSources(*comp.sourceFiles, nb); break;
    default: LiberationListeReception(*comp.reception, nb); break;
  }
}

// Why an array does not fit its field, on standard error (standard output
// keeps the one "Pb on ..." line): the array, the first element that leaves
// the field and the extents of the field and of the map.
struct Geometrie {
  char orientation;
  long long p1, p2, n, pitch, largeur;
};

void ArretBarretteHorsChamp(const char* genre, const Composante& comp, int numero, const Geometrie& g, bool genresAD) {
  std::printf("Pb on %s %s number %i\n", genre, comp.nom, numero);
  std::fflush(stdout);
  const long long nx = comp.forme.Nx(), ny = comp.forme.Ny();
  char cause[300];
  if (!OrientationSelonX(g.orientation) && !OrientationSelonY(g.orientation)) {
    const unsigned char o = static_cast<unsigned char>(g.orientation);
    char lue[16];
    if (std::isgraph(o)) std::snprintf(lue, sizeof lue, "'%c'", g.orientation);
    else std::snprintf(lue, sizeof lue, "of code %u", static_cast<unsigned>(o));
    std::snprintf(cause, sizeof cause, "its orientation %s is none of 1, X, 2, Y%s", lue,
                  genresAD ? ", A, B, C, D" : "");
  } else if (g.p1 < 0 || g.p2 < 0 || g.n < 0 || g.pitch < 0 || g.largeur < 0) {
    std::snprintf(cause, sizeof cause,
                  "a negative value among its position (%lld, %lld), %lld elements, pitch %lld and width %lld", g.p1,
                  g.p2, g.n, g.pitch, g.largeur);
  } else {
    // Along the array: the first element whose last cell is beyond the field
    // (the whole array when its line is outside).
    const bool selonY = OrientationSelonY(g.orientation);
    const long long fixe = selonY ? g.p1 : g.p2, limiteFixe = selonY ? nx : ny;
    const long long debut = selonY ? g.p2 : g.p1, limite = selonY ? ny : nx;
    long long e = 0;
    if (fixe < limiteFixe && g.pitch > 0) {
      const long long exces = limite - debut - g.largeur + 1;  // e * pitch must reach it
      if (exces > 0) e = (exces + g.pitch - 1) / g.pitch;
    }
    if (e > g.n - 1) e = g.n - 1;
    if (e < 0) e = 0;
    // Its cells along the array (its first one when it has a width of 0), and
    // the line it lies on.
    const long long premier = debut + e * g.pitch, dernier = premier + g.largeur - 1;
    char etendue[80], ligne[40];
    if (dernier > premier) std::snprintf(etendue, sizeof etendue, "%lld to %lld", premier, dernier);
    else std::snprintf(etendue, sizeof etendue, "%lld", premier);
    std::snprintf(ligne, sizeof ligne, "%lld", fixe);
    std::snprintf(cause, sizeof cause, "its element %lld of %lld %s the cell%s x = %s, y = %s", e + 1, g.n,
                  g.largeur == 0 ? "(of width 0) starts at" : "covers", dernier > premier ? "s" : "",
                  selonY ? ligne : etendue, selonY ? etendue : ligne);
  }
  EcritureErreurStandard("%s %s number %i does not fit: %s; the %s field runs over x = 0 to %lld and y = 0 to %lld, "
                         "on a map of %i x %i cells of %g mm (%g x %g mm)\n",
                         genre, comp.nom, numero, cause, comp.nom, nx - 1, ny - 1, grille.X, grille.Y, parametres.H, grille.X * parametres.H, grille.Y * parametres.H);
  ArretSansMessage();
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
        const BarretteEmission& b = liste[k];
        if (!ValiditeBarretteEmission(&b, nx, ny))
          ArretBarretteHorsChamp("emitters array", comp, k + 1,
                                 {b.Orientation, b.Position1, b.Position2, b.NbElements, b.Pitch, b.ElementWidth},
                                 false);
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
          ArretBarretteHorsChamp("emission source file", comp, k + 1,
                                 {b.Orientation, b.Position1, b.Position2, b.NbElements, b.Pitch, b.ElementWidth},
                                 true);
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
          ArretBarretteHorsChamp("receivers array", comp, k + 1,
                                 {b.Orientation, b.Position1, b.Position2, b.NbElements, b.Pitch, b.ElementWidth},
                                 true);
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
