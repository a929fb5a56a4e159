#include "check/warnings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check.h"
#include "common/common.h"
#include "input/input.h"
#include "run/run.h"

namespace check {

namespace {

Observation observation;

void BeforeReading() { StartObserving(&observation); }

// The map is loaded by now: the materials are counted from it, not read again.
void BeforeFirstStep() {
  ParameterFile file;
  const bool loaded = file.Load(parametres.NomParametres);
  StopObserving(file);
  if (!loaded) return;
  const std::vector<Finding> findings = Analyse(file, observation, CountMaterials());
  observation = Observation();
  if (findings.empty()) return;
  std::fflush(stdout);  // the start-up lines first, in a log that holds both
  // A standard error whose reader has gone fails these writes; the run goes on.
  const SigpipeIgnored ignored;
  PrintFindings(stderr, file.Path(), findings);
  std::fprintf(stderr, "%zu warning%s (wave2d-check %s says the same; WAVE2D_NO_WARNINGS=1 silences them)\n",
               findings.size(), findings.size() == 1 ? "" : "s", parametres.Repertoire);
}

}  // namespace

void InstallRunWarnings() {
  const char* off = std::getenv("WAVE2D_NO_WARNINGS");
  if (off != nullptr && off[0] != '\0' && std::strcmp(off, "0") != 0) return;
  crochets.AvantLectureEntrees = BeforeReading;
  crochets.AvantPremierPas = BeforeFirstStep;
}

}  // namespace check
