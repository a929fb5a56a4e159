// STUB: replaced by the absorbing-layer implementation.
#include "pml/pml.h"

double* AttenuationPML = nullptr;
float *Vx_Xp_X = nullptr,
    *Vx_Xp_Y = nullptr,
    *Vy_Xp_X = nullptr,
    *Vy_Xp_Y = nullptr,
    *Txx_Xp_X = nullptr,
    *Txx_Xp_Y = nullptr,
    *Tyy_Xp_X = nullptr,
    *Tyy_Xp_Y = nullptr,
    *Txy_Xp_X = nullptr,
    *Txy_Xp_Y = nullptr,
    *Vx_Xm_X = nullptr,
    *Vx_Xm_Y = nullptr,
    *Vy_Xm_X = nullptr,
    *Vy_Xm_Y = nullptr,
    *Txx_Xm_X = nullptr,
    *Txx_Xm_Y = nullptr,
    *Tyy_Xm_X = nullptr,
    *Tyy_Xm_Y = nullptr,
    *Txy_Xm_X = nullptr,
    *Txy_Xm_Y = nullptr,
    *Vy_Yp_X = nullptr,
    *Vy_Yp_Y = nullptr,
    *Vx_Yp_X = nullptr,
    *Vx_Yp_Y = nullptr,
    *Tyy_Yp_X = nullptr,
    *Tyy_Yp_Y = nullptr,
    *Txx_Yp_X = nullptr,
    *Txx_Yp_Y = nullptr,
    *Txy_Yp_X = nullptr,
    *Txy_Yp_Y = nullptr,
    *Vy_Ym_X = nullptr,
    *Vy_Ym_Y = nullptr,
    *Vx_Ym_X = nullptr,
    *Vx_Ym_Y = nullptr,
    *Tyy_Ym_X = nullptr,
    *Tyy_Ym_Y = nullptr,
    *Txx_Ym_X = nullptr,
    *Txx_Ym_Y = nullptr,
    *Txy_Ym_X = nullptr,
    *Txy_Ym_Y = nullptr,
    *Vx_XpYp_X = nullptr,
    *Vx_XpYp_Y = nullptr,
    *Vy_XpYp_X = nullptr,
    *Vy_XpYp_Y = nullptr,
    *Txx_XpYp_X = nullptr,
    *Txx_XpYp_Y = nullptr,
    *Tyy_XpYp_X = nullptr,
    *Tyy_XpYp_Y = nullptr,
    *Txy_XpYp_X = nullptr,
    *Txy_XpYp_Y = nullptr,
    *Vx_XpYm_X = nullptr,
    *Vx_XpYm_Y = nullptr,
    *Vy_XpYm_X = nullptr,
    *Vy_XpYm_Y = nullptr,
    *Txx_XpYm_X = nullptr,
    *Txx_XpYm_Y = nullptr,
    *Tyy_XpYm_X = nullptr,
    *Tyy_XpYm_Y = nullptr,
    *Txy_XpYm_X = nullptr,
    *Txy_XpYm_Y = nullptr,
    *Vx_XmYp_X = nullptr,
    *Vx_XmYp_Y = nullptr,
    *Vy_XmYp_X = nullptr,
    *Vy_XmYp_Y = nullptr,
    *Txx_XmYp_X = nullptr,
    *Txx_XmYp_Y = nullptr,
    *Tyy_XmYp_X = nullptr,
    *Tyy_XmYp_Y = nullptr,
    *Txy_XmYp_X = nullptr,
    *Txy_XmYp_Y = nullptr,
    *Vx_XmYm_X = nullptr,
    *Vx_XmYm_Y = nullptr,
    *Vy_XmYm_X = nullptr,
    *Vy_XmYm_Y = nullptr,
    *Txx_XmYm_X = nullptr,
    *Txx_XmYm_Y = nullptr,
    *Tyy_XmYm_X = nullptr,
    *Tyy_XmYm_Y = nullptr,
    *Txy_XmYm_X = nullptr,
    *Txy_XmYm_Y = nullptr;
unsigned char* Carte_Tampon = nullptr;
float* BufferBord01 = nullptr;
float* BufferBord02 = nullptr;
float* BufferBord03 = nullptr;
float *Vi_BufferBordBlocI = nullptr, *Tij_BufferBordBlocI = nullptr;
float *Vi_BufferBordCoinJp = nullptr, *Tjj_BufferBordCoinJp = nullptr, *Vj_BufferCoinBordI = nullptr, *Tij_BufferCoinBordI = nullptr;
float *Vi_BufferBordCoinJm = nullptr, *Tjj_BufferBordCoinJm = nullptr, *Vi_BufferCoinBordJ = nullptr, *Tij_BufferCoinBordJ = nullptr;
double *TableCii = nullptr, *TableCjj = nullptr, *TableCij = nullptr, *TableCijij = nullptr;

void AllocationCouchesPML() {}
void LiberationCouchesPML() {}
void CalculProfilPML() {}
void ReMiseAZeroTampons() {}
void AdressageBuffer() {}
void MiseAJourContraintesTamponBordPML(const char*) {}
void MiseAJourVitessesTamponBordPML(const char*) {}
void MiseAJourContraintesTamponCoinPML(const char*) {}
void MiseAJourVitessesTamponCoinPML(const char*) {}
void CalculPMLBordVitesses(float*, float*, float*, float*, float*, float*, float*, float*, float*, float*, int, const char*) {}
void CalculPMLBordContraintes(float*, float*, float*, float*, float*, float*, float*, float*, float*, float*, int, const char*) {}
void CalculPMLCoinVitesses(float*, float*, float*, float*, float*, float*, float*, float*, float*, float*, const char*) {}
void CalculPMLCoinContraintes(float*, float*, float*, float*, float*, float*, float*, float*, float*, float*, const char*) {}
