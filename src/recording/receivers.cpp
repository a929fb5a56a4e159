// Receiver arrays: one row of elements per array, each element a run of
// adjacent grid positions of one field component whose values are summed (or,
// for the material-filtered kinds C and D, averaged over the cells of one
// material).  Every RcvDwnSmplng-th step one sample per element is kept; the
// whole record is rewritten to its ".rcv2D" file at the receiver period and at
// the end of the run.  The file layout is also the one the array source files
// read back, so the traces of one run can drive the next.
//
//   kind  elements follow  cells of an element  flat index of cell j of element k
//   1, X        y                 y             P1*ny + P2 + k*p + j
//   2, Y        x                 x             (P1 + k*p + j)*ny + P2
//   A, C        y                 x             (P1 + j)*ny + P2 + k*p
//   B, D        x                 y             (P1 + k*p)*ny + P2 + j
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grid/grid.h"
#include "input/input.h"
#include "recording/recording.h"
#include "recording/recording_internal.h"
#include "common/common.h"

// Grid position (x, y) of cell j of element k, by kind; false for a kind that
// records nothing.
static bool PositionCellule(const BarretteReception* b, long long k, long long j, long long* x,
                            long long* y) {
  const long long p1 = b->Position1, p2 = b->Position2, p = b->Pitch;
  switch (b->Orientation) {
  case '1':
  case 'X':
    *x = p1;
    *y = p2 + k * p + j;
    return true;
  case '2':
  case 'Y':
    *x = p1 + k * p + j;
    *y = p2;
    return true;
  case 'A':
  case 'C':
    *x = p1 + j;
    *y = p2 + k * p;
    return true;
  case 'B':
  case 'D':
    *x = p1 + k * p;
    *y = p2 + j;
    return true;
  default:
    return false;
  }
}

void EnregistrementBarretteReception(const float* champ, BarretteReception* barrette, int nx, int ny) {
  const int pas = parametres.RcvDwnSmplng >= 1 ? parametres.RcvDwnSmplng : 1;
  const long long ns = NombreEchantillonsRecepteurs();
  const long long t = IndiceTemps / pas;
  if (barrette->Data == nullptr || t < 0 || t >= ns || barrette->ElementWidth <= 0) return;
  const bool filtre = barrette->Orientation == 'C' || barrette->Orientation == 'D';
  long long x = 0, y = 0;
  if (!PositionCellule(barrette, 0, 0, &x, &y)) return;

  for (long long k = 0; k < barrette->NbElements; k++) {
    double& echantillon = barrette->Data[k * ns + t];
    int compte = 0;
    for (long long j = 0; j < barrette->ElementWidth; j++) {
      PositionCellule(barrette, k, j, &x, &y);
      if (x < 0 || x >= nx || y < 0 || y >= ny) continue; // outside the field: not read
      const float valeur = champ[x * ny + y];
      if (!filtre) {
        echantillon += static_cast<double>(valeur);
        continue;
      }
      // The material map covers X x Y cells only: a staggered position beyond
      // it has no material and never matches.
      if (x >= grille.X || y >= grille.Y) continue;
      if (static_cast<int>(grille.Carte[x * grille.Y + y]) != barrette->Material) continue;
      echantillon += static_cast<double>(valeur);
      compte++;
    }
    if (filtre && compte != 0) echantillon /= compte;
  }
}

// Each field is read within the shape of its array.
static void EnregistrementListe(float* const* champ, BarretteReception* liste, int nb) {
  if (liste == nullptr || *champ == nullptr) return;
  const Forme f = FormeDe(champ);
  for (int i = 0; i < nb; i++) EnregistrementBarretteReception(*champ, &liste[i], f.Nx(), f.Ny());
}

void MAJBarretteRecepteurs() {
  for (const Composante& c : Composantes) EnregistrementListe(c.champ, *c.reception, *c.nbReception);
}

template <class T> static bool Ecrire(std::FILE* f, const T& valeur) {
  return std::fwrite(&valeur, sizeof valeur, 1, f) == 1;
}

// Writes one receiver file whole; false when it cannot be created, written or
// closed.
static bool EcritureRcv2D(const char* chemin, const BarretteReception* b) {
  FichierSortie sortie;
  if (!OuvertureSortie(chemin, &sortie)) return false;
  std::FILE* f = sortie.f;
  const int ns = NombreEchantillonsRecepteurs();
  const double periode = static_cast<double>(parametres.RcvDwnSmplng) * parametres.DeltaT;
  bool ok = Ecrire(f, b->Orientation) && Ecrire(f, b->NbElements) && Ecrire(f, b->Position1) &&
            Ecrire(f, b->Position2) && Ecrire(f, b->Pitch) && Ecrire(f, b->ElementWidth) &&
            Ecrire(f, parametres.H) && Ecrire(f, ns) && Ecrire(f, periode);
  // A negative element count (kinds A to D are not bounds-checked) owns no samples.
  const long long nb = (b->NbElements > 0 ? static_cast<long long>(b->NbElements) : 0) * ns;
  if (ok && nb > 0) {
    if (b->Data != nullptr) {
      ok = std::fwrite(b->Data, sizeof(double), static_cast<std::size_t>(nb), f) ==
           static_cast<std::size_t>(nb);
    } else {
      const double zero = 0.0;
      for (long long i = 0; ok && i < nb; i++) ok = Ecrire(f, zero);
    }
  }
  return FermetureSortie(&sortie, ok);
}

static void SauvegardeListe(const BarretteReception* liste, int nb, const char* suffixe) {
  if (liste == nullptr) return;
  char chemin[TailleChemin];
  for (int i = 0; i < nb; i++) {
    ConstruireChemin(chemin, sizeof chemin, parametres.Repertoire, liste[i].Name, suffixe);
    if (!EcritureRcv2D(chemin, &liste[i])) ArretSurErreur("Problem writing receiver file %s\n", chemin);
  }
}

void SauvegardeRecepteurs() {
  for (const Composante& c : Composantes) SauvegardeListe(*c.reception, *c.nbReception, c.suffixe);
}
