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

// Writes one file and releases the block of a derived quantity (if any)
// before a failure stops the run.
static void Ecriture(const char* chemin, int nx, int ny, const float* valeurs, float* tampon) {
  const double temps = static_cast<double>(IndiceTemps) * parametres.DeltaT;
  const bool ok = EcritureSnp2D(chemin, nx, ny, temps, valeurs);
  std::free(tampon);
  if (!ok) ArretSurErreur("Problem with directory ImageData\n");
}

enum class Derivee { Vitesse, Energie, Divergence, Rotationnel };

// Computes a derived quantity into a new block of nx*ny floats.
static float* CalculDerivee(Derivee quoi, int nx, int ny) {
  float* v = AllocationTableau<float>(static_cast<long long>(nx > 0 ? nx : 0) * (ny > 0 ? ny : 0));
  const double r = 1.0 / parametres.H;
  const int yv = grille.Y, yvp = grille.Y + 1;
  if (quoi == Derivee::Rotationnel) {
    for (int i = 1; i < grille.X; i++)
      for (int j = 0; j < grille.Y - 1; j++) v[(i - 1) * (grille.Y - 1) + j] = RotationnelVitesse(i, j, r);
    return v;
  }
  for (int x = 0; x < grille.X; x++) {
    for (int y = 0; y < grille.Y; y++) {
      float& q = v[x * grille.Y + y];
      if (quoi == Derivee::Divergence) {
        q = DivergenceVitesse(x, y, r);
        continue;
      }
      // Twice the velocity components at the cell centre.
      const float a = grille.Vy[x * yvp + y] + grille.Vy[x * yvp + y + 1];
      const float b = grille.Vx[x * yv + y] + grille.Vx[(x + 1) * yv + y];
      if (quoi == Derivee::Vitesse)
        q = static_cast<float>(std::sqrt(0.25 * a * a + 0.25 * b * b));
      else // TableLegerete holds 1/rho
        q = static_cast<float>((0.125 * a * a + 0.125 * b * b) / milieu.TableLegerete[grille.Carte[x * grille.Y + y]]);
    }
  }
  return v;
}

// The quantities computed from the velocities, by their names in the table.
struct Calcul {
  const char* nom;
  Derivee quoi;
};
static const Calcul Calculs[] = {
    {"V", Derivee::Vitesse},
    {"Ec", Derivee::Energie},
    {"Div", Derivee::Divergence},
    {"Curl", Derivee::Rotationnel},
};

// Every snapshot quantity switched on (grid/grandeurs.h): a stored field as
// its array holds it, a computed one into a block of its shape.
void SauvegardeSnapshot(int numero) {
  for (int k = 0; k < NbGrandeurs; k++) {
    const Grandeur& g = Grandeurs[k];
    if (g.maximum || g.interrupteur == 0) continue;
    const int nx = g.forme.Nx(), ny = g.forme.Ny();
    char nom[64], chemin[TailleChemin];
    std::snprintf(nom, sizeof nom, "%s_%.3i.snp2D", g.nom, numero);
    if (g.tableau != nullptr) {
      if (*g.tableau == nullptr) continue;
      CheminImage(chemin, nom);
      Ecriture(chemin, nx, ny, *g.tableau, nullptr);
      continue;
    }
    for (const Calcul& c : Calculs)
      if (std::strcmp(c.nom, g.nom) == 0) {
        CheminImage(chemin, nom);
        float* v = CalculDerivee(c.quoi, nx, ny);
        Ecriture(chemin, nx, ny, v, v);
      }
  }
}
