// The frame of the wider stencils ("Spatial Order" 4, 6 or 8): every node
// whose stencil reaches past the grid's edge, and the absorbing layers.
//
// A stencil of radius K reads K samples on each side of a node.  The grid's
// own rows give them to every node at least K lines from an edge (the
// interior rows, solver/interior.cpp, update those in place).  The others are
// updated here, on an extended grid with the grid's layout: the grid, its
// absorbing layers (W cells beyond each edge of code 0) and K halo lines
// beyond both.  Each half step:
//   1. the band of the grid within 2K + 1 lines of an edge is copied into the
//      extended grid (sources, attenuation and initial fields act on the
//      grid's own arrays between the steps);
//   2. the halo beyond each mirror edge is filled with the images of its
//      first K lines, with the parity of the edge code (below); beyond an
//      absorbing layer it stays at zero, closing the layer;
//   3. the frame's nodes are updated with the same pointwise physics as the
//      interior (solver/noeud.h), damped inside the layers, beside the
//      interior rows;
//   4. the frame's nodes of the grid are copied back.
//
// Mirror edges: an edge condition is a parity of each field about the edge
// line (the line of the normal velocity and the shear stress), the images of
// two rows (K rows) beyond it extending the stencil (A. R. Levander,
// Geophysics 53 (1988) 1425-1436, the stress image of a free surface):
//
//   code                  normal V  tangential V  normal T  parallel T  Txy
//   1 symmetry (other)       odd        even        even       even     odd
//   2 free surface          even        even        odd        even     odd
//   3 rigid                  odd         odd        even       even    even
//   4 antisymmetry          even         odd        odd        odd     even
//
// A node on the edge line is updated when its field is even there and held
// otherwise, as at the second order: code 2 updates the normal velocity,
// code 3 the shear stress, code 4 both.  Codes 1 and 4 are the exact images
// of a field symmetric or antisymmetric about the edge.
//
// Layers: the profiles of the second-order layers (pml/), indexed by half
// cells from the grid's edge: a cell r rows into the layer uses n = 2r, a
// line m rows in n = 2m - 1.  The split layer (J.-P. Berenger, J. Comput.
// Phys. 114 (1994) 185-200; F. Collino and C. Tsogka, Geophysics 66 (2001)
// 294-307) holds each field's x part beside the field; the convolutional
// layer (D. Komatitsch and R. Martin, Geophysics 72 (2007) SM155-SM167) a
// memory variable per derivative across a layer, centred in time as in
// pml/cpml.cpp.  Corners are damped along both axes; a layer beside a mirror
// edge continues into the mirror's halo.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/attente.h"
#include "common/common.h"
#include "common/regles_bord.h"
#include "common/stencils.h"
#include "grid/grid.h"
#include "input/input.h"
#include "pml/pml.h"
#include "solver/noeud.h"
#include "solver/solver.h"
#include "step/step.h"

