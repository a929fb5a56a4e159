// Shared by the checks of the case and of its inputs: the five field
// components with their array lists, and the lines of list descriptors.
#pragma once

#include <string>

#include "check.h"
#include "recording/recording.h"
#include "sources/sources.h"

namespace check {

// A field component: extent offsets, name, and its array lists.
struct Component {
  const char* name;  // in keys, messages and file names
  int dx, dy;
  int* emitterCount;
  BarretteEmission** emitters;
  int* sourceFileCount;
  BarretteSourceFile** sourceFiles;
  int* receiverCount;
  BarretteReception** receivers;
  const char* suffix;
};
extern const Component Components[5];

// The line where descriptor k of the list counted on match m begins.
int DescriptorLine(const KeyMatch* m, int count, int k);
// The line of the match that fills target (0 when none does).
int LineOf(const Observation& observation, const void* target);
// snprintf of up to three numbers.
std::string Format(const char* format, double a, double b = 0, double c = 0);

}  // namespace check
