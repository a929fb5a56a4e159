// What each "Spatial Order" asks of a run: the recommended CFL coefficient
// and the cells per wavelength, the one table the tools read.  The check's
// resolution warning and run-time estimate take the run's row; wave2d-check
// --settings exports the table ("spatial_orders", with the stencil's
// coefficients), and the Python toolkit reads it from there.
//
// The values come from the dispersion relation of the scheme
// (docs/validation/dispersion.py, docs/physics.md#spatial-order): the pulse
// of signal code 11 after 20 wavelengths in water alone, worst direction.
// Order 2 at 15 cells by the rule below and CFL 0.99 is the reference; each
// higher order's row is the CFL fraction and the grid that reach the same
// waveform error at the least cost in cell updates (cells^3 S / CFL), the
// cells rounded up to half a cell.  The floor is the grid that matches order
// 2 at its floor of 10 cells.  Above its CFL the leapfrog's time error
// takes over from the stencil's, and a higher order needs nearly the cells
// of order 2 (order 4 at CFL 0.99: 12.3 by the rule).
//
// Cells are counted by the project's rule: the slowest wave speed over (the
// top of the band, 1.5 f, times H).
#pragma once

namespace check {

struct OrderAdvice {
  int order;                    // the value of "Spatial Order"
  double cfl;                   // recommended "CFL Coefficient"
  double cellsPerWavelength;    // the working rule: accuracy of order 2 at 15 cells, CFL 0.99
  double minCellsPerWavelength; // the floor: accuracy of order 2 at 10 cells
  // Cost of one cell update relative to order 2, for the run-time estimate:
  // an estimate, 1 + (K - 1) / 2 for a stencil of K samples on each side
  // (the loads of the wider stencil mostly hit the cache); a measurement of
  // the kernels replaces it.
  double updateCost;
};

constexpr OrderAdvice OrderAdvices[] = {
    {2, 0.99, 15.0, 10.0, 1.0},
    {4, 0.5, 5.5, 4.0, 1.5},
    {6, 0.35, 4.5, 3.0, 2.0},
    {8, 0.3, 3.5, 2.5, 2.5},
};
constexpr int NbOrderAdvices = sizeof OrderAdvices / sizeof OrderAdvices[0];

// The row of an order; the order-2 row for an order the table lacks (the
// reader refuses such a run before the check uses it).
inline const OrderAdvice& AdviceForOrder(int order) {
  for (const OrderAdvice& a : OrderAdvices)
    if (a.order == order) return a;
  return OrderAdvices[0];
}

}  // namespace check
