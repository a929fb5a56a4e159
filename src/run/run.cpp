// PLACEHOLDER: replaced by start-up and the time loop.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include "run/run.h"
#include "grid/grid.h"
char Repertoire[TailleChemin] = {0};
std::time_t TempsDebut = 0, TempsCourant = 0; double TempsRestant = 0;
int IndiceTemps = 0, NumeroImage = 0;
void ArretSurErreur(const char* format, ...) { va_list a; va_start(a, format); std::vprintf(format, a); va_end(a); LiberationMemoire(); std::exit(1); }
int TronqueEntier(double v) { if (v != v) return 0; if (v >= 2147483647.0) return 2147483647; if (v <= -2147483648.0) return -2147483647 - 1; return static_cast<int>(v); }
void ConstruireChemin(char*, std::size_t, const char*, const char*, const char*) {}
void Demarrage(int, char**) {}
void BoucleTemporelle(int) {}
void PasDeTemps() {}
int FinDeCalcul() { return 0; }
void AffichageStartTime() {}
void AffichageEndTime() {}
void AffichageDureeSimul() {}
void AffichageTempsRestant() {}
void DecoupageDuree(double, int*, int*, int*) {}
void LectureConditionsInitiales(const char*, float*, int, int) {}
void ChargementConditionsInitiales() {}
void DemarrageRetournementTemporel() {}
