// Console display: start and end lines, progress with an estimate of the
// time left, and the total computation time.
#include <cstdio>
#include <ctime>

#include "input/input.h"
#include "run/run.h"

std::time_t TempsCourant = 0;
double TempsRestant = 0.0;

void DecoupageDuree(double d, int* heures, int* minutes, int* secondes) {
  *heures = TronqueEntier(d / 3600);
  const double r = d - *heures * 3600.0;
  *minutes = TronqueEntier(r / 60);
  *secondes = TronqueEntier(r - *minutes * 60.0);
}

static const char* DateCourante() {
  const std::time_t maintenant = std::time(nullptr);
  return std::asctime(std::localtime(&maintenant));
}

void AffichageStartTime() { std::printf("Started on : %s", DateCourante()); }

void AffichageEndTime() { std::printf("\nEnded on   : %s", DateCourante()); }

void AffichageDureeSimul() {
  TempsCourant = std::time(nullptr);
  const double d = std::difftime(TempsCourant, TempsDebut);
  TempsRestant = d;
  int h, m, s;
  DecoupageDuree(d, &h, &m, &s);
  std::printf("Total computation time: %3ih %2imin %2isec \n", h, m, s);
}

void AffichageTempsRestant() {
  TempsCourant = std::time(nullptr);
  const double e = std::difftime(TempsCourant, TempsDebut);
  // Elapsed time scaled by the ratio of all steps to steps done (both plus one).
  TempsRestant = e * ((IndiceTempsMax + 1.0) / (IndiceTemps + 1.0) - 1);
  int h, m, s;
  DecoupageDuree(TempsRestant, &h, &m, &s);
  std::putchar('\n');
  std::printf("Computed: %.1f/%.1f us <--> ", IndiceTemps * DeltaT, DeltaT * (IndiceTempsMax - 1));
  std::printf("Step: %i/%i   ", IndiceTemps, IndiceTempsMax - 1);
  std::printf("Remaining time: %ih %im %is ", h, m, s);
}
