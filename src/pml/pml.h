// Absorbing layers: perfectly matched layers with split fields outside each
// edge whose condition code is 0, and in the corners between two such edges.
//
// Edge-local frame (one routine serves the four edges): I is the axis normal
// to the edge, J the axis along it, N the number of cells along the edge
// (Y for Xm/Xp, X for Ym/Yp), s = +1 for Xp/Yp and -1 for Xm/Ym, so that
// s (F[r+1] - F[r]) is the difference along the grid's positive axis.  Row r
// counts away from the grid (r = 0 against it), column k runs along J like the
// grid index.  Shown for "Xp" (the grid ends on the line x = X, where its own
// edge nodes Vx(X, k) and Txy(X, k) sit; the layer lies beyond it):
//
//        x = X-1/2     X        X+1/2           X+1        X+3/2       X+2
//
//  y=k+1  .........Txy(X,k+1)...Vj[0][k+1]....Tij[0][k+1]...Vj[1][k+1]...Tij[1][k+1]
//                      |                           |                       |
//  y=k+1/2 Txx(X-1,k) Vx(X,k)  Tii,Tjj[0][k]    Vi[0][k]  Tii,Tjj[1][k]  Vi[1][k]
//                      |                           |                       |
//  y=k    .........Txy(X,k)....Vj[0][k]........Tij[0][k]....Vj[1][k]....Tij[1][k]
//
//          grid       edge     <-------------- layer Xp, rows 0 .. W ------------>
//
// Tii, Tjj, Vj of row r sit on the cell column X+r, Vi and Tij of row r on the
// line X+1+r.  Row W of Tii, Tjj and Vj is never written: it closes the layer.
// "Xm" is the mirror image (row r at -1-r), "Yp" and "Ym" the same with x and
// y exchanged.  Column N of Vj and Tij lies on the line where the layer meets
// its corner square (or the neighbouring edge's mirror).
//
// Each field F is held as two parts: part I (driven by d/dI, damped by the
// profile d(n)) and part J (driven by d/dJ, undamped); the physical value is
// F_I + F_J.  The stored suffix names the axis: _X is driven by x-derivatives.
// Profile index n counts half cells from the centre of the innermost cell row:
// Tii, Tjj, Vj of row r use d(2r); Vi and Tij of row r use d(2r+1).
//
// Corner squares ("XpYp", ...) are indexed [a][b], a counting away from the
// grid along x, b along y: for "XpYp" Txx and Tyy [a][b] sit in cell
// (X+a, Y+b), Vx on the x-face X+1+a, Vy on the y-face Y+1+b, Txy on the node
// (X+1+a, Y+1+b); both parts are damped, _X along a and _Y along b.
//
// References: J.-P. Berenger, J. Comput. Phys. 114 (1994) 185-200 (split-field
// PML); F. Collino and C. Tsogka, Geophysics 66 (2001) 294-307 (elastic
// velocity-stress form).
#pragma once

// Damping profile, 2W+1 values: d(n) = CoeffPML*0.0863*VmaxPML/(H*W) * n^2/(4W^2).
extern double* AttenuationPML;

// Edge layers (arrays exist when the edge code is 0): [r][k] row-major.
extern float *Vx_Xp_X, *Vx_Xp_Y, *Vy_Xp_X, *Vy_Xp_Y, *Txx_Xp_X, *Txx_Xp_Y,
    *Tyy_Xp_X, *Tyy_Xp_Y, *Txy_Xp_X, *Txy_Xp_Y;
extern float *Vx_Xm_X, *Vx_Xm_Y, *Vy_Xm_X, *Vy_Xm_Y, *Txx_Xm_X, *Txx_Xm_Y,
    *Tyy_Xm_X, *Tyy_Xm_Y, *Txy_Xm_X, *Txy_Xm_Y;
extern float *Vy_Yp_X, *Vy_Yp_Y, *Vx_Yp_X, *Vx_Yp_Y, *Tyy_Yp_X, *Tyy_Yp_Y,
    *Txx_Yp_X, *Txx_Yp_Y, *Txy_Yp_X, *Txy_Yp_Y;
extern float *Vy_Ym_X, *Vy_Ym_Y, *Vx_Ym_X, *Vx_Ym_Y, *Tyy_Ym_X, *Tyy_Ym_Y,
    *Txx_Ym_X, *Txx_Ym_Y, *Txy_Ym_X, *Txy_Ym_Y;

