#include "check/warnings.h"
#include "run/equipe.h"
#include "run/run.h"

int main(int argc, char** argv) {
  // The pre-flight check's warnings, on standard error before the first step.
  check::InstallRunWarnings();
  Demarrage(argc, argv);
  BoucleTemporelle(argc);
  return FinDeCalcul();
}
