// Recording: receiver arrays and their files, snapshots and maximum maps.
#pragma once

#include <cstdio>
#include <string>

#include "grid/grandeurs.h"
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
// The same path as text, unchecked.
std::string TexteCheminImage(const char* nom);
// The file of snapshot numero of a quantity, nom + "_NNN.snp2D", or of its
// maximum map, "Max" + nom + ".snp2D" (numero unused).
std::string NomFichierImage(const Grandeur& g, long long numero);

// The velocity derivatives of grid/grandeurs.h at one node, inverseH = 1/H.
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