namespace {

enum Champ { CVx, CVy, CTxx, CTyy, CTxy, NbChamps };

// Damping of one line of the extended grid along one axis.
struct ProfilLigne {
  bool couche = false;        // inside a layer
  double avant = 1, reciproque = 1;  // split layer: 1 - dt d, 1 / (1 + dt d)
  double b = 0, a = 0, ik = 1;       // convolutional layer
};

struct Cadre {
  int K = 0;
  int X = 0, Y = 0;   // the grid
  int ox = 0, oy = 0; // extended index of the grid's cell (0, 0)
  int NX = 0, NY = 0; // extended cells
  int codes[4] = {};  // Xm, Xp, Ym, Yp
  bool couches[4] = {};
  int type = 0;       // PML Type
  float* f[NbChamps] = {};
  float* px[NbChamps] = {};  // split layer: the x part of each field
  float* psi[8] = {};        // convolutional layer: Vx, Vy, Txx-Tyy, Txy along x, then along y
  unsigned char* carte = nullptr;
  std::vector<ProfilLigne> xC, xF, yC, yF;  // along x (cells, lines), along y
} cadre;

// Rows and row length of a field on a grid of nx x ny cells.
int Lignes(Champ c, int nx) { return c == CVx || c == CTxy ? nx + 1 : nx; }
int Longueur(Champ c, int ny) { return c == CVy || c == CTxy ? ny + 1 : ny; }
// Whether the field sits on the lines (not the cells) along x, along y.
bool LigneX(Champ c) { return c == CVx || c == CTxy; }
bool LigneY(Champ c) { return c == CVy || c == CTxy; }

float* Grille(Champ c) {
  switch (c) {
    case CVx: return grille.Vx;
    case CVy: return grille.Vy;
    case CTxx: return grille.Txx;
    case CTyy: return grille.Tyy;
    default: return grille.Txy;
  }
}

// Parity (+1 even, -1 odd) of field c about an edge of code `code`, x edge
// when enX.
int Parite(Champ c, int code, bool enX) {
  // Normal velocity, tangential velocity, normal stress, parallel stress, shear.
  static const int table[5][5] = {
      {-1, 1, 1, 1, -1},   // 1 and the other codes
      {1, 1, -1, 1, -1},   // 2
      {-1, -1, 1, 1, 1},   // 3
      {1, -1, -1, -1, 1},  // 4
  };
  const int ligne = code == 2 ? 1 : code == 3 ? 2 : code == 4 ? 3 : 0;
  int role;
  switch (c) {
    case CVx: role = enX ? 0 : 1; break;
    case CVy: role = enX ? 1 : 0; break;
    case CTxx: role = enX ? 2 : 3; break;
    case CTyy: role = enX ? 3 : 2; break;
    default: role = 4; break;
  }
  return table[ligne][role];
}

int Miroir(int i, int n, bool basMiroir, bool hautMiroir) {
  if (i < 0) return basMiroir ? (-1 - i < n ? -1 - i : n - 1) : 0;
  if (i >= n) return hautMiroir ? (2 * n - 1 - i >= 0 ? 2 * n - 1 - i : 0) : n - 1;
  return i;
}

// The damping of the extended lines along one axis: cells (lignes false) or
// lines, with `debut` the extended index of the grid's first cell, n cells,
// and layers below and above.
std::vector<ProfilLigne> Profils(int total, int debut, int n, bool bas, bool haut, bool lignes) {
  std::vector<ProfilLigne> p(total + 1);
  const int W = parametres.W;
  for (int I = 0; I <= total; I++) {
    const int i = I - debut;
    int rang = -1;  // r for a cell, m for a line, counted from the edge
    if (lignes) {
      if (i < 0 && bas) rang = -i;
      if (i > n && haut) rang = i - n;
      if (rang > W) rang = -1;
    } else {
      if (i < 0 && bas) rang = -1 - i;
      if (i >= n && haut) rang = i - n;
      if (rang >= W) rang = -1;
    }
    if (rang < 0 || (lignes && rang == 0)) continue;
    ProfilLigne& l = p[I];
    l.couche = true;
    const int indice = lignes ? 2 * rang - 1 : 2 * rang;
    if (parametres.TypePML == 1) {
      const int j = lignes ? rang - 1 : rang;
      l.b = ProfilCPMLColonne(lignes ? BImpair : BPair)[j];
      l.a = ProfilCPMLColonne(lignes ? AImpair : APair)[j];
      l.ik = ProfilCPMLColonne(lignes ? IKImpair : IKPair)[j];
    } else {
      const double d = profils.AttenuationPML[indice];
      l.avant = 1.0 - parametres.DeltaT * d;
      l.reciproque = 1.0 / (1.0 + parametres.DeltaT * d);
    }
  }
  return p;
}

long long Elements(Champ c) {
  return static_cast<long long>(Lignes(c, cadre.NX)) * Longueur(c, cadre.NY);
}

// Zero-filled and untouched until written: the middle of the extended grid,
// which only the interior rows update (on the grid's own arrays), never
// takes memory.
float* Zeros(long long n) { return static_cast<float*>(std::calloc(static_cast<std::size_t>(n), sizeof(float))); }

void LiberationCadre() {
  for (float*& p : cadre.f) std::free(p), p = nullptr;
  for (float*& p : cadre.px) std::free(p), p = nullptr;
  for (float*& p : cadre.psi) std::free(p), p = nullptr;
  std::free(cadre.carte);
  cadre.carte = nullptr;
  cadre.K = 0;
}
const bool LiberationInscrite = InscriptionLiberation(LiberationCadre);

// --- Band copies and images ---------------------------------------------------

// Copies the nodes of field c within the band of `bande` lines of an edge
// (versCadre: grid to frame), or (bande < 0) the frame's nodes of the grid:
// those outside the interior ranges.
void Copie(Champ c, bool versCadre, int bande) {
  const Cadre& k = cadre;
  const int lignes = Lignes(c, k.X), longueur = Longueur(c, k.Y);
  const int longueurE = Longueur(c, k.NY);
  float* g = Grille(c);
  float* e = k.f[c];
  int x0, x1, y0, y1;  // the inner rectangle left alone: [x0, x1) x [y0, y1)
  if (bande >= 0) {
    x0 = bande, x1 = lignes - bande, y0 = bande, y1 = longueur - bande;
  } else {
    const PlagesInterieures p = PlagesInterieuresDuRayon(k.K, k.X, k.Y);
    x0 = LigneX(c) ? p.noeudDebut : p.celluleDebut;
    x1 = LigneX(c) ? p.noeudFinX : p.celluleFinX;
    y0 = LigneY(c) ? p.noeudDebut : p.celluleDebut;
    y1 = LigneY(c) ? p.noeudFinY : p.celluleFinY;
  }
  auto morceau = [&](int i, int j0, int j1) {
    if (j1 <= j0) return;
    float* pg = g + static_cast<long long>(i) * longueur + j0;
    float* pe = e + static_cast<long long>(i + k.ox) * longueurE + k.oy + j0;
    if (versCadre)
      std::memcpy(pe, pg, sizeof(float) * (j1 - j0));
    else
      std::memcpy(pg, pe, sizeof(float) * (j1 - j0));
  };
  for (int i = 0; i < lignes; i++) {
    if (i < x0 || i >= x1 || y1 <= y0) {
      morceau(i, 0, longueur);
    } else {
      morceau(i, 0, y0 < longueur ? y0 : longueur);
      morceau(i, y1 > 0 ? y1 : 0, longueur);
    }
  }
}

// The halo beyond the mirror edges, x edges first over every row, then y
// edges over every column (a corner between two mirrors takes both parities).
void Images(Champ c) {
  const Cadre& k = cadre;
  const int K = k.K;
  const int lignes = Lignes(c, k.NX), longueur = Longueur(c, k.NY);
  float* f = k.f[c];
  auto at = [&](int I, int J) -> float& { return f[static_cast<long long>(I) * longueur + J]; };
  const bool lx = LigneX(c), ly = LigneY(c);
  // Source of the image of halo line h (0 .. K-1 counting away from the edge).
  if (!k.couches[0]) {
    const float s = static_cast<float>(Parite(c, k.codes[0], true));
    for (int h = 0; h < K; h++) {
      const int I = lx ? K - 1 - h : K - 1 - h, source = lx ? K + 1 + h : K + h;
      for (int J = 0; J < longueur; J++) at(I, J) = s * at(source, J);
    }
  }
  if (!k.couches[1]) {
    const float s = static_cast<float>(Parite(c, k.codes[1], true));
    const int bord = k.NX - K;  // the edge line; the last inner cell is bord - 1
    for (int h = 0; h < K; h++) {
      const int I = lx ? bord + 1 + h : bord + h, source = lx ? bord - 1 - h : bord - 1 - h;
      for (int J = 0; J < longueur; J++) at(I, J) = s * at(source, J);
    }
  }
  if (!k.couches[2]) {
    const float s = static_cast<float>(Parite(c, k.codes[2], false));
    for (int h = 0; h < K; h++) {
      const int J = K - 1 - h, source = ly ? K + 1 + h : K + h;
      for (int I = 0; I < lignes; I++) at(I, J) = s * at(I, source);
    }
  }
  if (!k.couches[3]) {
    const float s = static_cast<float>(Parite(c, k.codes[3], false));
    const int bord = k.NY - K;
    for (int h = 0; h < K; h++) {
      const int J = ly ? bord + 1 + h : bord + h, source = bord - 1 - h;
      for (int I = 0; I < lignes; I++) at(I, J) = s * at(I, source);
    }
  }
}

void PreparationDemiPas() {
  for (int c = 0; c < NbChamps; c++) Copie(static_cast<Champ>(c), true, 2 * cadre.K + 1);
  for (int c = 0; c < NbChamps; c++) Images(static_cast<Champ>(c));
}

// --- The frame's nodes -----------------------------------------------------------

// The update range of field c along one axis of the extended grid: [debut,
// fin] inclusive.  A line field's end lines are the layer's outer lines or
// the mirror's edge line, updated when the field is even there.
struct Etendue {
  int debut, fin;
};
Etendue EtendueX(Champ c) {
  const Cadre& k = cadre;
  if (!LigneX(c)) return {k.K, k.NX - k.K - 1};
  Etendue e{k.K, k.NX - k.K};
  if (!k.couches[0] && Parite(c, k.codes[0], true) < 0) e.debut++;
  if (!k.couches[1] && Parite(c, k.codes[1], true) < 0) e.fin--;
  return e;
}
Etendue EtendueY(Champ c) {
  const Cadre& k = cadre;
  if (!LigneY(c)) return {k.K, k.NY - k.K - 1};
  Etendue e{k.K, k.NY - k.K};
  if (!k.couches[2] && Parite(c, k.codes[2], false) < 0) e.debut++;
  if (!k.couches[3] && Parite(c, k.codes[3], false) < 0) e.fin--;
  return e;
}

// One node of a field driven by two derivatives: F += cx Dx + cy Dy, with
// the layers' damping of the node's lines along x (px) and y (py).  Dx and Dy
// are H times the derivatives; ix and iy index the memory variables.
template <int K> struct Noeud {
  // The convolutional layer's derivative: D / kappa + the memory variable,
  // centred in time.
  static double Etiree(double d, float* psi, long long k, const ProfilLigne& p) {
    if (!p.couche) return d;
    const float ancien = psi[k];
    const float nouveau = static_cast<float>(p.b * ancien + p.a * d);
    psi[k] = nouveau;
    return d * p.ik + 0.5 * (static_cast<double>(ancien) + nouveau);
  }
};

template <int K, bool Q> void LigneCadreVitesses(int I, const VueEtat& e) {
  const Cadre& k = cadre;
  const int NY = k.NY, NYp = k.NY + 1;
  const double dtsh = e.p.DeltaTsurH;
  const double* legerete = e.m.TableLegerete;
  const double* qm = e.m.TableQModel;
  const unsigned char* carte = k.carte;
  const PlagesInterieures p = PlagesInterieuresDuRayon(K, k.X, k.Y);
  float *vx = k.f[CVx], *vy = k.f[CVy];
  const float *txx = k.f[CTxx], *tyy = k.f[CTyy], *txy = k.f[CTxy];
  // The interior rectangle of each field, in extended indices.
  auto parcours = [&](Champ c, int i0, int i1, int j0, int j1, auto&& noeud) {
    const Etendue ex = c == CVx ? EtendueX(CVx) : EtendueX(CVy);
    const Etendue ey = c == CVx ? EtendueY(CVx) : EtendueY(CVy);
    if (I < ex.debut || I > ex.fin) return;
    const bool interieur = I >= i0 && I < i1;
    for (int J = ey.debut; J <= ey.fin; J++) {
      if (interieur && J >= j0 && J < j1) J = j1;
      if (J > ey.fin) break;
      noeud(J);
    }
  };
  const bool split = k.type == 0;
  // Vx(I, J): Txx across x, Txy along y.
  parcours(CVx, p.noeudDebut + k.ox, p.noeudFinX + k.ox, p.celluleDebut + k.oy, p.celluleFinY + k.oy, [&](int J) {
    const long long n = static_cast<long long>(I) * NY + J;
    const ProfilLigne &lx = k.xF[I], &ly = k.yC[J];
    const double b = CoefficientFace(legerete, carte[n - NY], carte[n], dtsh);
    double dx = DifferenceCentree<K>(txx + n, NY);
    double dy = DifferenceCentree<K>(txy + static_cast<long long>(I) * NYp + J + 1, 1);
    float& v = vx[n];
    if (split && (lx.couche || ly.couche)) {
      float& x = k.px[CVx][n];
      const double nx = (lx.avant * x + b * dx) * lx.reciproque;
      const double ny = (ly.avant * (static_cast<double>(v) - x) + b * dy) * ly.reciproque;
      x = static_cast<float>(nx);
      v = static_cast<float>(nx + ny);
    } else {
      if (!split) {
        dx = Noeud<K>::Etiree(dx, k.psi[0], n, lx);
        dy = Noeud<K>::Etiree(dy, k.psi[4], n, ly);
      }
      v = static_cast<float>(v + b * (dx + dy));
    }
    if (Q) {
      const double q = FacteurFace(qm, carte[n - NY], carte[n]);
      Facteur(v, q);
      if (split) Facteur(k.px[CVx][n], q);
    }
  });
  // Vy(I, J): Txy across x, Tyy along y.
  parcours(CVy, p.celluleDebut + k.ox, p.celluleFinX + k.ox, p.noeudDebut + k.oy, p.noeudFinY + k.oy, [&](int J) {
    const long long n = static_cast<long long>(I) * NYp + J;
    const long long m = static_cast<long long>(I) * NY + J;
    const ProfilLigne &lx = k.xC[I], &ly = k.yF[J];
    const double b = CoefficientFace(legerete, carte[m - 1], carte[m], dtsh);
    double dx = DifferenceCentree<K>(txy + n + NYp, NYp);
    double dy = DifferenceCentree<K>(tyy + m, 1);
    float& v = vy[n];
    if (split && (lx.couche || ly.couche)) {
      float& x = k.px[CVy][n];
      const double nx = (lx.avant * x + b * dx) * lx.reciproque;
      const double ny = (ly.avant * (static_cast<double>(v) - x) + b * dy) * ly.reciproque;
      x = static_cast<float>(nx);
      v = static_cast<float>(nx + ny);
    } else {
      if (!split) {
        dx = Noeud<K>::Etiree(dx, k.psi[1], n, lx);
        dy = Noeud<K>::Etiree(dy, k.psi[5], n, ly);
      }
      v = static_cast<float>(v + b * (dx + dy));
    }
    if (Q) {
      const double q = FacteurFace(qm, carte[m - 1], carte[m]);
      Facteur(v, q);
      if (split) Facteur(k.px[CVy][n], q);
    }
  });
}

template <int K, bool Q> void LigneCadreContraintes(int I, const VueEtat& e) {
  const Cadre& k = cadre;
  const int NY = k.NY, NYp = k.NY + 1;
  const double dtsh = e.p.DeltaTsurH;
  const double *c11 = e.m.TableC11, *c12 = e.m.TableC12, *c22 = e.m.TableC22, *c33 = e.m.TableC33;
  const double* qm = e.m.TableQModel;
  const unsigned char* carte = k.carte;
  const PlagesInterieures p = PlagesInterieuresDuRayon(K, k.X, k.Y);
  const float *vx = k.f[CVx], *vy = k.f[CVy];
  float *txx = k.f[CTxx], *tyy = k.f[CTyy], *txy = k.f[CTxy];
  const bool split = k.type == 0;
  auto parcours = [&](Champ c, int i0, int i1, int j0, int j1, auto&& noeud) {
    const Etendue ex = EtendueX(c), ey = EtendueY(c);
    if (I < ex.debut || I > ex.fin) return;
    const bool interieur = I >= i0 && I < i1;
    for (int J = ey.debut; J <= ey.fin; J++) {
      if (interieur && J >= j0 && J < j1) J = j1;
      if (J > ey.fin) break;
      noeud(J);
    }
  };
  // Txx, Tyy(I, J): Vx across x, Vy along y.
  parcours(CTxx, p.celluleDebut + k.ox, p.celluleFinX + k.ox, p.celluleDebut + k.oy, p.celluleFinY + k.oy,
           [&](int J) {
             const long long n = static_cast<long long>(I) * NY + J;
             const unsigned char mat = carte[n];
             const ProfilLigne &lx = k.xC[I], &ly = k.yC[J];
             double dx = DifferenceCentree<K>(vx + n + NY, NY);
             double dy = DifferenceCentree<K>(vy + static_cast<long long>(I) * NYp + J + 1, 1);
             float &a = txx[n], &b = tyy[n];
             if (split && (lx.couche || ly.couche)) {
               float &ax = k.px[CTxx][n], &bx = k.px[CTyy][n];
               const double nax = (lx.avant * ax + c11[mat] * dtsh * dx) * lx.reciproque;
               const double nay = (ly.avant * (static_cast<double>(a) - ax) + c12[mat] * dtsh * dy) * ly.reciproque;
               const double nbx = (lx.avant * bx + c12[mat] * dtsh * dx) * lx.reciproque;
               const double nby = (ly.avant * (static_cast<double>(b) - bx) + c22[mat] * dtsh * dy) * ly.reciproque;
               ax = static_cast<float>(nax);
               bx = static_cast<float>(nbx);
               a = static_cast<float>(nax + nay);
               b = static_cast<float>(nbx + nby);
             } else {
               if (!split) {
                 dx = Noeud<K>::Etiree(dx, k.psi[2], n, lx);
                 dy = Noeud<K>::Etiree(dy, k.psi[6], n, ly);
               }
               a = static_cast<float>(a + (c11[mat] * dx + c12[mat] * dy) * dtsh);
               b = static_cast<float>(b + (c12[mat] * dx + c22[mat] * dy) * dtsh);
             }
             if (Q) {
               Facteur(a, qm[mat]);
               Facteur(b, qm[mat]);
               if (split) Facteur(k.px[CTxx][n], qm[mat]), Facteur(k.px[CTyy][n], qm[mat]);
             }
           });
  // Txy(I, J): Vy across x, Vx along y.
  parcours(CTxy, p.noeudDebut + k.ox, p.noeudFinX + k.ox, p.noeudDebut + k.oy, p.noeudFinY + k.oy, [&](int J) {
    const long long n = static_cast<long long>(I) * NYp + J;
    const long long m = static_cast<long long>(I) * NY + J;
    const unsigned char c1 = carte[m - NY - 1], c2 = carte[m - NY], c3 = carte[m - 1], c4 = carte[m];
    const ProfilLigne &lx = k.xF[I], &ly = k.yF[J];
    const double g = CoefficientCisaillement(c33, c1, c2, c3, c4, dtsh);
    double dy = DifferenceCentree<K>(vx + m, 1);
    double dx = DifferenceCentree<K>(vy + n, NYp);
    float& t = txy[n];
    if (split && (lx.couche || ly.couche)) {
      float& x = k.px[CTxy][n];
      const double nx = (lx.avant * x + g * dx) * lx.reciproque;
      const double ny = (ly.avant * (static_cast<double>(t) - x) + g * dy) * ly.reciproque;
      x = static_cast<float>(nx);
      t = static_cast<float>(nx + ny);
    } else {
      if (!split) {
        dx = Noeud<K>::Etiree(dx, k.psi[3], n, lx);
        dy = Noeud<K>::Etiree(dy, k.psi[7], n, ly);
      }
      t = static_cast<float>(t + g * (dy + dx));
    }
    if (Q) {
      const double q = FacteurCoin(qm, c1, c2, c3, c4);
      Facteur(t, q);
      if (split) Facteur(k.px[CTxy][n], q);
    }
  });
}

using LigneCadre = void (*)(int, const VueEtat&);
template <int K> LigneCadre NoyauCadre(bool vitesses, bool q) {
  if (vitesses) return q ? LigneCadreVitesses<K, true> : LigneCadreVitesses<K, false>;
  return q ? LigneCadreContraintes<K, true> : LigneCadreContraintes<K, false>;
}
LigneCadre ChoixCadre(bool vitesses, const VueEtat& e) {
  const bool q = e.p.TypeAbsorption == 2;
  switch (cadre.K) {
    case 3: return NoyauCadre<3>(vitesses, q);
    case 4: return NoyauCadre<4>(vitesses, q);
    default: return NoyauCadre<2>(vitesses, q);
  }
}

// One half step of the frame beside the interior rows, on the team.
void DemiPasCadre(bool vitesses, const VueEtat& e) {
  const LigneCadre ligne = ChoixCadre(vitesses, e);
  const int lignes = cadre.NX + 1;
  const long long total = static_cast<long long>(e.g.X) * e.g.Y;
  EnEquipe(total >= SeuilParallele, [&] {
    ParLePremier(PreparationDemiPas);
#pragma omp for schedule(static) nowait
    for (int I = 0; I < lignes; I++) ligne(I, e);
    if (vitesses)
      LignesInterieuresVitesses(e);
    else
      LignesInterieuresContraintes(e);
    AttenteEquipe();
    if (omp_get_thread_num() == 0) {
      if (vitesses) {
        Copie(CVx, false, -1);
        Copie(CVy, false, -1);
      } else {
        Copie(CTxx, false, -1);
        Copie(CTyy, false, -1);
        Copie(CTxy, false, -1);
      }
    }
  });
}

}  // namespace

