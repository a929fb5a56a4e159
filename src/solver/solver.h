// Elastodynamic solver: interior updates, outer boundary conditions,
// viscous attenuation and displacement integration.
#pragma once

// Interior velocity and stress updates of the staggered leapfrog scheme.
void CalculVitesses();
void CalculContraintes();

// Edge nodes by the edge condition codes, then the absorbing layers.
void CalculBordsVitesses();
void CalculBordsContraintes();

// The interior rows as a worksharing loop without a closing barrier: shared
// among the threads of an enclosing parallel region, all on the calling
// thread outside one.
void LignesInterieuresVitesses();
void LignesInterieuresContraintes();
// One interior row i (0 <= i < X) of each.
void LigneInterieureVitesses(int i);
void LigneInterieureContraintes(int i);

// A whole half step, CalculVitesses then CalculBordsVitesses (and likewise for
// the stresses), in one parallel region with the same bits.
void CalculDemiPasVitesses();
void CalculDemiPasContraintes();

// A whole step with the same bits as CalculDemiPasVitesses, then
// sources(0, X + 1), then CalculDemiPasContraintes, sweeping the interior
// rows once: sources(debut, fin) applies the velocity sources of the rows
// [debut, fin) of Vx and Vy, and is called on disjoint row blocks that cover
// 0 .. X, concurrently from several threads (a null sources: none).
void CalculPasBalayageUnique(void (*sources)(int debut, int fin));

// The step of the run: one sweep from SeuilBalayageUnique cells on, where
// the fields no longer fit in the caches and reading each of them once per
// step instead of twice pays; below it the two half steps, whose worksharing
// keeps the threads busier on a small grid.  The same bits either way.
constexpr long long SeuilBalayageUnique = 1 << 20;
void CalculPasVitessesContraintes(void (*sources)(int debut, int fin));

// Viscous (Kelvin-Voigt) attenuation, TypeAbsorption 1.
void SauvegardeVitesseOld();
void CalculViscosite();

// Ux += Vx*DeltaT, Uy += Vy*DeltaT for the switched-on components.
void ComputeDisplacement();

// Edge codes whose update of the edge nodes mirrors the inner value, negated,
// into the ghost beyond the edge: the normal stress for the velocity update
// (free surface, codes 2 and 4), the tangential velocity for the shear-stress
// update (rigid, codes 3 and 4).  Code 0 reads the absorbing layer instead.
inline bool MiroirVitesse(int code) { return code == 2 || code == 4; }
inline bool MiroirContrainte(int code) { return code == 3 || code == 4; }

// p <- p q, rounded once: the per-step amplitude factor of TypeAbsorption 2.
inline void Facteur(float& p, double q) { p = static_cast<float>(p * q); }

// Material means shared by the stencils: 0 when a product of the values is 0.
double MoyenneHarmonique2(double p, double q);
double MoyenneHarmonique4(double p, double q, double r, double s);
