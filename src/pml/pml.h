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
//
// Under TypePML 1 the same regions hold a convolutional PML (cpml.cpp): each
// field whole in its _X part, the _Y parts all pointing at one block of zeros
// (so that every reader of a physical value, part X + part Y, is unchanged),
// and memory variables for the derivatives across the layer.
#pragma once

#include "common/common.h"
#include "common/stencils.h"

// The layers' profiles.  AttenuationPML, the split layer's damping, 2W+1
// values: d(n) = CoeffPML*0.0863*VmaxPML/(H*W) * n^2/(4W^2).  ProfilCPML,
// the convolutional layer's coefficients (pml_internal.h).
struct ProfilsCouches {
  double* AttenuationPML = nullptr;
  double* ProfilCPML = nullptr;
  double* ProfilMPML = nullptr;     // the multi-axial layer's damping along the edges (pml_internal.h)
  double* ProfilMPMLCoin = nullptr; // and in the corners
};
extern ProfilsCouches profils;

// The formulations of the layers, by the value of "PML Type": the split
// field (the default) and the convolutional layer.  Each is a row of the
// layer table (couches.cpp) with its kernels.
enum class TypeCouche { Separee = 0, Convolutive = 1 };
// Its name in listings ("split-field PML", "convolutional PML").
const char* NomTypeCouche(int typePML);

// The layers of a run, four edges then four corners.  Each exists when its
// edge code is 0 (both codes for a corner) and owns its ten split arrays:
// an edge's [r][k] row-major, a corner's [a][b].
enum class IdCouche { Xp, Xm, Yp, Ym, XpYp, XpYm, XmYp, XmYm };
constexpr int NbCouches = 8;

// The grid field a layer array continues.
enum class ChampCouche { Vx, Vy, Txx, Tyy, Txy };

// The two parts of one field of one layer (x: driven by x-derivatives, y: by
// y-derivatives), both null when the layer does not exist.  The physical
// value is their sum; the grid's edge nodes read it in row 0 of an edge
// layer, the refills wherever a layer meets another.
struct PartiesCouche {
  float* x;
  float* y;
};
PartiesCouche Parties(IdCouche couche, ChampCouche champ);

// Creation (called by AllocationGrilles) and release (by LiberationMemoire) of
// the profile and the layers that exist under the edge codes.  The creation
// also fills the profiles, which depend on the parameters and, for the
// convolutional layer, on the run's centre frequency (see AlphaMaxCPML).
void AllocationCouchesPML(double frequenceCentrale);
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

// The convolutional layer's profile (cpml.cpp), read by the layers of every
// stencil: W+1 values in each of six arrays: the factors b and a of the
// memory update and 1/kappa, at the even profile indices n = 2j (Pair) then
// at the odd ones n = 2j+1 (Impair).  Filled by CalculProfilPML under TypePML 1.
enum ProfilCPMLIndice { BPair, APair, IKPair, BImpair, AImpair, IKImpair };
inline const double* ProfilCPMLColonne(const ProfilsCouches& p, int W, int k) {
  return p.ProfilCPML + static_cast<long long>(k) * (W + 1);
}
inline const double* ProfilCPMLColonne(int k) { return ProfilCPMLColonne(profils, parametres.W, k); }

// The multi-axial layer (pml_internal.h): whether an edge layer between edges
// of codes codeMoins and codePlus damps along itself at RatioAutoMPML (a free
// or rigid edge meets it, under the convolutional layer), and the profiles
// along the layers, read by the layers of every stencil.
bool AutoBordMPML(int codeMoins, int codePlus);
enum ChoixMPML : unsigned char { MPMLAuto = 0, MPMLRatio = 1, MPMLAucun = 2 };
// The profile along the layer for both ratios, W+1 values in each of four
// arrays per ratio (auto, then MPML Ratio): the factors b and a of the memory
// update at the even profile indices, then at the odd ones; kappa 1 and the
// same frequency shift as across the layer.
enum ProfilMPMLIndice { BJPair, AJPair, BJImpair, AJImpair };
inline const double* ProfilMPMLColonne(const ProfilsCouches& p, int W, int jeu, int k) {
  return p.ProfilMPML + (static_cast<long long>(jeu) * 4 + k) * (W + 1);
}
inline const double* ProfilMPMLColonne(int jeu, int k) { return ProfilMPMLColonne(profils, parametres.W, jeu, k); }
// The corners of a material that takes MPML Ratio: each node damped along x
// by d(nx) + ratio d(ny) and along y by d(ny) + ratio d(nx), nx and ny its
// profile indices.  Four tables of (W+1)^2 values (b and a along x, b and a
// along y, [a][b]) for each staggering: Txx and Tyy (nx, ny even), Vy (even,
// odd), Vx (odd, even), Txy (odd, odd).  Null without MPML Ratio.
enum ProfilMPMLCoinIndice { CoinNormales, CoinVy, CoinVx, CoinTxy };
inline const double* ProfilMPMLCoinLigne(const ProfilsCouches& p, int W, int cas, int k, int a) {
  return p.ProfilMPMLCoin + ((static_cast<long long>(cas) * 4 + k) * (W + 1) + a) * (W + 1);
}
inline const double* ProfilMPMLCoinLigne(int cas, int k, int a) {
  return ProfilMPMLCoinLigne(profils, parametres.W, cas, k, a);
}
// Fills AttenuationPML (done by AllocationCouchesPML).
void CalculProfilPML();

// The convolutional layer's frequency shift at the grid's side (1/us):
// AlphaCPML when it is set (0 or more), else pi times FrequenceReferenceCPML,
// which is the run's centre frequency (MHz; the lowest signal frequency of
// the emitter arrays, FrequenceCentraleEmission of sources.h) or, when it is
// 0 (no emitter signal), the frequency of ten cells per wavelength at VmaxPML.
double AlphaMaxCPML(double frequenceCentrale);

// Stability condition of perfectly matched layers in an orthotropic solid
// (E. Becache, S. Fauqueux and P. Joly, J. Comput. Phys. 188 (2003)
// 399-433): (C12 + C33)^2 <= (C11 - C33)(C22 - C33), an equality in every
// isotropic solid.  True when material m (a solid: C33 > 0) breaks it by more
// than ToleranceAnisotropie of the left side: smaller excesses (C11 = 4,
// C22 = 20, C12 = 4.2, C33 = 2 GPa, 7 % over; aluminium with C12 raised by
// 2 GPa, 5 % over) stay bounded over 100,000 steps.
constexpr double ToleranceAnisotropie = 0.1;
bool AnisotropieHorsLimite(int m);
// The multi-axial ratio (MPML Ratio) that holds such a solid at every order:
// C11 = 4, C22 = 20, C12 = 7.5, C33 = 2 GPa and C11 = C22 = 10, C12 = 9,
// C33 = 2 GPa (density 1), 10-cell layers on 60 x 60 and 120 x 120 maps, with
// the default "Vmax in PML" and with it at Vmax, orders 2 and 4: 0.3 held all
// sixteen over 100,000 steps; 0.2 grew in twelve of them (after 3,000 to
// 28,000 steps: all of the first solid, the second with the default "Vmax in
// PML"), 0.1 grows sooner.
constexpr double RatioConseilleMPML = 0.3;
// The advised ratio of the run ("Spatial Order" does not change it).
inline double RatioConseille() { return RatioConseilleMPML; }
// The convolutional layer's damping along an edge layer that a free or rigid
// edge meets, against its damping across (the reasons: pml_internal.h).
constexpr double RatioAutoMPML = 0.03;
double FrequenceReferenceCPML(double frequenceCentrale);
