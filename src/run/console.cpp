// Console display: start and end lines, progress with an estimate of the
// time left, and the total computation time.
#include <cstdio>
#include <ctime>

#include "input/input.h"
#include "run/run.h"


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
  deroulement.TempsCourant = std::time(nullptr);
  const double d = std::difftime(deroulement.TempsCourant, deroulement.TempsDebut);
  deroulement.TempsRestant = d;
  int h, m, s;
  DecoupageDuree(d, &h, &m, &s);
  std::printf("Total computation time: %3ih %2imin %2isec \n", h, m, s);
}

void AffichageTempsRestant() {
  deroulement.TempsCourant = std::time(nullptr);
  const double e = std::difftime(deroulement.TempsCourant, deroulement.TempsDebut);
  // Elapsed time scaled by the ratio of all steps to steps done (both plus one).
  deroulement.TempsRestant = e * ((parametres.IndiceTempsMax + 1.0) / (IndiceTemps + 1.0) - 1);
  int h, m, s;
  DecoupageDuree(deroulement.TempsRestant, &h, &m, &s);
  std::putchar('\n');
  std::printf("Computed: %.1f/%.1f us <--> ", IndiceTemps * parametres.DeltaT, parametres.DeltaT * (parametres.IndiceTempsMax - 1));
  std::printf("Step: %i/%i   ", IndiceTemps, parametres.IndiceTempsMax - 1);
  std::printf("Remaining time: %ih %im %is ", h, m, s);
}
