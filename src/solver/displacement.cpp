// Displacements, integrated from the velocities by the rectangle rule,
// U += V * DeltaT at every step, for the components whose snapshots are
// requested.  U has exactly the shape of its velocity, so one linear pass
// over storage order does.
#include <cstddef>

#include "common/attente.h"
#include "common/common.h"
#include "grid/grid.h"
#include "input/input.h"
#include "solver/solver.h"

static void Integration(float* __restrict u, const float* __restrict v, long long nb) {
  const double dt = parametres.DeltaT;
#pragma omp for schedule(static) nowait
  for (long long k = 0; k < nb; k++)
    u[k] = static_cast<float>(static_cast<double>(u[k]) + static_cast<double>(v[k]) * dt);
}

void ComputeDisplacement() {
  const long long x = grille.X, y = grille.Y;
  const bool ux = Grandeurs[SnapshotUx].interrupteur != 0 && grille.Ux != nullptr, uy = Grandeurs[SnapshotUy].interrupteur != 0 && grille.Uy != nullptr;
  if (!ux && !uy) return;
  // Both components with one wait of the team.
  EnEquipe(x * y >= SeuilParallele, [x, y, ux, uy] {
    if (ux) Integration(grille.Ux, grille.Vx, (x + 1) * y);
    if (uy) Integration(grille.Uy, grille.Vy, x * (y + 1));
  });
}
