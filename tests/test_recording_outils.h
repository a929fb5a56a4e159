// Shared by the recording, viscosity and displacement tests: a fixture that
// keeps the run-wide settings a test changes and puts them back, a small grid
// of plain edges (no absorbing layer), and field accessors by grid index.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "step/step.h"
#include "harness.h"
#include "input/input.h"
#include "recording/recording.h"
#include "run/run.h"

namespace recording_tests {

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t k = 0; k < Entiers().size(); k++) entiers_.push_back(*Entiers()[k]);
    for (size_t k = 0; k < Reels().size(); k++) reels_.push_back(*Reels()[k]);
    std::memcpy(rep_, Repertoire, sizeof rep_);
    std::memcpy(dossier_, ImageFolder, sizeof dossier_);
    for (int* p : Entiers()) *p = 0;
    X = 4;
    Y = 5;
    H = 0.5;
    DeltaT = 0.25;
    DeltaTsurH = DeltaT / H;
    W = 0;
    IndiceTempsMax = 10;
    RcvDwnSmplng = 1;
    SourceType = 1;
    ConditionBordXm = ConditionBordXp = ConditionBordYm = ConditionBordYp = 1;
    Repertoire[0] = 0;
    ImageFolder[0] = 0;
  }
  void TearDown() override {
    LiberationMemoire();
    for (size_t k = 0; k < Entiers().size(); k++) *Entiers()[k] = entiers_[k];
    for (size_t k = 0; k < Reels().size(); k++) *Reels()[k] = reels_[k];
    std::memcpy(Repertoire, rep_, sizeof rep_);
    std::memcpy(ImageFolder, dossier_, sizeof dossier_);
  }

  // Material tables (water) and every grid array, for the switches set so far.
  static void Allouer() {
    CreationTablesMateriaux();
    AllocationGrilles();
  }
  // A fresh run directory set as Repertoire.
  static std::string Dossier(const std::string& nom) {
    std::string d = harness::NouveauRepertoire(nom);
    std::strcpy(Repertoire, d.c_str());
    return d;
  }

  // Field values by grid index (storage i*ny + j).
  static float& vx(int i, int j) { return Vx[i * Y + j]; }
  static float& vy(int i, int j) { return Vy[i * (Y + 1) + j]; }
  static float& txx(int i, int j) { return Txx[i * Y + j]; }
  static float& tyy(int i, int j) { return Tyy[i * Y + j]; }
  static float& txy(int i, int j) { return Txy[i * (Y + 1) + j]; }

 private:
  static const std::vector<int*>& Entiers() {
    static const std::vector<int*> v = {
        &X, &Y, &W, &IndiceTempsMax, &IndiceTemps, &NumeroImage, &TypeAbsorption, &RcvDwnSmplng,
        &SourceType, &ModePhotoAc, &FoundImageFolder, &ConditionBordXm, &ConditionBordXp,
        &ConditionBordYm, &ConditionBordYp, &SnapshotV, &SnapshotEc, &SnapshotVx, &SnapshotVy,
        &SnapshotUx, &SnapshotUy, &SnapshotTxx, &SnapshotTyy, &SnapshotTxy, &SnapshotCurl,
        &SnapshotDiv, &SnapshotMaxV, &SnapshotMaxEc, &SnapshotMaxVx, &SnapshotMaxVy,
        &SnapshotMaxTxx, &SnapshotMaxTyy, &SnapshotMaxTxy, &SnapshotMaxCurl, &SnapshotMaxDiv,
        &NbBarrettesReceptionTxx, &NbBarrettesReceptionTyy, &NbBarrettesReceptionTxy,
        &NbBarrettesReceptionVx, &NbBarrettesReceptionVy};
    return v;
  }
  static const std::vector<double*>& Reels() {
    static const std::vector<double*> v = {&H, &DeltaT, &DeltaTsurH};
    return v;
  }
  std::vector<int> entiers_;
  std::vector<double> reels_;
  char rep_[TailleChemin];
  char dossier_[500];
};

// Runs f with standard output sent to standard error, where a death test
// looks for the message of a stopped run.
template <class F> void SurStderr(F f) {
  std::fflush(stdout);
  ::dup2(2, 1);
  f();
}

// Size of a file in bytes.
inline long long Taille(const std::string& chemin) {
  return static_cast<long long>(harness::LireFichier(chemin).size());
}

// Number of entries of a directory.
inline int NombreFichiers(const std::string& dossier) {
  int n = 0;
  for (const auto& e : harness::fs::directory_iterator(dossier)) {
    (void)e;
    n++;
  }
  return n;
}

}  // namespace recording_tests
