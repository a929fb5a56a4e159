// Recording: receiver arrays and their files, snapshots and maximum maps.
#pragma once

#include <cstdio>

#include "grid/grid.h"
#include "input/barrettes.h"  // the receiver lists, filled by the parameter reader

void EnregistrementBarretteReception(const float* champ, BarretteReception* barrette, int nx, int ny);
void MAJBarretteRecepteurs();
void SauvegardeRecepteurs();

// Snapshots and maximum maps.
void SauvegardeSnapshot(int numero);
void UpdateMaxSnapshot();
void RecordMaxSnapshot();

// Path of an image file: Repertoire, then ImageFolder when FoundImageFolder is
// 1, then nom (chemin holds TailleChemin bytes; a path too long is refused).
void CheminImage(char* chemin, const char* nom);

// Velocity derivatives shared by the snapshots and the maximum maps, rounded to
// single precision; inverseH is 1.0/H.  Divergence at the centre of cell
// (x, y); curl at the interior node (i, j+1), i = 1 .. X-1, j = 0 .. Y-2.
// The row forms take vx = Vx + x*Y (or i*Y) and vy = Vy + x*(Y+1) (or i*(Y+1)).
inline float DivergenceLigne(const float* vx, const float* vy, int ny, int y, double inverseH) {
  const float d = (vx[ny + y] - vx[y]) + (vy[y + 1] - vy[y]);
  return static_cast<float>(d * inverseH);
}
inline float RotationnelLigne(const float* vx, const float* vy, int ny, int j, double inverseH) {
  const float d = (vy[j + 1] - vy[j + 1 - (ny + 1)]) - (vx[j + 1] - vx[j]);
  return static_cast<float>(d * inverseH);
}
inline float DivergenceVitesse(int x, int y, double inverseH) {
  return DivergenceLigne(grille.Vx + static_cast<long long>(x) * grille.Y, grille.Vy + static_cast<long long>(x) * (grille.Y + 1), grille.Y, y,
                         inverseH);
}
inline float RotationnelVitesse(int i, int j, double inverseH) {
  return RotationnelLigne(grille.Vx + static_cast<long long>(i) * grille.Y, grille.Vy + static_cast<long long>(i) * (grille.Y + 1), grille.Y, j,
                          inverseH);
}

// Writes one ".snp2D" file: header (nx, ny, time, H, DeltaT) and nx*ny floats;
// returns false when the file cannot be created or written whole.
bool EcritureSnp2D(const char* chemin, int nx, int ny, double temps, const float* valeurs);