// Corner layers (arrays exist when both edge codes are 0): [a][b] row-major.
extern float *Vx_XpYp_X, *Vx_XpYp_Y, *Vy_XpYp_X, *Vy_XpYp_Y, *Txx_XpYp_X, *Txx_XpYp_Y,
    *Tyy_XpYp_X, *Tyy_XpYp_Y, *Txy_XpYp_X, *Txy_XpYp_Y;
extern float *Vx_XpYm_X, *Vx_XpYm_Y, *Vy_XpYm_X, *Vy_XpYm_Y, *Txx_XpYm_X, *Txx_XpYm_Y,
    *Tyy_XpYm_X, *Tyy_XpYm_Y, *Txy_XpYm_X, *Txy_XpYm_Y;
extern float *Vx_XmYp_X, *Vx_XmYp_Y, *Vy_XmYp_X, *Vy_XmYp_Y, *Txx_XmYp_X, *Txx_XmYp_Y,
    *Tyy_XmYp_X, *Tyy_XmYp_Y, *Txy_XmYp_X, *Txy_XmYp_Y;
extern float *Vx_XmYm_X, *Vx_XmYm_Y, *Vy_XmYm_X, *Vy_XmYm_Y, *Txx_XmYm_X, *Txx_XmYm_Y,
    *Tyy_XmYm_X, *Tyy_XmYm_Y, *Txy_XmYm_X, *Txy_XmYm_Y;

// Interface buffers and the materials of the layer being updated, shared by
// all layers: the refills and layer routines below take one layer at a time
// through them.  The run's step (CalculCouchesVitesses, ...) gives every layer
// buffers of its own instead, so that the layers can be updated together.
extern unsigned char* Carte_Tampon; // max(X,Y)+1
extern float* BufferBord01;         // max(X,Y)+1
extern float* BufferBord02;         // W+1
extern float* BufferBord03;         // W+1

// Aliases into the three buffers (set by AdressageBuffer).
extern float *Vi_BufferBordBlocI, *Tij_BufferBordBlocI;
extern float *Vi_BufferBordCoinJp, *Tjj_BufferBordCoinJp, *Vj_BufferCoinBordI, *Tij_BufferCoinBordI;
extern float *Vi_BufferBordCoinJm, *Tjj_BufferBordCoinJm, *Vi_BufferCoinBordJ, *Tij_BufferCoinBordJ;

// Stiffness aliases, set before every layer stress update.
extern double *TableCii, *TableCjj, *TableCij, *TableCijij;

// Creation (called by AllocationGrilles) and release (by LiberationMemoire) of
// the profile, the buffers and the layers that exist under the edge codes.
// The creation also points the buffer aliases and fills the profile, which
// depend on the parameters alone.
void AllocationCouchesPML();
void LiberationCouchesPML();
// Bytes that AllocationCouchesPML creates under the current settings.
unsigned long long OctetsCouchesPML();

// Every layer that exists, one half step: each is refilled from its
// neighbours into buffers of its own, then the rows of all of them are
// shared among the threads.  Called by the boundary steps after the grid's
// own edge nodes.  An edge layer copies its materials from the map and forms
// its column coefficients at its first half step after AllocationCouchesPML,
// then keeps them: the map and the material tables are in place by then and
// do not change.
void CalculCouchesVitesses();
void CalculCouchesContraintes();

// The same in three pieces, for a half step that shares one parallel region
// with the interior.  PreparationCouches, on one thread before the region,
// lists the layers that exist and returns their node count (0: nothing to
// do).  Inside the region, every thread calls the refill of the half step
// (a worksharing loop without a closing barrier), then, once all threads are
// past a barrier, takes its share of the rows.  Outside a region a single
// thread does all of it.
long long PreparationCouches();
void RemplissageCouchesVitesses();
void RemplissageCouchesContraintes();
void LignesCouchesVitesses();
void LignesCouchesContraintes();

// Fills AttenuationPML (done by AllocationCouchesPML).
void CalculProfilPML();

void ReMiseAZeroTampons();
void AdressageBuffer();

// Buffer refills before each layer update.
void MiseAJourContraintesTamponBordPML(const char* nom);
void MiseAJourVitessesTamponBordPML(const char* nom);
void MiseAJourContraintesTamponCoinPML(const char* nom);
void MiseAJourVitessesTamponCoinPML(const char* nom);

// Edge layer half steps, in the edge-local frame.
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
