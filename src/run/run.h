// Run control: start-up, the time loop, initial conditions and the console.
//
// Besides its own globals this header carries the few helpers that every
// subsystem shares: the one routine that stops the run on an error, the
// saturating double-to-integer conversion and the bounded path builder.
#pragma once

#include <cstddef>
#include <ctime>

// Run directory prefix: every file of the run directory is Repertoire + name,
// no separator inserted.
constexpr int TailleChemin = 500;
extern char Repertoire[TailleChemin];

extern std::time_t TempsDebut;   // start of the run, origin of elapsed times
extern std::time_t TempsCourant; // time of the last progress or total-time line
extern double TempsRestant;      // last estimate, or total time after the run

extern int IndiceTemps; // current step n, 0 .. IndiceTempsMax-1
extern int NumeroImage; // snapshots taken so far

// Prints one line (printf format, the text carries its own line feed), releases
// every array and exits with status 1. Every failure of the run goes through here.
[[noreturn]] void ArretSurErreur(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Truncation toward zero saturated to the signed 32-bit range; NaN gives 0.
int TronqueEntier(double valeur);

// dest = a + b (+ c), refused with "Error: path too long: ..." when the result
// does not fit in taille bytes (terminator included).
void ConstruireChemin(char* dest, std::size_t taille, const char* a, const char* b,
                      const char* c = nullptr);

// Start-up (steps 1 to 21 up to the start lines); returns only when the run
// is to go on into the time loop.
void Demarrage(int argc, char** argv);
// The time loop; nbArguments is argc. Returns after the last step.
void BoucleTemporelle(int nbArguments);
// One step n = IndiceTemps, in the fixed order of operations.
void PasDeTemps();
// End-of-run sequence; returns the exit status.
int FinDeCalcul();

// Console.
void AffichageStartTime();
void AffichageEndTime();
void AffichageDureeSimul();
void AffichageTempsRestant();
// Splits d seconds into whole hours, minutes and seconds.
void DecoupageDuree(double d, int* heures, int* minutes, int* secondes);

// Initial conditions and time-reversal start.
void LectureConditionsInitiales(const char* chemin, float* tableau, int a, int b);
void ChargementConditionsInitiales();
void DemarrageRetournementTemporel();
