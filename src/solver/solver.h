// Elastodynamic solver: interior updates, viscous attenuation and
// displacement integration.  The step that joins them to the grid's edges
// and the absorbing layers is in step/step.h.
#pragma once

// The edge-code rules, Facteur and the material means.
#include "common/regles_bord.h"

// Interior velocity and stress updates of the staggered leapfrog scheme.
void CalculVitesses();
void CalculContraintes();

// The interior rows as a worksharing loop without a closing barrier: shared
// among the threads of an enclosing parallel region, all on the calling
// thread outside one.
void LignesInterieuresVitesses();
void LignesInterieuresContraintes();
// One interior row i (0 <= i < X) of each.
void LigneInterieureVitesses(int i);
void LigneInterieureContraintes(int i);

// Viscous (Kelvin-Voigt) attenuation, TypeAbsorption 1.
void SauvegardeVitesseOld();
void CalculViscosite();

// Ux += Vx*DeltaT, Uy += Vy*DeltaT for the switched-on components.
void ComputeDisplacement();

