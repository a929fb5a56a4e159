// What each "Spatial Order" asks of a run, in the check's words: the
// recommended CFL coefficient, the cells per wavelength and the cost of an
// update, read from the order's row of the stencil table
// (common/stencils.h, where they are derived).  The check's resolution
// warning and run-time estimate take the run's row; wave2d-check --settings
// exports them ("spatial_orders", with the stencil's coefficients), and the
// Python toolkit reads them from there.
#pragma once

#include "common/stencils.h"

namespace check {

struct OrderAdvice {
  int order;                    // the value of "Spatial Order"
  double cfl;                   // recommended "CFL Coefficient"
  double cellsPerWavelength;    // the working rule: accuracy of order 2 at 15 cells, CFL 0.99
  double minCellsPerWavelength; // the floor: accuracy of order 2 at 10 cells
  double updateCost;            // time of one cell update relative to order 2
};

// The advice of an order; that of order 2 for an order the table lacks (the
// reader refuses such a run before the check uses it).
inline OrderAdvice AdviceForOrder(int order) {
  const StencilSpatial* s = StencilDOrdre(order);
  if (s == nullptr) s = &StencilsSpatiaux[0];
  return {s->ordre, s->cflConseille, s->cellulesParLongueur, s->cellulesMinimum, s->coutRelatif};
}

}  // namespace check
