// The check's warnings at run time: installed by the simulator's main, they
// print every warning of wave2d-check (same words, line and fix) on standard
// error before the first step.  Standard output and the output files are not
// touched.  WAVE2D_NO_WARNINGS=1 in the environment silences them (and skips
// the analysis).
#pragma once

namespace check {

// Installs the start-up hooks of the run unless the warnings are silenced.
void InstallRunWarnings();

}  // namespace check
