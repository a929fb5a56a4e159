// STUB: replaced by the sources implementation.
#include "sources/sources.h"
BarretteEmission *EmissionTxx = nullptr, *EmissionTyy = nullptr, *EmissionTxy = nullptr, *EmissionVx = nullptr, *EmissionVy = nullptr;
int NbBarrettesEmissionTxx = 0, NbBarrettesEmissionTyy = 0, NbBarrettesEmissionTxy = 0, NbBarrettesEmissionVx = 0, NbBarrettesEmissionVy = 0;
BarretteSourceFile *BarrettesSourceFilesTxx = nullptr, *BarrettesSourceFilesTyy = nullptr, *BarrettesSourceFilesTxy = nullptr, *BarrettesSourceFilesVx = nullptr, *BarrettesSourceFilesVy = nullptr;
int NbBarrettesSourceFilesTxx = 0, NbBarrettesSourceFilesTyy = 0, NbBarrettesSourceFilesTxy = 0, NbBarrettesSourceFilesVx = 0, NbBarrettesSourceFilesVy = 0;
void GenerationSignal(int, double*, double, double, double) {}
void LectureSignal(BarretteEmission*, int) {}
double MaxAbsSignal(const double*, int) { return 0.0; }
void LectureParametresBarretteEmission(std::FILE*, char*, BarretteEmission*) {}
int ValiditeBarretteEmission(const BarretteEmission*, int, int) { return 1; }
void ActivationBarretteEmission(float*, const BarretteEmission*, int, int) {}
void LectureParametresBarretteSourceFile(std::FILE*, char*, BarretteSourceFile*) {}
void ActivationBarretteSourceFile(float*, const BarretteSourceFile*, int, int) {}
void SourcesVitesses() {}
void SourcesContraintes() {}
void SourcesPhotoAc() {}
void LiberationBarrettesSources() {}
