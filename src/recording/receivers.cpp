// STUB: replaced by the recording implementation.
#include "recording/recording.h"
BarretteReception *ReceptionTxx = nullptr, *ReceptionTyy = nullptr, *ReceptionTxy = nullptr, *ReceptionVx = nullptr, *ReceptionVy = nullptr;
int NbBarrettesReceptionTxx = 0, NbBarrettesReceptionTyy = 0, NbBarrettesReceptionTxy = 0, NbBarrettesReceptionVx = 0, NbBarrettesReceptionVy = 0;
int NombreEchantillonsRecepteurs() { return 1; }
void LectureParametresBarretteReception(std::FILE*, char*, BarretteReception*, const char*) {}
int ValiditeBarretteReception(char, int, int, int, int, int, int, int) { return 1; }
void EnregistrementBarretteReception(const float*, BarretteReception*, int, int) {}
void MAJBarretteRecepteurs() {}
void SauvegardeRecepteurs() {}
void SauvegardeSnapshot(int) {}
void UpdateMaxSnapshot() {}
void RecordMaxSnapshot() {}
bool EcritureSnp2D(const char*, int, int, double, const float*) { return true; }
void LiberationBarrettesReception() {}
