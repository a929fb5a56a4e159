// Elastodynamic solver: interior updates, viscous attenuation and
// displacement integration.  The step that joins them to the grid's edges
// and the absorbing layers is in step/step.h.
#pragma once

// The edge-code rules, Facteur and the material means.
#include "common/regles_bord.h"
#include "input/input.h"  // VueEtat

// The nodes a stencil of radius K updates from the grid's own values alone,
// without reaching past an edge: node lines (Vx across x, Vy along y, Txy)
// K .. X-K, cell lines K-1 .. X-K (the same along y), as [debut, fin).  For
// K = 1 every node but the grid's edge nodes; the frame of the wider
// stencils (step/cadre.cpp) updates the rest.
struct PlagesInterieures {
  int noeudDebut, noeudFinX, noeudFinY;
  int celluleDebut, celluleFinX, celluleFinY;
};
inline PlagesInterieures PlagesInterieuresDuRayon(int K, int nx, int ny) {
  return {K, nx - K + 1, ny - K + 1, K - 1, nx - K + 1, ny - K + 1};
}

// Interior velocity and stress updates of the staggered leapfrog scheme, on
// the fields of e.g with the materials of e.m and the time step of e.p.
void CalculVitesses(const VueEtat& e);
void CalculContraintes(const VueEtat& e);

// The interior rows as a worksharing loop without a closing barrier: shared
// among the threads of an enclosing parallel region, all on the calling
// thread outside one.
void LignesInterieuresVitesses(const VueEtat& e);
void LignesInterieuresContraintes(const VueEtat& e);
// One interior row i (0 <= i < X) of each.
void LigneInterieureVitesses(const VueEtat& e, int i);
void LigneInterieureContraintes(const VueEtat& e, int i);

// The same on the run's state.
inline void CalculVitesses() { CalculVitesses(EtatCourant()); }
inline void CalculContraintes() { CalculContraintes(EtatCourant()); }
inline void LignesInterieuresVitesses() { LignesInterieuresVitesses(EtatCourant()); }
inline void LignesInterieuresContraintes() { LignesInterieuresContraintes(EtatCourant()); }
inline void LigneInterieureVitesses(int i) { LigneInterieureVitesses(EtatCourant(), i); }
inline void LigneInterieureContraintes(int i) { LigneInterieureContraintes(EtatCourant(), i); }

// Viscous (Kelvin-Voigt) attenuation, TypeAbsorption 1.
void SauvegardeVitesseOld(const VueEtat& e);
void CalculViscosite(const VueEtat& e);
inline void SauvegardeVitesseOld() { SauvegardeVitesseOld(EtatCourant()); }
inline void CalculViscosite() { CalculViscosite(EtatCourant()); }

// Ux += Vx*DeltaT, Uy += Vy*DeltaT for the switched-on components.
void ComputeDisplacement(const VueEtat& e);
inline void ComputeDisplacement() { ComputeDisplacement(EtatCourant()); }

