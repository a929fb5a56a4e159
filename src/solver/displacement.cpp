// Displacements, integrated from the velocities by the rectangle rule,
// U += V * DeltaT at every step, for the components whose snapshots are
// requested.  U has exactly the shape of its velocity, so one linear pass
// over storage order does.
#include <cstddef>

#include "common/attente.h"
#include "common/common.h"
#include "grid/grandeurs.h"
#include "grid/grid.h"
#include "input/input.h"
#include "solver/solver.h"

static void Integration(float* __restrict u, const float* __restrict v, long long nb, double dt) {
#pragma omp for schedule(static) nowait
  for (long long k = 0; k < nb; k++)
    u[k] = static_cast<float>(static_cast<double>(u[k]) + static_cast<double>(v[k]) * dt);
}

void ComputeDisplacement(const VueEtat& e) {
  const Grille& g = e.g;
  const long long x = g.X, y = g.Y;
  const double dt = e.p.DeltaT;
  const bool ux = Actif(SnapshotUx) && g.Ux != nullptr, uy = Actif(SnapshotUy) && g.Uy != nullptr;
  if (!ux && !uy) return;
  // Both components with one wait of the team.
  EnEquipe(x * y >= SeuilParallele, [&g, x, y, dt, ux, uy] {
    if (ux) Integration(g.Ux, g.Vx, (x + 1) * y, dt);
    if (uy) Integration(g.Uy, g.Vy, x * (y + 1), dt);
  });
}
