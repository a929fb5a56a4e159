// The simulator's composition root: the run of src/run, with the pre-flight
// check's warnings (tools/check) installed to print on standard error before
// the first step.  The one place where the two meet; neither includes the other.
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
