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
            std::fwrite(&temps, sizeof temps, 1, f) == 1 && std::fwrite(&H, sizeof H, 1, f) == 1 &&
            std::fwrite(&DeltaT, sizeof DeltaT, 1, f) == 1;
  const long long nb = (nx > 0 && ny > 0) ? static_cast<long long>(nx) * ny : 0;
  if (ok && nb > 0)
    ok = std::fwrite(valeurs, sizeof(float), static_cast<std::size_t>(nb), f) == static_cast<std::size_t>(nb);
  return FermetureSortie(&sortie, ok);
}

void CheminImage(char* chemin, const char* nom) {
  ConstruireChemin(chemin, TailleChemin, Repertoire, FoundImageFolder == 1 ? ImageFolder : "", nom);
}

// Writes one file and releases the block of a derived quantity (if any)
// before a failure stops the run.
static void Ecriture(const char* chemin, int nx, int ny, const float* valeurs, float* tampon) {
  const double temps = static_cast<double>(IndiceTemps) * DeltaT;
  const bool ok = EcritureSnp2D(chemin, nx, ny, temps, valeurs);
  std::free(tampon);
  if (!ok) ArretSurErreur("Problem with directory ImageData\n");
}

static void Chemin(char* chemin, const char* format, int numero) {
  char nom[64];
  std::snprintf(nom, sizeof nom, format, numero);
  CheminImage(chemin, nom);
}

enum class Derivee { Vitesse, Energie, Divergence, Rotationnel };

// Computes a derived quantity into a new block of nx*ny floats.
static float* CalculDerivee(Derivee quoi, int nx, int ny) {
  float* v = AllocationTableau<float>(static_cast<long long>(nx > 0 ? nx : 0) * (ny > 0 ? ny : 0));
  const double r = 1.0 / H;
  const int yv = Y, yvp = Y + 1;
  if (quoi == Derivee::Rotationnel) {
    for (int i = 1; i < X; i++)
      for (int j = 0; j < Y - 1; j++) v[(i - 1) * (Y - 1) + j] = RotationnelVitesse(i, j, r);
    return v;
  }
  for (int x = 0; x < X; x++) {
    for (int y = 0; y < Y; y++) {
      float& q = v[x * Y + y];
      if (quoi == Derivee::Divergence) {
        q = DivergenceVitesse(x, y, r);
        continue;
      }
      // Twice the velocity components at the cell centre.
      const float a = Vy[x * yvp + y] + Vy[x * yvp + y + 1];
      const float b = Vx[x * yv + y] + Vx[(x + 1) * yv + y];
      if (quoi == Derivee::Vitesse)
        q = static_cast<float>(std::sqrt(0.25 * a * a + 0.25 * b * b));
      else // TableLegerete holds 1/rho
        q = static_cast<float>((0.125 * a * a + 0.125 * b * b) / TableLegerete[Carte[x * Y + y]]);
    }
  }
  return v;
}

// A field is written with the shape of its array.
static void SauvegardeChamp(int active, const char* format, int numero, float* const* champ) {
  if (active == 0 || *champ == nullptr) return;
  char chemin[TailleChemin];
  Chemin(chemin, format, numero);
  const Forme f = FormeDe(champ);
  Ecriture(chemin, f.Nx(), f.Ny(), *champ, nullptr);
}

static void SauvegardeDerivee(int active, const char* format, int numero, Forme f, Derivee quoi) {
  if (active == 0) return;
  char chemin[TailleChemin];
  Chemin(chemin, format, numero);
  float* v = CalculDerivee(quoi, f.Nx(), f.Ny());
  Ecriture(chemin, f.Nx(), f.Ny(), v, v);
}

void SauvegardeSnapshot(int numero) {
  SauvegardeChamp(SnapshotTyy, "T22_%.3i.snp2D", numero, &Tyy);
  SauvegardeChamp(SnapshotTxx, "T11_%.3i.snp2D", numero, &Txx);
  SauvegardeChamp(SnapshotTxy, "T12_%.3i.snp2D", numero, &Txy);
  SauvegardeChamp(SnapshotVx, "V1_%.3i.snp2D", numero, &Vx);
  SauvegardeChamp(SnapshotUx, "U1_%.3i.snp2D", numero, &Ux);
  SauvegardeChamp(SnapshotVy, "V2_%.3i.snp2D", numero, &Vy);
  SauvegardeChamp(SnapshotUy, "U2_%.3i.snp2D", numero, &Uy);
  // The derived quantities have the shapes of their maximum maps.
  SauvegardeDerivee(SnapshotV, "V_%.3i.snp2D", numero, FormeDe(&MaxV), Derivee::Vitesse);
  SauvegardeDerivee(SnapshotEc, "Ec_%.3i.snp2D", numero, FormeDe(&MaxEc), Derivee::Energie);
  SauvegardeDerivee(SnapshotDiv, "Div_%.3i.snp2D", numero, FormeDe(&MaxDiv), Derivee::Divergence);
  SauvegardeDerivee(SnapshotCurl, "Curl_%.3i.snp2D", numero, FormeDe(&MaxCurl), Derivee::Rotationnel);
}
