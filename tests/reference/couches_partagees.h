// The layers' former per-call interface, kept for the tests: every layer
// array under its own name, one shared set of interface buffers with their
// aliases, refills into them, and edge and corner half steps that take one
// layer at a time through them.  The run itself gives every layer buffers of
// its own (pml/couches.cpp); these routines run the same kernels
// (pml_internal.h), so a test compares them bit for bit with the node-by-node
// loops of reference.h and with the run's step.
#pragma once

#include "pml/pml.h"

// The split arrays of every layer, by name (a reference to the layer table's
// own pointer): Field_Layer_Part.
extern float *&Vx_Xp_X, *&Vx_Xp_Y, *&Vy_Xp_X, *&Vy_Xp_Y, *&Txx_Xp_X, *&Txx_Xp_Y, *&Tyy_Xp_X, *&Tyy_Xp_Y, *&Txy_Xp_X, *&Txy_Xp_Y;
extern float *&Vx_Xm_X, *&Vx_Xm_Y, *&Vy_Xm_X, *&Vy_Xm_Y, *&Txx_Xm_X, *&Txx_Xm_Y, *&Tyy_Xm_X, *&Tyy_Xm_Y, *&Txy_Xm_X, *&Txy_Xm_Y;
extern float *&Vy_Yp_X, *&Vy_Yp_Y, *&Vx_Yp_X, *&Vx_Yp_Y, *&Tyy_Yp_X, *&Tyy_Yp_Y, *&Txx_Yp_X, *&Txx_Yp_Y, *&Txy_Yp_X, *&Txy_Yp_Y;
extern float *&Vy_Ym_X, *&Vy_Ym_Y, *&Vx_Ym_X, *&Vx_Ym_Y, *&Tyy_Ym_X, *&Tyy_Ym_Y, *&Txx_Ym_X, *&Txx_Ym_Y, *&Txy_Ym_X, *&Txy_Ym_Y;
extern float *&Vx_XpYp_X, *&Vx_XpYp_Y, *&Vy_XpYp_X, *&Vy_XpYp_Y, *&Txx_XpYp_X, *&Txx_XpYp_Y, *&Tyy_XpYp_X, *&Tyy_XpYp_Y, *&Txy_XpYp_X, *&Txy_XpYp_Y;
extern float *&Vx_XpYm_X, *&Vx_XpYm_Y, *&Vy_XpYm_X, *&Vy_XpYm_Y, *&Txx_XpYm_X, *&Txx_XpYm_Y, *&Tyy_XpYm_X, *&Tyy_XpYm_Y, *&Txy_XpYm_X, *&Txy_XpYm_Y;
extern float *&Vx_XmYp_X, *&Vx_XmYp_Y, *&Vy_XmYp_X, *&Vy_XmYp_Y, *&Txx_XmYp_X, *&Txx_XmYp_Y, *&Tyy_XmYp_X, *&Tyy_XmYp_Y, *&Txy_XmYp_X, *&Txy_XmYp_Y;
extern float *&Vx_XmYm_X, *&Vx_XmYm_Y, *&Vy_XmYm_X, *&Vy_XmYm_Y, *&Txx_XmYm_X, *&Txx_XmYm_Y, *&Tyy_XmYm_X, *&Tyy_XmYm_Y, *&Txy_XmYm_X, *&Txy_XmYm_Y;

// One set of interface buffers for all layers, created by
// AllocationTamponsPartages for the current X, Y and W (after AllocationGrilles).
extern unsigned char* Carte_Tampon; // max(X,Y)+1
extern float* BufferBord01;         // max(X,Y)+1
extern float* BufferBord02;         // W+1
extern float* BufferBord03;         // W+1

// Aliases into the three buffers (set by AdressageBuffer).
extern float *Vi_BufferBordBlocI, *Tij_BufferBordBlocI;
extern float *Vi_BufferBordCoinJp, *Tjj_BufferBordCoinJp, *Vj_BufferCoinBordI, *Tij_BufferCoinBordI;
extern float *Vi_BufferBordCoinJm, *Tjj_BufferBordCoinJm, *Vi_BufferCoinBordJ, *Tij_BufferCoinBordJ;

// Stiffness aliases, set by the velocity refills before a stress update.
extern double *TableCii, *TableCjj, *TableCij, *TableCijij;

// Creates (again) the shared buffers, zeroed, and points the aliases;
// LiberationTamponsPartages releases them and nulls every alias.
void AllocationTamponsPartages();
void LiberationTamponsPartages();
void ReMiseAZeroTampons();
void AdressageBuffer();

// Refills of the shared buffers before one layer update.
void MiseAJourContraintesTamponBordPML(const char* nom);
void MiseAJourVitessesTamponBordPML(const char* nom);
void MiseAJourContraintesTamponCoinPML(const char* nom);
void MiseAJourVitessesTamponCoinPML(const char* nom);

// Edge layer half steps, in the edge-local frame, through the shared buffers.
void CalculPMLBordVitesses(float* Vi_I, float* Vi_J, float* Vj_I, float* Vj_J, float* Tii_I,
                           float* Tii_J, float* Tjj_I, float* Tjj_J, float* Tij_I, float* Tij_J,
                           int N, const char* nom);
void CalculPMLBordContraintes(float* Vi_I, float* Vi_J, float* Vj_I, float* Vj_J, float* Tii_I,
                              float* Tii_J, float* Tjj_I, float* Tjj_J, float* Tij_I,
                              float* Tij_J, int N, const char* nom);

// Corner layer half steps.
void CalculPMLCoinVitesses(float* Vx_X, float* Vx_Y, float* Vy_X, float* Vy_Y, float* Txx_X,
                           float* Txx_Y, float* Tyy_X, float* Tyy_Y, float* Txy_X, float* Txy_Y,
                           const char* nom);
void CalculPMLCoinContraintes(float* Vx_X, float* Vx_Y, float* Vy_X, float* Vy_Y, float* Txx_X,
                              float* Txx_Y, float* Tyy_X, float* Tyy_Y, float* Txy_X,
                              float* Txy_Y, const char* nom);
