// Run control: start-up, the time loop, initial conditions and the console.
//
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "common/common.h"

extern std::time_t TempsDebut;   // start of the run, origin of elapsed times
extern std::time_t TempsCourant; // time of the last progress or total-time line
extern double TempsRestant;      // last estimate, or total time after the run

extern int NumeroImage; // snapshots taken so far

// Start-up (steps 1 to 21 up to the start lines); returns only when the run
// is to go on into the time loop.
void Demarrage(int argc, char** argv);
// The reading part of start-up, which also serves the pre-flight check (it
// writes nothing): material tables with their defaults, the parameter file
// (NomParametres receives its name), the geometry map header (X, Y; the map
// stays open in FichierCarte, right after its header), the photoacoustic map
// check and LectureParametres.
void LectureEntrees();
extern char NomParametres[TailleChemin];
extern char NomCarte[TailleChemin];        // the map that opened
extern char NomCartePhotoAc[TailleChemin]; // the photoacoustic map, or empty
extern std::FILE* FichierCarte;
// Hooks of start-up for a tool built into the simulator (null: none): called
// right before Demarrage reads the inputs, and once start-up is complete,
// before the first step (the map loaded, FichierCarte closed).  They must not
// write to standard output.
extern void (*AvantLectureEntrees)();
extern void (*AvantPremierPas)();
// The time loop; nbArguments is argc. Returns after the last step.
void BoucleTemporelle(int nbArguments);
// One step n = IndiceTemps, in the fixed order of operations (outside the
// time loop's parallel region).
void PasDeTemps();
// The stress sources of the step (photoacoustic, then the emitters).
void SourcesPas();
// End-of-run sequence; returns the exit status.
int FinDeCalcul();

// A receiver file of the run: its path, its component (0 to 4: T11, T22, T12,
// V1, V2) and its array in that component's list.
struct FichierRecepteur {
  std::string chemin;
  int composante = -1;
  int barrette = -1;
};
// A receiver file that would replace an input (entree: what the input is), or
// a receiver file written before it (autre, when entree is null).
struct Collision {
  FichierRecepteur sortie;
  const char* entree;
  FichierRecepteur autre;
};
// Once the lists are read: every collision, in the order of the receiver
// lists, an input before an earlier receiver file for the same output.
std::vector<Collision> RechercheCollisions();
// Refuses the run on the first collision.
void VerificationCollisions();
// At the end of step n, every 64 steps and after the last: stops the run when
// a field holds a value that is not finite or beyond 1e25.  Called by every
// thread of the time loop's team.
void VerificationStabilite(int n);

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
extern const char* const NomsConditionsInitiales[5];
void ChargementConditionsInitiales();
void DemarrageRetournementTemporel();
