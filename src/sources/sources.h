// Sources: the emitter arrays and array source files driving the fields,
// and their injection in the time step.
#pragma once

#include <climits>

#include "input/barrettes.h"  // the lists of arrays, filled by the parameter reader

// Both activations drive the rows [debut, fin) of the field's first index
// (by default all of them).
void ActivationBarretteEmission(float* champ, const BarretteEmission* barrette, int nx, int ny,
                                long long debut = 0, long long fin = LLONG_MAX);
void ActivationBarretteSourceFile(float* champ, const BarretteSourceFile* barrette, int nx, int ny,
                                  long long debut = 0, long long fin = LLONG_MAX);

// Injection, in their places in the time step.
void SourcesVitesses();
// The velocity sources on the rows [debut, fin) of Vx and Vy only, for a time
// step that updates its rows in blocks: any split of 0 .. X into row blocks,
// each block taken once, gives the bits of SourcesVitesses.  Blocks may run
// on different threads at the same time.
void SourcesVitessesLignes(int debut, int fin);
// Whether the run has velocity sources at all (array source files or
// emitters on Vx or Vy).
bool SourcesVitessesPresentes();
void SourcesContraintes();
void SourcesPhotoAc();

// Whether a source acted since the last call, which clears it: an emitter or
// an array source file added a non-zero amount to a cell or imposed a value
// on one, or the photoacoustic source changed a cell.  The run's health
// check tells growth driven by a source from growth with none.
bool SourceAAgi();

// The lowest signal frequency (MHz) of the emitter arrays with a generated
// signal, 0 when there is none: the run's centre frequency for the layers.
double FrequenceCentraleEmission();
