// Shared by the source tests: a fixture that keeps the run-wide settings a
// test changes and puts them back, and builders of records and files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "harness.h"
#include "input/input.h"
#include "run/run.h"
#include "sources/sources.h"

namespace sources_tests {

// Saves the globals the source tests set and restores them afterwards;
// releases everything the test allocated.
class SourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = X;
    y_ = Y;
    h_ = H;
    dt_ = DeltaT;
    dth_ = DeltaTsurH;
    w_ = W;
    itmax_ = IndiceTempsMax;
    it_ = IndiceTemps;
    st_ = SourceType;
    pa_ = ModePhotoAc;
    abs_ = TypeAbsorption;
    bords_[0] = ConditionBordXm;
    bords_[1] = ConditionBordXp;
    bords_[2] = ConditionBordYm;
    bords_[3] = ConditionBordYp;
    std::memcpy(rep_, Repertoire, sizeof rep_);
    // A small grid of water with plain edges: no absorbing layer is made.
    X = 40;
    Y = 30;
    H = 0.1;
    DeltaT = 0.05;
    DeltaTsurH = DeltaT / H;
    W = 0;
    IndiceTempsMax = 100;
    IndiceTemps = 0;
    SourceType = 1;
    ModePhotoAc = 0;
    TypeAbsorption = 0;
    ConditionBordXm = ConditionBordXp = ConditionBordYm = ConditionBordYp = 1;
  }
  void TearDown() override {
    LiberationMemoire();
    X = x_;
    Y = y_;
    H = h_;
    DeltaT = dt_;
    DeltaTsurH = dth_;
    W = w_;
    IndiceTempsMax = itmax_;
    IndiceTemps = it_;
    SourceType = st_;
    ModePhotoAc = pa_;
    TypeAbsorption = abs_;
    ConditionBordXm = bords_[0];
    ConditionBordXp = bords_[1];
    ConditionBordYm = bords_[2];
    ConditionBordYp = bords_[3];
    std::memcpy(Repertoire, rep_, sizeof rep_);
  }

 private:
  int x_, y_, w_, itmax_, it_, st_, pa_, abs_, bords_[4];
  double h_, dt_, dth_;
  char rep_[TailleChemin];
};

// An emitter record whose signal is the ramp 1, 2, 3, ... (sample i holds
// i+1), so the value an element writes tells which sample it read.  Uniform
// weights, no focusing, no steering; a file signal as long as the run.
inline BarretteEmission EmetteurRampe(char orientation, int p1, int p2, int n, int pas, int largeur) {
  BarretteEmission b{};
  b.Orientation = orientation;
  b.Position1 = p1;
  b.Position2 = p2;
  b.NbElements = n;
  b.Pitch = pas;
  b.ElementWidth = largeur;
  b.SignalType = 0;
  b.Signal = AllocationTableau<double>(IndiceTempsMax);
  for (int i = 0; i < IndiceTempsMax; i++) b.Signal[i] = i + 1;
  b.SignalLength = IndiceTempsMax;
  return b;
}

// A parameter-file fragment as an open stream positioned at its start.
inline std::FILE* FluxTexte(const std::string& texte) {
  std::FILE* f = std::tmpfile();
  std::fputs(texte.c_str(), f);
  std::rewind(f);
  return f;
}

// Inside a death test: sends standard output to standard error, where the
// death-test assertions look for the stopping message.
inline void SortieSurErreur() {
  std::fflush(stdout);
  ::dup2(2, 1);
}

}  // namespace sources_tests
