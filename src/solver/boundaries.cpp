// STUB: replaced by the outer boundary conditions.
#include "solver/solver.h"
void CalculBordsVitesses() {}
void CalculBordsContraintes() {}
