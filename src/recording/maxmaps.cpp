// Maximum maps: for every grid position, the largest absolute value a
// quantity has reached since the start of the run.  They are folded in at
// every step and written, in the snapshot format with a time field of 0, at
// every snapshot time and once more at the end; they are never reset.
//
// The speed and kinetic-energy maps take the two velocity components stored
// at the same indices, Vx(i, j) and Vy(i, j), without the averaging to the
// cell centre that the snapshots use: cheaper at every step, but these maps
// are therefore shifted by half a cell from the snapshots of V and Ec, and
// differ from them wherever the velocity varies over a cell.
//
// Every map is folded in row by row, the rows shared among the threads, all
// the maps of a step in one parallel region: each writes its own array and
// reads the fields alone, so they follow one another without a wait.
#include <cmath>
#include <cstdio>

#include "common/attente.h"
#include "common/common.h"
#include "grid/grandeurs.h"
#include "grid/grid.h"
#include "input/input.h"
#include "recording/recording.h"

namespace {

// Only a strictly greater value is kept; a comparison with NaN is false, so a
// NaN never replaces a stored maximum.
inline void Maximum(float& maximum, float valeur) {
  const float q = std::fabs(valeur);
  maximum = q > maximum ? q : maximum;
}

void MiseAJourChamp(float* __restrict maximum, const float* __restrict champ, long long nb) {
#pragma omp for schedule(static) nowait
  for (long long k = 0; k < nb; k++) Maximum(maximum[k], champ[k]);
}

// Every map switched on, inside the parallel region: the rows of each shared
// among the threads.
void MiseAJourCartes() {
  const int nx = grille.X, ny = grille.Y, nyp = grille.Y + 1;
  const double r = 1.0 / parametres.H;
  const float *vx = grille.Vx, *vy = grille.Vy;
  if (Grandeurs[SnapshotMaxTxx].interrupteur != 0 && Grandeurs[SnapshotMaxTxx].carte != nullptr) MiseAJourChamp(Grandeurs[SnapshotMaxTxx].carte, grille.Txx, FormeDe(&grille.Txx).Elements());
  if (Grandeurs[SnapshotMaxTyy].interrupteur != 0 && Grandeurs[SnapshotMaxTyy].carte != nullptr) MiseAJourChamp(Grandeurs[SnapshotMaxTyy].carte, grille.Tyy, FormeDe(&grille.Tyy).Elements());
  if (Grandeurs[SnapshotMaxTxy].interrupteur != 0 && Grandeurs[SnapshotMaxTxy].carte != nullptr) MiseAJourChamp(Grandeurs[SnapshotMaxTxy].carte, grille.Txy, FormeDe(&grille.Txy).Elements());
  if (Grandeurs[SnapshotMaxVx].interrupteur != 0 && Grandeurs[SnapshotMaxVx].carte != nullptr) MiseAJourChamp(Grandeurs[SnapshotMaxVx].carte, grille.Vx, FormeDe(&grille.Vx).Elements());
  if (Grandeurs[SnapshotMaxVy].interrupteur != 0 && Grandeurs[SnapshotMaxVy].carte != nullptr) MiseAJourChamp(Grandeurs[SnapshotMaxVy].carte, grille.Vy, FormeDe(&grille.Vy).Elements());
  if (Grandeurs[SnapshotMaxDiv].interrupteur != 0 && Grandeurs[SnapshotMaxDiv].carte != nullptr) {
    float* m = Grandeurs[SnapshotMaxDiv].carte;
#pragma omp for schedule(static) nowait
    for (int i = 0; i < nx; i++) {
      const float* u = vx + static_cast<long long>(i) * ny;
      const float* v = vy + static_cast<long long>(i) * nyp;
      float* __restrict l = m + static_cast<long long>(i) * ny;
      for (int j = 0; j < ny; j++) Maximum(l[j], DivergenceLigne(u, v, ny, j, r));
    }
  }
  if (Grandeurs[SnapshotMaxCurl].interrupteur != 0 && Grandeurs[SnapshotMaxCurl].carte != nullptr) {
    float* m = Grandeurs[SnapshotMaxCurl].carte;
#pragma omp for schedule(static) nowait
    for (int i = 1; i < nx; i++) {
      const float* u = vx + static_cast<long long>(i) * ny;
      const float* v = vy + static_cast<long long>(i) * nyp;
      float* __restrict l = m + static_cast<long long>(i - 1) * (ny - 1);
      for (int j = 0; j < ny - 1; j++) Maximum(l[j], RotationnelLigne(u, v, ny, j, r));
    }
  }
  if (Grandeurs[SnapshotMaxV].interrupteur != 0 && Grandeurs[SnapshotMaxV].carte != nullptr) {
    float* m = Grandeurs[SnapshotMaxV].carte;
#pragma omp for schedule(static) nowait
    for (int i = 0; i < nx; i++) {
      const float* u = vx + static_cast<long long>(i) * ny;
      const float* v = vy + static_cast<long long>(i) * nyp;
      float* __restrict l = m + static_cast<long long>(i) * ny;
      for (int j = 0; j < ny; j++) Maximum(l[j], std::sqrt(v[j] * v[j] + u[j] * u[j]));
    }
  }
  if (Grandeurs[SnapshotMaxEc].interrupteur != 0 && Grandeurs[SnapshotMaxEc].carte != nullptr) {
    float* m = Grandeurs[SnapshotMaxEc].carte;
    const unsigned char* carte = grille.Carte;
    const double* legerete = milieu.TableLegerete;
#pragma omp for schedule(static) nowait
    for (int i = 0; i < nx; i++) {
      const float* u = vx + static_cast<long long>(i) * ny;
      const float* v = vy + static_cast<long long>(i) * nyp;
      const unsigned char* c = carte + static_cast<long long>(i) * ny;
      float* __restrict l = m + static_cast<long long>(i) * ny;
      for (int j = 0; j < ny; j++) {
        const float v2 = v[j] * v[j] + u[j] * u[j];
        // TableLegerete holds 1/rho: Ec = rho v^2 / 2.
        Maximum(l[j], static_cast<float>(v2 * 0.5 / legerete[c[j]]));
      }
    }
  }
}

}  // namespace

void UpdateMaxSnapshot() {
  EnEquipe(static_cast<long long>(grille.X) * grille.Y >= SeuilParallele, MiseAJourCartes);
}

// Every map switched on (grid/grandeurs.h), with the shape of its array.
void RecordMaxSnapshot() {
  for (int k = 0; k < NbGrandeurs; k++) {
    const Grandeur& g = Grandeurs[k];
    if (!g.maximum || g.interrupteur == 0 || *g.tableau == nullptr) continue;
    char nom[64], chemin[TailleChemin];
    std::snprintf(nom, sizeof nom, "Max%s.snp2D", g.nom);
    CheminImage(chemin, nom);
    if (!EcritureSnp2D(chemin, g.forme.Nx(), g.forme.Ny(), 0.0, *g.tableau))
      ArretSurErreur("Problem with directory ImageData\n");
  }
}
