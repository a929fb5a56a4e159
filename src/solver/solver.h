// Elastodynamic solver: interior updates, outer boundary conditions,
// viscous attenuation and displacement integration.
#pragma once

// Interior velocity and stress updates of the staggered leapfrog scheme.
void CalculVitesses();
void CalculContraintes();

// Edge nodes by the edge condition codes, then the absorbing layers.
void CalculBordsVitesses();
void CalculBordsContraintes();

// Viscous (Kelvin-Voigt) attenuation, TypeAbsorption 1.
void SauvegardeVitesseOld();
void CalculViscosite();

// Ux += Vx*DeltaT, Uy += Vy*DeltaT for the switched-on components.
void ComputeDisplacement();

// Material means shared by the stencils: 0 when a product of the values is 0.
double MoyenneHarmonique2(double p, double q);
double MoyenneHarmonique4(double p, double q, double r, double s);
