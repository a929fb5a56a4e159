#include "common/common.h"

#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

Parametres parametres;
Crochets crochets;
int IndiceTemps = 0;

namespace {

// The inscribed release routines, in the order of inscription.  Zero-filled
// before any initializer runs, so subsystems may inscribe from theirs.
constexpr int NbLiberationsMax = 16;
void (*Liberations[NbLiberationsMax])() = {};
int NbLiberations = 0;

}  // namespace

bool InscriptionLiberation(void (*liberation)()) {
  for (int k = 0; k < NbLiberations; k++)
    if (Liberations[k] == liberation) return true;
  if (NbLiberations < NbLiberationsMax) Liberations[NbLiberations++] = liberation;
  return true;
}

void LiberationMemoire() {
  for (int k = 0; k < NbLiberations; k++) Liberations[k]();
}

void ArretSansMessage() {
  LiberationMemoire();
  if (crochets.RetourSurErreur != nullptr) {
    std::fflush(stdout);
    crochets.RetourSurErreur();
  }
  std::exit(1);
}

void ArretSurErreur(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  ArretSansMessage();
}


SigpipeIgnored::SigpipeIgnored() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}

SigpipeIgnored::~SigpipeIgnored() {
  std::fflush(stderr);
  if (previous_ != SIG_ERR) std::signal(SIGPIPE, previous_);
}

void EcritureErreurStandard(const char* format, ...) {
  if (!crochets.ExplicationsSurErreurStandard) return;
  const SigpipeIgnored ignored;
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}

int TronqueEntier(double valeur) {
  if (std::isnan(valeur)) return 0;
  if (valeur >= 2147483647.0) return INT32_MAX;
  if (valeur <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(valeur);
}

void ConstruireChemin(char* dest, std::size_t taille, const char* a, const char* b, const char* c) {
  std::string chemin = std::string(a) + b + (c != nullptr ? c : "");
  if (chemin.size() >= taille) ArretSurErreur("Error: path too long: %.60s\n", chemin.c_str());
  std::memcpy(dest, chemin.c_str(), chemin.size() + 1);
}

bool LectureEntier32(std::FILE* f, int* valeur) {
  std::int32_t v;
  if (std::fread(&v, sizeof v, 1, f) != 1) return false;
  *valeur = v;
  return true;
}
