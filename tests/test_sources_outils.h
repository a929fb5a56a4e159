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
    x_ = grille.X;
    y_ = grille.Y;
    h_ = parametres.H;
    dt_ = parametres.DeltaT;
    dth_ = parametres.DeltaTsurH;
    w_ = parametres.W;
    itmax_ = parametres.IndiceTempsMax;
    it_ = IndiceTemps;
    st_ = parametres.SourceType;
    pa_ = parametres.ModePhotoAc;
    abs_ = parametres.TypeAbsorption;
    bords_[0] = parametres.ConditionBordXm;
    bords_[1] = parametres.ConditionBordXp;
    bords_[2] = parametres.ConditionBordYm;
    bords_[3] = parametres.ConditionBordYp;
    std::memcpy(rep_, parametres.Repertoire, sizeof rep_);
    // A small grid of water with plain edges: no absorbing layer is made.
    grille.X = 40;
    grille.Y = 30;
    parametres.H = 0.1;
    parametres.DeltaT = 0.05;
    parametres.DeltaTsurH = parametres.DeltaT / parametres.H;
    parametres.W = 0;
    parametres.IndiceTempsMax = 100;
    IndiceTemps = 0;
    parametres.SourceType = 1;
    parametres.ModePhotoAc = 0;
    parametres.TypeAbsorption = 0;
    parametres.ConditionBordXm = parametres.ConditionBordXp = parametres.ConditionBordYm = parametres.ConditionBordYp = 1;
  }
  void TearDown() override {
    LiberationMemoire();
    grille.X = x_;
    grille.Y = y_;
    parametres.H = h_;
    parametres.DeltaT = dt_;
    parametres.DeltaTsurH = dth_;
    parametres.W = w_;
    parametres.IndiceTempsMax = itmax_;
    IndiceTemps = it_;
    parametres.SourceType = st_;
    parametres.ModePhotoAc = pa_;
    parametres.TypeAbsorption = abs_;
    parametres.ConditionBordXm = bords_[0];
    parametres.ConditionBordXp = bords_[1];
    parametres.ConditionBordYm = bords_[2];
    parametres.ConditionBordYp = bords_[3];
    std::memcpy(parametres.Repertoire, rep_, sizeof rep_);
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
  b.Signal = AllocationTableau<double>(parametres.IndiceTempsMax);
  for (int i = 0; i < parametres.IndiceTempsMax; i++) b.Signal[i] = i + 1;
  b.SignalLength = parametres.IndiceTempsMax;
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
