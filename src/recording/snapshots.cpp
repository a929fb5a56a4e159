// Snapshots: one ".snp2D" file per enabled quantity at each snapshot time,
// numbered by the image number.  Besides the stored components, four
// quantities are derived from the velocities:
//
//   speed      V   = |v| at the cell centre, from the two face values of each
//                    component averaged to the centre
//   energy     Ec  = rho |v|^2 / 2 at the cell centre
//   divergence Div = dVx/dx + dVy/dy at the cell centre
//   curl       Curl = dVy/dx - dVx/dy at the interior cell corners, where Txy
//                    lives; the edge nodes are left out, hence x (Y-1)
//
// The sums and differences of stored velocities are formed in single
// precision, as in the solver, so that a uniform field gives exact zeros.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "grid/grandeurs.h"
#include "grid/grid.h"
#include "input/input.h"
#include "recording/recording.h"
#include "recording/recording_internal.h"
#include "common/common.h"

bool EcritureSnp2D(const char* chemin, int nx, int ny, double temps, const float* valeurs) {
  FichierSortie sortie;
  if (!OuvertureSortie(chemin, &sortie)) return false;
  std::FILE* f = sortie.f;
  bool ok = std::fwrite(&nx, sizeof nx, 1, f) == 1 && std::fwrite(&ny, sizeof ny, 1, f) == 1 &&
            std::fwrite(&temps, sizeof temps, 1, f) == 1 && std::fwrite(&parametres.H, sizeof parametres.H, 1, f) == 1 &&
            std::fwrite(&parametres.DeltaT, sizeof parametres.DeltaT, 1, f) == 1;
  const long long nb = (nx > 0 && ny > 0) ? static_cast<long long>(nx) * ny : 0;
  if (ok && nb > 0)
    ok = std::fwrite(valeurs, sizeof(float), static_cast<std::size_t>(nb), f) == static_cast<std::size_t>(nb);
  return FermetureSortie(&sortie, ok);
}

void CheminImage(char* chemin, const char* nom) {
  ConstruireChemin(chemin, TailleChemin, parametres.Repertoire, parametres.FoundImageFolder == 1 ? parametres.ImageFolder : "", nom);
}

std::string TexteCheminImage(const char* nom) {
  return std::string(parametres.Repertoire) + (parametres.FoundImageFolder == 1 ? parametres.ImageFolder : "") + nom;
}

std::string NomFichierImage(const Grandeur& g, long long numero) {
  char nom[64];
  if (g.maximum)
    std::snprintf(nom, sizeof nom, "Max%s.snp2D", g.nom);
  else
    std::snprintf(nom, sizeof nom, "%s_%.3lli.snp2D", g.nom, numero);
  return nom;
}

// Writes one file and releases the block of a derived quantity (if any)
// before a failure stops the run.
static void Ecriture(const char* chemin, int nx, int ny, const float* valeurs, float* tampon) {
  const double temps = static_cast<double>(IndiceTemps) * parametres.DeltaT;
  const bool ok = EcritureSnp2D(chemin, nx, ny, temps, valeurs);
  std::free(tampon);
  if (!ok) ArretSurErreur("Problem with directory ImageData\n");
}

// The quantity computed by its row of the table, into a new block of its shape.
static float* Calculee(const Grandeur& g) {
  const int nx = g.forme.Nx(), ny = g.forme.Ny(), premiere = PremiereLigne(g);
  float* v = AllocationTableau<float>(static_cast<long long>(nx > 0 ? nx : 0) * (ny > 0 ? ny : 0));
  for (int i = premiere; i < grille.X; i++) {
    g.calcul(LigneDesChamps(i, milieu.TableLegerete), v + static_cast<long long>(i - premiere) * ny);
  }
  return v;
}

// Every snapshot quantity switched on (grid/grandeurs.h): a stored field as
// its array holds it, a computed one into a block of its shape.
void SauvegardeSnapshot(int numero) {
  for (int k = 0; k < NbGrandeurs; k++) {
    const Grandeur& g = Grandeurs[k];
    if (g.maximum || g.interrupteur == 0) continue;
    const int nx = g.forme.Nx(), ny = g.forme.Ny();
    char chemin[TailleChemin];
    const std::string nom = NomFichierImage(g, numero);
    if (g.tableau != nullptr) {
      if (*g.tableau == nullptr) continue;
      CheminImage(chemin, nom.c_str());
      Ecriture(chemin, nx, ny, *g.tableau, nullptr);
      continue;
    }
    CheminImage(chemin, nom.c_str());
    float* v = Calculee(g);
    Ecriture(chemin, nx, ny, v, v);
  }
}
