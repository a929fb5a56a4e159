// STUB
#include "solver/solver.h"
void ComputeDisplacement() {}
