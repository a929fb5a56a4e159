// Shared by the checks of the case and of its inputs: the five field
// components with their array lists, and the lines of list descriptors.
#pragma once

#include <string>

#include "check.h"
#include "input/barrettes.h"

namespace check {

// The five field components with their array lists are the simulator's own
// table, Composantes (input/barrettes.h).


// The line where descriptor k of the list counted on match m begins.
int DescriptorLine(const KeyMatch* m, int count, int k);
// The line of the match that fills target (0 when none does).
int LineOf(const Observation& observation, const void* target);
// snprintf of up to three numbers.
std::string Format(const char* format, double a, double b = 0, double c = 0);
// v with four significant digits, rounded up: a value that, taken as the
// advice gives it, is at least v.
std::string AtLeast(double v);

}  // namespace check
