// STUB
#include "solver/solver.h"
void SauvegardeVitesseOld() {}
void CalculViscosite() {}
