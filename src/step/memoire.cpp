// The run's memory: the grid's own arrays and the absorbing layers, counted
// before they are taken and created together.
#include "common/common.h"
#include "grid/grid.h"
#include "pml/pml.h"
#include "sources/sources.h"
#include "step/step.h"

unsigned long long OctetsGrilles() { return OctetsChamps() + OctetsCouchesPML() + OctetsCadre(); }

void VerificationMemoire() {
  if (OctetsGrilles() > LimiteMemoire()) ArretSurErreur("Error: not enough memory\n");
}

void AllocationGrilles() {
  AllocationChamps();
  AllocationCouchesPML(FrequenceCentraleEmission());
}
