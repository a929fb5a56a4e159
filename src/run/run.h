// Run control: start-up, the time loop, initial conditions and the console.
//
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "common/common.h"

// The run as it goes: its clocks, its snapshot count, and the geometry map,
// open from its header to the loading of its cells.
struct Deroulement {
  std::time_t TempsDebut = 0;   // start of the run, origin of elapsed times
  std::time_t TempsCourant = 0; // time of the last progress or total-time line
  double TempsRestant = 0.0;    // last estimate, or total time after the run
  int NumeroImage = 0;          // snapshots taken so far
  // The largest field magnitude seen at the health checks where a source
  // had acted since the check before, and at the first (0 until then).
  double ReferenceCroissance = 0.0;
  std::FILE* FichierCarte = nullptr;
};
extern Deroulement deroulement;

// Start-up (steps 1 to 21 up to the start lines); returns only when the run
// is to go on into the time loop.
void Demarrage(int argc, char** argv);
// The reading part of start-up, which also serves the pre-flight check (it
// writes nothing): material tables with their defaults, the parameter file
// (NomParametres receives its name), the geometry map header (X, Y; the map
// stays open in FichierCarte, right after its header), the photoacoustic map
// check and LectureParametres.
void LectureEntrees();
// The hooks of start-up are crochets.AvantLectureEntrees and
// crochets.AvantPremierPas (common/common.h).
// The time loop; nbArguments is argc. Returns after the last step.
void BoucleTemporelle(int nbArguments);
// One step n = IndiceTemps, in the fixed order of operations (outside the
// time loop's parallel region).
void PasDeTemps();
// The stress sources of the step (photoacoustic, then the emitters).
void SourcesPas();
// End-of-run sequence; returns the exit status.
int FinDeCalcul();

// A file the run writes: its path, and what writes it: a receiver array (its
// component, 0 to 4: T11, T22, T12, V1, V2, and its index in that
// component's list), or a row of the recorded quantities (grid/grandeurs.h).
struct FichierRecepteur {
  std::string chemin;
  int composante = -1;
  int barrette = -1;
  int grandeur = -1;
};
// An output that would replace an input (entree: what the input is), or an
// output written before it (autre, when entree is null).
struct Collision {
  FichierRecepteur sortie;
  const char* entree;
  FichierRecepteur autre;
};
// Once the lists are read: every collision, in the order the outputs are
// compared (the receiver files in the order of their lists, then every
// snapshot, snapshot by snapshot, then the maximum maps), an input before
// an earlier output for the same output.
std::vector<Collision> RechercheCollisions();
// Whether the two paths name the same file once every link is resolved.
bool MemeFichier(const std::string& a, const std::string& b);
// Refuses the run on the first collision.
void VerificationCollisions();
// At the end of step n, every 64 steps and after the last: stops the run when
// a field holds a value that is not finite or beyond 1e25.  Called by every
// thread of the time loop's team.
void VerificationStabilite(int n);

// What the inputs point to when a run grows without bound, in this order of
// precedence, each for the materials marked in utilise (256 entries):
//   1 Vmax below the fastest wave speed of a material;
//   2 a viscous attenuation beyond the limit of the explicit step;
//   3 a solid beyond the stability condition of the layers it may reach;
//   4 a free or rigid edge beside a split-field layer;
//   0 none of them.
// The text names the material or the edge and the setting to change.
struct Cause {
  int numero;
  std::string texte;
};
Cause CauseProbable(const bool* utilise);

// The largest eigenvalue of the grid's fastest mode (kx = ky = pi/H) for the
// stiffness-like table entries p11, p22, p12, p33 of one material.
double ValeurPropreGrille(double p11, double p22, double p12, double p33);
// The explicit step's viscous limit: the step is stable while
// L (DeltaT^2 lambda(C) + 2 DeltaT lambda(X)) <= H^2, with lambda the value
// above for the stiffnesses C and the viscosities X together (the leapfrog
// with the Kelvin-Voigt term added explicitly).  Returns the left side over
// H^2 (above 1: unstable), or 0 when the material carries no viscosity.
double RapportLimiteVisqueuse(int m);
// The anisotropy condition of the layers: AnisotropieHorsLimite (pml/pml.h).

// Console.
void AffichageStartTime();
void AffichageEndTime();
void AffichageDureeSimul();
void AffichageTempsRestant();
// Splits d seconds into whole hours, minutes and seconds.
void DecoupageDuree(double d, int* heures, int* minutes, int* secondes);

// Initial conditions and time-reversal start.
void LectureConditionsInitiales(const char* chemin, float* tableau, int a, int b);
// Initial-field files of the run directory: Vx, Vy, Txx, Tyy, Txy.
constexpr const char* NomsConditionsInitiales[5] = {"Vx0.snp2D", "Vy0.snp2D", "Txx0.snp2D", "T220.snp2D",
                                                   "T120.snp2D"};
void ChargementConditionsInitiales();
void DemarrageRetournementTemporel();
