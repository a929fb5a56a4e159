// Pieces of the parameter reader shared between its source files.
#pragma once

#include <cstdio>

// The value field of a key line (from its 32nd character), or null when the
// line is too short to have one.
const char* ChampValeur(const char* ligne);

void LectureListesMateriaux(std::FILE* f);
void LectureListeCoefficientsPhotoAc(std::FILE* f);
void LectureSignalPhotoAc(std::FILE* f);

void ListesBarrettesAZero();
void LectureListesBarrettes(std::FILE* f);
