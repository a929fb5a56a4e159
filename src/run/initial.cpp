// Initial conditions from snapshot files, and the time-reversal start.
#include <cstdio>

#include "grid/grid.h"
#include "input/input.h"
#include "run/run.h"
#include "solver/solver.h"
#include "step/step.h"

// Reads a*b floats after the 32-byte snapshot header.  The header is not
// compared with the grid, and values missing from a short file keep their
// previous contents.
void LectureConditionsInitiales(const char* chemin, float* tableau, int a, int b) {
  std::FILE* f = OuvertureEntree(chemin);
  if (f == nullptr) return;
  if (std::fseek(f, 32, SEEK_SET) == 0 && a > 0 && b > 0) {
    const std::size_t lus = std::fread(tableau, sizeof(float), static_cast<std::size_t>(a) * b, f);
    (void)lus;
  }
  std::fclose(f);
}

void ChargementConditionsInitiales() {
  float* const* const tableaux[5] = {&grille.Vx, &grille.Vy, &grille.Txx, &grille.Tyy, &grille.Txy};
  for (int c = 0; c < 5; c++) {
    char chemin[TailleChemin];
    ConstruireChemin(chemin, sizeof chemin, parametres.Repertoire, NomsConditionsInitiales[c]);
    std::FILE* sonde = OuvertureEntree(chemin);
    if (sonde == nullptr) continue;
    const Forme f = FormeDe(tableaux[c]);
    LectureConditionsInitiales(chemin, *tableaux[c], f.Nx(), f.Ny());
    std::fclose(sonde);
  }
}

// Reversing the velocities of a recorded state sends the wave back the way it
// came; the stresses then take one update from the reversed velocities.
void DemarrageRetournementTemporel() {
  if (parametres.Is_TR_mode_with_initial_condition == 0) return;
  std::printf("Time Reversal Mode \n");
  const long long nx = FormeDe(&grille.Vx).Elements(), ny = FormeDe(&grille.Vy).Elements();
  for (long long k = 0; k < nx; k++) grille.Vx[k] = -grille.Vx[k];
  for (long long k = 0; k < ny; k++) grille.Vy[k] = -grille.Vy[k];
  CalculContraintes();
  CalculBordsContraintes();
}
