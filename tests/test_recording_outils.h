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
    std::memcpy(rep_, parametres.Repertoire, sizeof rep_);
    std::memcpy(dossier_, parametres.ImageFolder, sizeof dossier_);
    for (int* p : Entiers()) *p = 0;
    grille.X = 4;
    grille.Y = 5;
    parametres.H = 0.5;
    parametres.DeltaT = 0.25;
    parametres.DeltaTsurH = parametres.DeltaT / parametres.H;
    parametres.W = 0;
    parametres.IndiceTempsMax = 10;
    parametres.RcvDwnSmplng = 1;
    parametres.SourceType = 1;
    parametres.ConditionBordXm = parametres.ConditionBordXp = parametres.ConditionBordYm = parametres.ConditionBordYp = 1;
    parametres.Repertoire[0] = 0;
    parametres.ImageFolder[0] = 0;
  }
  void TearDown() override {
    LiberationMemoire();
    for (size_t k = 0; k < Entiers().size(); k++) *Entiers()[k] = entiers_[k];
    for (size_t k = 0; k < Reels().size(); k++) *Reels()[k] = reels_[k];
    std::memcpy(parametres.Repertoire, rep_, sizeof rep_);
    std::memcpy(parametres.ImageFolder, dossier_, sizeof dossier_);
  }

  // Material tables (water) and every grid array, for the switches set so far.
  static void Allouer() {
    CreationTablesMateriaux();
    AllocationGrilles();
  }
  // A fresh run directory set as Repertoire.
  static std::string Dossier(const std::string& nom) {
    std::string d = harness::NouveauRepertoire(nom);
    std::strcpy(parametres.Repertoire, d.c_str());
    return d;
  }

  // Field values by grid index (storage i*ny + j).
  static float& vx(int i, int j) { return grille.Vx[i * grille.Y + j]; }
  static float& vy(int i, int j) { return grille.Vy[i * (grille.Y + 1) + j]; }
  static float& txx(int i, int j) { return grille.Txx[i * grille.Y + j]; }
  static float& tyy(int i, int j) { return grille.Tyy[i * grille.Y + j]; }
  static float& txy(int i, int j) { return grille.Txy[i * (grille.Y + 1) + j]; }

 private:
  static const std::vector<int*>& Entiers() {
    static const std::vector<int*> v = {
        &grille.X, &grille.Y, &parametres.W, &parametres.IndiceTempsMax, &IndiceTemps, &deroulement.NumeroImage, &parametres.TypeAbsorption, &parametres.RcvDwnSmplng,
        &parametres.SourceType, &parametres.ModePhotoAc, &parametres.FoundImageFolder, &parametres.ConditionBordXm, &parametres.ConditionBordXp,
        &parametres.ConditionBordYm, &parametres.ConditionBordYp, &Grandeurs[SnapshotV].interrupteur, &Grandeurs[SnapshotEc].interrupteur, &Grandeurs[SnapshotVx].interrupteur, &Grandeurs[SnapshotVy].interrupteur,
        &Grandeurs[SnapshotUx].interrupteur, &Grandeurs[SnapshotUy].interrupteur, &Grandeurs[SnapshotTxx].interrupteur, &Grandeurs[SnapshotTyy].interrupteur, &Grandeurs[SnapshotTxy].interrupteur, &Grandeurs[SnapshotCurl].interrupteur,
        &Grandeurs[SnapshotDiv].interrupteur, &Grandeurs[SnapshotMaxV].interrupteur, &Grandeurs[SnapshotMaxEc].interrupteur, &Grandeurs[SnapshotMaxVx].interrupteur, &Grandeurs[SnapshotMaxVy].interrupteur,
        &Grandeurs[SnapshotMaxTxx].interrupteur, &Grandeurs[SnapshotMaxTyy].interrupteur, &Grandeurs[SnapshotMaxTxy].interrupteur, &Grandeurs[SnapshotMaxCurl].interrupteur, &Grandeurs[SnapshotMaxDiv].interrupteur,
        &listes.NbBarrettesReceptionTxx, &listes.NbBarrettesReceptionTyy, &listes.NbBarrettesReceptionTxy,
        &listes.NbBarrettesReceptionVx, &listes.NbBarrettesReceptionVy};
    return v;
  }
  static const std::vector<double*>& Reels() {
    static const std::vector<double*> v = {&parametres.H, &parametres.DeltaT, &parametres.DeltaTsurH};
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
