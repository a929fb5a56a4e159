// PLACEHOLDER: replaced by the parameter reader.
#include <cstdlib>
#include "input/input.h"
double Vmax = 1.5, H = 0.1; int TypeAbsorption = 0; double Duree = 0, CoeffDeltaT = 0.99;
int ConditionBordXm = 0, ConditionBordXp = 0, ConditionBordYm = 0, ConditionBordYp = 0;
double CoeffPML = 80; int W = 40; double VmaxPML = 1.5; int SourceType = 1;
double DeltaT = 0, DeltaTsurH = 0; int IndiceTempsMax = 1, IndiceTempsImage = 22, IndiceTempsRecepteurs = 2143;
double PeriodImage = 1.0, PeriodRecepteurs = 100.0; int IndiceTempsAffichageTempsRestant = 1;
int NumberSelectedSnapshots = 0; int* SnapshotsTimeSelection = nullptr;
int IsSkipFileCreated = 0, IsDoneFileCreated = 0, Is_TR_mode_with_initial_condition = 0;
int SnapshotV = 0, SnapshotEc = 0, SnapshotVx = 0, SnapshotVy = 0, SnapshotUx = 0, SnapshotUy = 0;
int SnapshotTxx = 0, SnapshotTyy = 0, SnapshotTxy = 0, SnapshotCurl = 0, SnapshotDiv = 0;
int SnapshotMaxV = 0, SnapshotMaxEc = 0, SnapshotMaxVx = 0, SnapshotMaxVy = 0;
int SnapshotMaxTxx = 0, SnapshotMaxTyy = 0, SnapshotMaxTxy = 0, SnapshotMaxCurl = 0, SnapshotMaxDiv = 0;
int RcvDwnSmplng = 1; char ImageFolder[500] = {0}; int FoundImageFolder = 0;
double* TableLegerete = nullptr; double *TableC11 = nullptr, *TableC22 = nullptr, *TableC12 = nullptr, *TableC33 = nullptr;
double *TableX11 = nullptr, *TableX22 = nullptr, *TableX12 = nullptr, *TableX33 = nullptr;
double* TableQModel = nullptr; double* TableCoeffPhotoAc = nullptr;
int XPhotoAc = 0, YPhotoAc = 0; int ModePhotoAc = 0; double* SignalPhotoAc = nullptr;
void CreationTablesMateriaux() {}
void LectureParametres() {}
void LectureCleEntier(std::FILE*, const char*, int*) {}
void LectureCleReel(std::FILE*, const char*, double*) {}
int LectureCleMot(std::FILE*, const char*, char*, int) { return 0; }
void LectureLigne(std::FILE*, char* ligne) { ligne[0] = 0; }