bool CadreActif() { return RayonStencil(parametres.OrdreSpatial) > 1; }

unsigned long long OctetsCadre() {
  const int K = RayonStencil(parametres.OrdreSpatial);
  if (K <= 1) return 0;
  const long long wx = (parametres.ConditionBordXm == 0) + (parametres.ConditionBordXp == 0);
  const long long wy = (parametres.ConditionBordYm == 0) + (parametres.ConditionBordYp == 0);
  const long long nx = grille.X + wx * parametres.W + 2 * K + 1, ny = grille.Y + wy * parametres.W + 2 * K + 1;
  // What is written: the band, the layers and the halo of the five fields,
  // their parts or memory variables, and the map.
  const long long cadre = nx * ny - static_cast<long long>(grille.X > 4 * K ? grille.X - 4 * K : 0) *
                                        (grille.Y > 4 * K ? grille.Y - 4 * K : 0);
  return static_cast<unsigned long long>(cadre) * (5 + 8) * sizeof(float) + nx * ny;
}

void PreparationCadre() {
  // Once a run: the frame's layers and memory variables carry the run's
  // state from step to step, whatever the teams that take the steps.
  if (cadre.K != 0) return;
  const int K = RayonStencil(parametres.OrdreSpatial);
  if (K <= 1) return;
  Cadre& k = cadre;
  k.K = K;
  k.X = grille.X;
  k.Y = grille.Y;
  k.codes[0] = parametres.ConditionBordXm;
  k.codes[1] = parametres.ConditionBordXp;
  k.codes[2] = parametres.ConditionBordYm;
  k.codes[3] = parametres.ConditionBordYp;
  for (int s = 0; s < 4; s++) k.couches[s] = k.codes[s] == 0 && parametres.W > 0;
  const int W = parametres.W;
  k.ox = K + (k.couches[0] ? W : 0);
  k.oy = K + (k.couches[2] ? W : 0);
  k.NX = k.X + 2 * K + (k.couches[0] ? W : 0) + (k.couches[1] ? W : 0);
  k.NY = k.Y + 2 * K + (k.couches[2] ? W : 0) + (k.couches[3] ? W : 0);
  k.type = parametres.TypePML;
  for (int c = 0; c < NbChamps; c++) {
    k.f[c] = Zeros(Elements(static_cast<Champ>(c)));
    if (k.type == 0) k.px[c] = Zeros(Elements(static_cast<Champ>(c)));
  }
  if (k.type == 1) {
    const Champ places[4] = {CVx, CVy, CTxx, CTxy};
    for (int j = 0; j < 8; j++) k.psi[j] = Zeros(Elements(places[j % 4]));
  }
  for (float* p : k.f)
    if (p == nullptr) ArretSurErreur("Error: not enough memory\n");
  k.carte = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(k.NX) * k.NY));
  if (k.carte == nullptr) ArretSurErreur("Error: not enough memory\n");
  for (int I = 0; I < k.NX; I++) {
    const int i = Miroir(I - k.ox, k.X, !k.couches[0], !k.couches[1]);
    for (int J = 0; J < k.NY; J++) {
      const int j = Miroir(J - k.oy, k.Y, !k.couches[2], !k.couches[3]);
      k.carte[static_cast<long long>(I) * k.NY + J] = grille.Carte[static_cast<long long>(i) * k.Y + j];
    }
  }
  k.xC = Profils(k.NX, k.ox, k.X, k.couches[0], k.couches[1], false);
  k.xF = Profils(k.NX, k.ox, k.X, k.couches[0], k.couches[1], true);
  k.yC = Profils(k.NY, k.oy, k.Y, k.couches[2], k.couches[3], false);
  k.yF = Profils(k.NY, k.oy, k.Y, k.couches[2], k.couches[3], true);
}

void CalculPasCadre(void (*sources)(int debut, int fin), void (*premier)()) {
  if (cadre.K == 0) ParLePremier(PreparationCadre);
  const VueEtat& e = EtatCourant();
  DemiPasCadre(true, e);
  if (sources != nullptr) ParLePremier([sources, &e] { sources(0, e.g.X + 1); });
  DemiPasCadre(false, e);
  if (premier != nullptr) ParLePremier(premier);
}
