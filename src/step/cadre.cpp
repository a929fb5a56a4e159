// The frame of the wider stencils ("Spatial Order" 4, 6 or 8): every node
// whose stencil reaches past the grid's edge, and the absorbing layers.
//
// A stencil of radius K reads K samples on each side of a node.  The grid's
// own rows give them to every node at least K lines from an edge (the
// interior rows, solver/interior.cpp, update those in place).  The others are
// updated here, on an extended grid with the grid's layout: the grid, its
// absorbing layers (W cells beyond each edge of code 0) and K halo lines
// beyond both.  Each half step:
//   1. the band of the grid within 2K lines of an edge (K for the fields the
//      half step writes) is copied into the extended grid (sources,
//      attenuation and initial fields act on the grid's own arrays between
//      the steps), the team sharing the five fields;
//   2. the halo beyond each mirror edge is filled with the images of its
//      first K lines, with the parity of the edge code (below); beyond an
//      absorbing layer it stays at zero, closing the layer;
//   3. the frame's nodes are updated with the same pointwise physics as the
//      interior (solver/noeud.h), damped inside the layers, beside the
//      interior rows, and each frame row's nodes of the grid go back to the
//      grid as soon as it is done.
// A free edge replaces some images by one-sided differences (see
// CalculAjustements).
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
// 294-307) holds the two parts of each field (the field their sum, as in
// pml/edges.cpp); the convolutional layer (D. Komatitsch and R. Martin,
// Geophysics 72 (2007) SM155-SM167) a memory variable per derivative across
// a layer, centred in time as in pml/cpml.cpp.  Corners are damped along both axes; a layer beside a mirror
// edge continues into the mirror's halo.
#include <algorithm>
#include <cmath>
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
  // The convolutional layer damped along itself (a free or rigid edge meets
  // it): the memory update of the derivative along the layer.
  bool multi = false;
  double bLong = 0, aLong = 0;
  // The same at MPML Ratio, for the nodes of a material beyond the
  // anisotropy condition, and the line's profile index (the corner tables').
  double bRatio = 0, aRatio = 0;
  int j = 0;
};

// The indices where the layer flag of an axis's profiles changes (a layer at
// each end at most: four changes).
struct Coupes {
  int n = 0;
  int k[4] = {};
};
// A derivative next to a free edge (code 2), from the samples inside the
// map and the edge's zero normal stress instead of the images: up to five
// samples (indices along the axis, weights in single precision).
struct Ajustement {
  int n = 0;
  int indices[5] = {};
  float poids[5] = {};
  // H times the derivative from the samples p[indices[t] * s], in order.
  float Somme(const float* p, long long s) const {
    float d = poids[0] * p[indices[0] * s];
    for (int t = 1; t < n; t++) d += poids[t] * p[indices[t] * s];
    return d;
  }
};

// The profiles of a run's columns along y: the lines' profiles, and the split
// layer's factors in arrays of their own, which the row loops read in step.
struct ColonnesY {
  const ProfilLigne* p;
  const double* avant;
  const double* reciproque;
  const ProfilLigne& operator[](int J) const { return p[J]; }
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
  float* py[NbChamps] = {};  // and its y part (the field is their sum)
  float* psi[8] = {};        // convolutional layer: Vx, Vy, Txx-Tyy, Txy along x, then along y
  // The frame nodes' coefficients (b DeltaT/H of Vx and Vy, g DeltaT/H of
  // Txy) and per-step factors (TypeAbsorption 2), by field, null for the
  // normal stresses (which read their material's row).
  double* coef[NbChamps] = {};
  double* q[NbChamps] = {};
  unsigned char* carte = nullptr;
  std::vector<ProfilLigne> xC, xF, yC, yF;  // along x (cells, lines), along y
  Coupes coupesC, coupesF;                  // where yC and yF enter and leave the layers
  std::vector<double> avantC, reciproqueC, avantF, reciproqueF;  // yC's and yF's split factors
  // Free edges: the derivatives across them, by the updated field (Vx, Vy,
  // the normal stresses under CTxx) and by its extended row (x) or column
  // (y); n = 0 where the centred stencil holds.  Empty without a free edge
  // on that axis.
  std::vector<Ajustement> ajustX[NbChamps], ajustY[NbChamps];
  // The factors of the sources next to free edges, by field along x and
  // along y (grid indices); empty without a free edge on that axis.
  std::vector<double> sourceX[NbChamps], sourceY[NbChamps];
  // MPML Ratio under the convolutional layer: the materials beyond the
  // anisotropy condition.
  bool ratio = false;
  bool anisotrope[256] = {};
  const ProfilsCouches* profils = nullptr;  // the layers' profiles
  int W = 0;
} cadre;

// Rows and row length of a field on a grid of nx x ny cells.
int Lignes(Champ c, int nx) { return c == CVx || c == CTxy ? nx + 1 : nx; }
int Longueur(Champ c, int ny) { return c == CVy || c == CTxy ? ny + 1 : ny; }
// Whether the field sits on the lines (not the cells) along x, along y.
bool LigneX(Champ c) { return c == CVx || c == CTxy; }
bool LigneY(Champ c) { return c == CVy || c == CTxy; }

float* ChampGrille(const Grille& g, Champ c) {
  switch (c) {
    case CVx: return g.Vx;
    case CVy: return g.Vy;
    case CTxx: return g.Txx;
    case CTyy: return g.Tyy;
    default: return g.Txy;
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
std::vector<ProfilLigne> Profils(int total, int debut, int n, bool bas, bool haut, bool lignes, bool multi) {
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
      l.j = j;
      if (multi && profils.ProfilMPML != nullptr) {
        l.multi = true;
        l.bLong = ProfilMPMLColonne(MPMLAuto, lignes ? BJImpair : BJPair)[j];
        l.aLong = ProfilMPMLColonne(MPMLAuto, lignes ? AJImpair : AJPair)[j];
      }
      if (parametres.RatioMPML > 0.0 && profils.ProfilMPML != nullptr) {
        l.bRatio = ProfilMPMLColonne(MPMLRatio, lignes ? BJImpair : BJPair)[j];
        l.aRatio = ProfilMPMLColonne(MPMLRatio, lignes ? AJImpair : AJPair)[j];
      }
    } else {
      const double d = profils.AttenuationPML[indice];
      l.avant = 1.0 - parametres.DeltaT * d;
      l.reciproque = 1.0 / (1.0 + parametres.DeltaT * d);
    }
  }
  return p;
}

// p + o, or null for an array the run does not hold.
template <class T> T* Decale(T* p, long long o) { return p != nullptr ? p + o : nullptr; }

long long Elements(const Cadre& k, Champ c) {
  return static_cast<long long>(Lignes(c, k.NX)) * Longueur(c, k.NY);
}

// Zero-filled and untouched until written: the middle of the extended grid,
// which only the interior rows update (on the grid's own arrays), never
// takes memory.
float* Zeros(long long n) { return static_cast<float*>(std::calloc(static_cast<std::size_t>(n), sizeof(float))); }

void LiberationCadre() {
  for (float*& p : cadre.f) std::free(p), p = nullptr;
  for (float*& p : cadre.px) std::free(p), p = nullptr;
  for (float*& p : cadre.py) std::free(p), p = nullptr;
  for (float*& p : cadre.psi) std::free(p), p = nullptr;
  for (double*& p : cadre.coef) std::free(p), p = nullptr;
  for (double*& p : cadre.q) std::free(p), p = nullptr;
  std::free(cadre.carte);
  cadre.carte = nullptr;
  for (std::vector<double>* v : {&cadre.avantC, &cadre.reciproqueC, &cadre.avantF, &cadre.reciproqueF}) v->clear();
  for (std::vector<Ajustement>& v : cadre.ajustX) v.clear();
  for (std::vector<Ajustement>& v : cadre.ajustY) v.clear();
  for (std::vector<double>& v : cadre.sourceX) v.clear();
  for (std::vector<double>& v : cadre.sourceY) v.clear();
  cadre.K = 0;
}
const bool LiberationInscrite = InscriptionLiberation(LiberationCadre);

// --- Band copies and images ---------------------------------------------------

// The nodes of field c that the interior rows update, in the grid's
// indices: [x0, x1) x [y0, y1); the frame updates the others.
struct Rectangle {
  int x0, x1, y0, y1;
};
Rectangle Interieur(const Cadre& k, Champ c) {
  const PlagesInterieures p = PlagesInterieuresDuRayon(k.K, k.X, k.Y);
  return {LigneX(c) ? p.noeudDebut : p.celluleDebut, LigneX(c) ? p.noeudFinX : p.celluleFinX,
          LigneY(c) ? p.noeudDebut : p.celluleDebut, LigneY(c) ? p.noeudFinY : p.celluleFinY};
}

// Calls f(j0, j1) on the parts of row i (0 .. longueur) outside r: the whole
// row when it lies outside r's rows, else the two ends.
template <class F> void HorsRectangle(int i, const Rectangle& r, int longueur, F&& f) {
  if (i < r.x0 || i >= r.x1 || r.y1 <= r.y0) {
    f(0, longueur);
    return;
  }
  f(0, std::min(r.y0, longueur));
  f(std::max(r.y1, 0), longueur);
}

// Copies the nodes of field c within the band of `bande` lines of an edge
// into the frame.
void Copie(const Cadre& k, const Grille& grid, Champ c, int bande) {
  const int lignes = Lignes(c, k.X), longueur = Longueur(c, k.Y);
  const int longueurE = Longueur(c, k.NY);
  const float* g = ChampGrille(grid, c);
  float* e = k.f[c];
  const Rectangle dedans{bande, lignes - bande, bande, longueur - bande};
  for (int i = 0; i < lignes; i++) {
    const float* pg = g + static_cast<long long>(i) * longueur;
    float* pe = e + static_cast<long long>(i + k.ox) * longueurE + k.oy;
    HorsRectangle(i, dedans, longueur, [&](int j0, int j1) {
      for (int j = j0; j < j1; j++) pe[j] = pg[j];
    });
  }
}

// The halo beyond the mirror edges, x edges first over every row, then y
// edges over every column (a corner between two mirrors takes both parities).
void Images(const Cadre& k, Champ c) {
  const int K = k.K;
  const int lignes = Lignes(c, k.NX), longueur = Longueur(c, k.NY);
  float* f = k.f[c];
  auto at = [&](int I, int J) -> float& { return f[static_cast<long long>(I) * longueur + J]; };
  for (int cote = 0; cote < 4; cote++) {  // Xm, Xp, Ym, Yp
    if (k.couches[cote]) continue;
    const bool enX = cote < 2;
    // The field has a node line on the edge line (held there or updated).
    const bool surLeBord = enX ? LigneX(c) : LigneY(c);
    const float s = static_cast<float>(Parite(c, k.codes[cote], enX));
    const int bord = (enX ? k.NX : k.NY) - K;  // the far edge line; the last inner cell is bord - 1
    // Halo line h (0 .. K-1 counting away from the edge) takes the image of
    // inner line `source`.
    for (int h = 0; h < K; h++) {
      const bool moins = cote % 2 == 0;
      const int ligne = moins ? K - 1 - h : (surLeBord ? bord + 1 + h : bord + h);
      const int source = moins ? (surLeBord ? K + 1 + h : K + h) : bord - 1 - h;
      if (enX)
        for (int J = 0; J < longueur; J++) at(ligne, J) = s * at(source, J);
      else
        for (int I = 0; I < lignes; I++) at(I, ligne) = s * at(I, source);
    }
  }
}

// Before a half step: the fields it reads within 2K lines of an edge (what
// the frame's nodes, K lines deep, reach), those it writes within K lines
// (the frame's nodes themselves), then the images of both.
// Each field on its own: the team shares the five among its threads.
void PreparationChamp(const Cadre& k, const Grille& g, bool vitesses, Champ c) {
  const bool ecrit = (c == CVx || c == CVy) == vitesses;
  Copie(k, g, c, ecrit ? k.K : 2 * k.K);
  Images(k, c);
}

// After a frame row: its nodes of the grid, copied back to the grid's array
// of field c (extended row I).
void RetourLigne(const Cadre& k, const Grille& g, Champ c, int I) {
  const int i = I - k.ox;
  if (i < 0 || i >= Lignes(c, k.X)) return;
  const int longueur = Longueur(c, k.Y);
  float* pg = ChampGrille(g, c) + static_cast<long long>(i) * longueur;
  const float* pe = k.f[c] + static_cast<long long>(I) * Longueur(c, k.NY) + k.oy;
  HorsRectangle(i, Interieur(k, c), longueur, [&](int j0, int j1) {
    for (int j = j0; j < j1; j++) pg[j] = pe[j];
  });
}

// --- The frame's nodes -----------------------------------------------------------

// The update range of field c along one axis of the extended grid: [debut,
// fin] inclusive.  A line field's end lines are the layer's outer lines or
// the mirror's edge line, updated when the field is even there.
struct Etendue {
  int debut, fin;
};
Etendue EtendueX(const Cadre& k, Champ c) {
  if (!LigneX(c)) return {k.K, k.NX - k.K - 1};
  Etendue e{k.K, k.NX - k.K};
  if (!k.couches[0] && Parite(c, k.codes[0], true) < 0) e.debut++;
  if (!k.couches[1] && Parite(c, k.codes[1], true) < 0) e.fin--;
  return e;
}
Etendue EtendueY(const Cadre& k, Champ c) {
  if (!LigneY(c)) return {k.K, k.NY - k.K - 1};
  Etendue e{k.K, k.NY - k.K};
  if (!k.couches[2] && Parite(c, k.codes[2], false) < 0) e.debut++;
  if (!k.couches[3] && Parite(c, k.codes[3], false) < 0) e.fin--;
  return e;
}

Coupes CoupesDe(const std::vector<ProfilLigne>& p) {
  Coupes c;
  for (std::size_t i = 1; i < p.size(); i++)
    if (p[i].couche != p[i - 1].couche && c.n < 4) c.k[c.n++] = static_cast<int>(i);
  return c;
}

// Whether a node takes MPML Ratio: one of the cells around it (rows c0 and
// c1 at J, and at J - 1 when dj) is of a material beyond the anisotropy
// condition.
struct RatioNoeuds {
  const bool* anisotrope = nullptr;  // by material; null: no MPML Ratio
  const unsigned char *c0 = nullptr, *c1 = nullptr;
  bool dj = false;
  int cas = 0;  // the corner tables' staggering
  const ProfilsCouches* profils = nullptr;  // the corner tables
  int W = 0;
  const double* Coin(int k, int a) const { return ProfilMPMLCoinLigne(*profils, W, cas, k, a); }
  bool operator()(int J) const {
    if (anisotrope == nullptr) return false;
    if (anisotrope[c0[J]] || anisotrope[c1[J]]) return true;
    return dj && (anisotrope[c0[J - 1]] || anisotrope[c1[J - 1]]);
  }
};

// The convolutional layer's two derivatives at node J: across the layers
// that hold it, along an edge layer that damps along itself (beside a free
// or rigid edge, or at MPML Ratio in a material beyond the anisotropy
// condition), and in a corner of such a material by the corner tables.
template <bool DX, bool DY>
inline void DeriveesConvolutives(double& ex, double& ey, float dx, float dy, float* psiX, float* psiY, int J,
                                 const ProfilLigne& lx, const ColonnesY& py, const RatioNoeuds& ratio) {
  ex = dx;
  ey = dy;
  if constexpr (DX && DY) {
    if (ratio(J)) {
      const ProfilLigne& ly = py[J];
      // A corner node of a material beyond the anisotropy condition: each
      // derivative damped by the corner tables of MPML Ratio, stretched by
      // its axis's kappa.
      ex = Etiree(dx, psiX[J], ratio.Coin(0, lx.j)[ly.j], ratio.Coin(1, lx.j)[ly.j], lx.ik);
      ey = Etiree(dy, psiY[J], ratio.Coin(2, lx.j)[ly.j], ratio.Coin(3, lx.j)[ly.j], ly.ik);
      return;
    }
  }
  if constexpr (DX) ex = Etiree(dx, psiX[J], lx.b, lx.a, lx.ik);
  if constexpr (DY) ey = Etiree(dy, psiY[J], py[J].b, py[J].a, py[J].ik);
  if constexpr (DX && !DY) {
    if (ratio(J))
      ey = EtireeLong(dy, psiY[J], lx.bRatio, lx.aRatio);
    else if (lx.multi)
      ey = EtireeLong(dy, psiY[J], lx.bLong, lx.aLong);
  }
  if constexpr (DY && !DX) {
    if (ratio(J))
      ex = EtireeLong(dx, psiX[J], py[J].bRatio, py[J].aRatio);
    else if (py[J].multi)
      ex = EtireeLong(dx, psiX[J], py[J].bLong, py[J].aLong);
  }
}

// Calls f(a, b, couche) on the runs [a, b) of [debut, fin] outside [j0, j1)
// along which the profiles py keep their layer flag (changes at coupes).
template <class F>
void Segments(int debut, int fin, int j0, int j1, const Coupes& coupes, const std::vector<ProfilLigne>& py, F&& f) {
  int a = debut;
  while (a <= fin) {
    if (a >= j0 && a < j1) {
      a = j1;
      continue;
    }
    int b = fin + 1;
    if (j0 > a && j0 < b) b = j0;
    for (int i = 0; i < coupes.n; i++)
      if (coupes.k[i] > a && coupes.k[i] < b) b = coupes.k[i];
    f(a, b, py[a].couche);
    a = b;
  }
}

// Layer treatment of a run of nodes: none, split, convolutional.
enum Traitement { Libre, Separe, Convolutif };

// One row of a field driven by two derivatives, F += c (Dx + Dy), on [a, b):
// the node J's derivatives from x + J (stride sx) and y + J (stride 1), its
// coefficient c[J] and factor q[J] (when Q).  Damped along x by lx when DX,
// along y by py[J] when DY.
// The adjusted derivatives of a row next to free edges: across x from the
// differentiated field's array (row length longX), along y from its row.
struct AjustementsLigne {
  const Ajustement* x = nullptr;  // this row's, or null
  const float* baseX = nullptr;
  long long longX = 0;
  const Ajustement* y = nullptr;  // by column, or null
  const float* ligneY = nullptr;
  bool Actifs() const { return x != nullptr || y != nullptr; }
  void Appliquer(float* ddx, float* ddy, int a0, int n) const {
    if (x != nullptr)
      for (int i = 0; i < n; i++) ddx[i] = x->Somme(baseX + a0 + i, longX);
    if (y != nullptr)
      for (int i = 0; i < n; i++)
        if (y[a0 + i].n > 0) ddy[i] = y[a0 + i].Somme(ligneY, 1);
  }
};

struct LigneSimple {
  float* f;
  float* px;          // split: the x parts of the row
  float* partY;       // and the y parts
  float *psiX, *psiY; // convolutional: the memory variables of the row
  const float* x;
  long long sx;
  const float* y;
  const double* c;
  const double* q;
  AjustementsLigne aj;
  RatioNoeuds ratio;
};

template <int K, bool Q, Traitement T, bool DX, bool DY>
void Simple(const LigneSimple& l, int a, int b, const ProfilLigne& lx, const ColonnesY& py) {
  float* __restrict f = l.f;
  float* __restrict px = l.px;
  float* __restrict partY = l.partY;
  float* __restrict psiX = l.psiX;
  float* __restrict psiY = l.psiY;
  const float* __restrict x = l.x;
  const float* __restrict y = l.y;
  const double* __restrict c = l.c;
  const double* __restrict q = l.q;
  const long long sx = l.sx;
  if constexpr (T == Libre) {
    if (!l.aj.Actifs()) {
      for (int J = a; J < b; J++) {
        const float d = DifferenceCentree<K>(x + J, sx) + DifferenceCentree<K>(y + J, 1);
        f[J] = Incremente(f[J], c[J], d);
        if constexpr (Q) Facteur(f[J], q[J]);
      }
      return;
    }
  }
  // In the layers, the derivatives of a block of nodes first (a loop the
  // compiler vectorises), then their damped updates.
  constexpr int Bloc = 64;
  float ddx[Bloc], ddy[Bloc];
  for (int a0 = a; a0 < b; a0 += Bloc) {
    const int n = b - a0 < Bloc ? b - a0 : Bloc;
    for (int i = 0; i < n; i++) {
      ddx[i] = DifferenceCentree<K>(x + a0 + i, sx);
      ddy[i] = DifferenceCentree<K>(y + a0 + i, 1);
    }
    l.aj.Appliquer(ddx, ddy, a0, n);
    for (int i = 0; i < n; i++) {
      const int J = a0 + i;
      const float dx = ddx[i], dy = ddy[i];
      float& v = f[J];
      if constexpr (T == Libre) {
        const float d = dx + dy;
        v = Incremente(v, c[J], d);
        if constexpr (Q) Facteur(v, q[J]);
      } else if constexpr (T == Convolutif) {
        double ex, ey;
        DeriveesConvolutives<DX, DY>(ex, ey, dx, dy, psiX, psiY, J, lx, py, l.ratio);
        v = IncrementeEtiree(v, c[J], ex, c[J], ey);
        if constexpr (Q) Facteur(v, q[J]);
      } else {
        // Each part damped by the profile of its own axis, the field their sum.
        float a = px[J], b = partY[J];
        if constexpr (DX) a = Amortie(a, {lx.avant, lx.reciproque}, c[J] * dx);
        else a = Incremente(a, c[J], dx);
        if constexpr (DY) b = Amortie(b, {py.avant[J], py.reciproque[J]}, c[J] * dy);
        else b = Incremente(b, c[J], dy);
        if constexpr (Q) Facteur(a, q[J]), Facteur(b, q[J]);
        px[J] = a;
        partY[J] = b;
        v = a + b;
      }
    }
  }
}

// The normal stresses of a row: Txx += (c11 Dx + c12 Dy) dt/H, Tyy += (c12 Dx
// + c22 Dy) dt/H, Dx from Vx (x + J, stride sx), Dy from Vy (y + J).
struct LigneNormales {
  float *txx, *tyy;
  float *pxx, *pyy;   // split: x parts
  float *yxx, *yyy;   // and y parts
  float *psiX, *psiY; // convolutional
  const float* x;
  long long sx;
  const float* y;
  const unsigned char* carte;
  AjustementsLigne aj;
  RatioNoeuds ratio;
};

// The normal stresses of a block of split nodes: each field's x part driven
// by DeltaT/H C Dx, its y part by DeltaT/H C' Dy, each damped by its own
// axis's profile, the field their sum.  The coefficients of the block's
// materials first, in arrays of their own: with the material tables read in
// the same loop GCC 12 leaves it scalar.
template <bool Q, bool DX, bool DY>
void PartiesNormales(float* __restrict txx, float* __restrict tyy, float* __restrict xx, float* __restrict yx,
                     float* __restrict xy, float* __restrict yy, const unsigned char* __restrict carte,
                     const VueEtat& e, const float* __restrict ddx, const float* __restrict ddy, int a0, int n,
                     const ProfilLigne& lx, const ColonnesY& py) {
  constexpr int Bloc = 64;
  double k11[Bloc], k12[Bloc], k22[Bloc], qn[Bloc];
  const double *c11 = e.m.TableC11, *c12 = e.m.TableC12, *c22 = e.m.TableC22, *qm = e.m.TableQModel;
  const double dtsh = e.p.DeltaTsurH;
  for (int i = 0; i < n; i++) {
    const unsigned char m = carte[a0 + i];
    k11[i] = dtsh * c11[m];
    k12[i] = dtsh * c12[m];
    k22[i] = dtsh * c22[m];
    if constexpr (Q) qn[i] = qm[m];
  }
  const Amortissement ax{lx.avant, lx.reciproque};
  for (int i = 0; i < n; i++) {
    const int J = a0 + i;
    float a = xx[J], b = yx[J], c = xy[J], d = yy[J];
    if constexpr (DX) {
      a = Amortie(a, ax, k11[i] * ddx[i]);
      c = Amortie(c, ax, k12[i] * ddx[i]);
    } else {
      a = Incremente(a, k11[i], ddx[i]);
      c = Incremente(c, k12[i], ddx[i]);
    }
    if constexpr (DY) {
      const Amortissement ay{py.avant[J], py.reciproque[J]};
      b = Amortie(b, ay, k12[i] * ddy[i]);
      d = Amortie(d, ay, k22[i] * ddy[i]);
    } else {
      b = Incremente(b, k12[i], ddy[i]);
      d = Incremente(d, k22[i], ddy[i]);
    }
    if constexpr (Q) Facteur(a, qn[i]), Facteur(b, qn[i]), Facteur(c, qn[i]), Facteur(d, qn[i]);
    xx[J] = a;
    yx[J] = b;
    xy[J] = c;
    yy[J] = d;
    txx[J] = a + b;
    tyy[J] = c + d;
  }
}

template <int K, bool Q, Traitement T, bool DX, bool DY>
void Normales(const LigneNormales& l, int a, int b, const ProfilLigne& lx, const ColonnesY& py, const VueEtat& e) {
  const double *c11 = e.m.TableC11, *c12 = e.m.TableC12, *c22 = e.m.TableC22, *qm = e.m.TableQModel;
  const double dtsh = e.p.DeltaTsurH;
  float* txx = l.txx;
  float* tyy = l.tyy;
  float* pxx = l.pxx;
  float* pyy = l.pyy;
  float* yxx = l.yxx;
  float* yyy = l.yyy;
  const unsigned char* carte = l.carte;
  // The derivatives of a block of nodes first (a loop the compiler
  // vectorises), then their updates.
  constexpr int Bloc = 64;
  float ddx[Bloc], ddy[Bloc];
  for (int a0 = a; a0 < b; a0 += Bloc) {
    const int n = b - a0 < Bloc ? b - a0 : Bloc;
    for (int i = 0; i < n; i++) {
      ddx[i] = DifferenceCentree<K>(l.x + a0 + i, l.sx);
      ddy[i] = DifferenceCentree<K>(l.y + a0 + i, 1);
    }
    l.aj.Appliquer(ddx, ddy, a0, n);
    if constexpr (T == Separe) {
      PartiesNormales<Q, DX, DY>(txx, tyy, pxx, yxx, pyy, yyy, carte, e, ddx, ddy, a0, n, lx, py);
      continue;
    }
    for (int i = 0; i < n; i++) {
      const int J = a0 + i;
      const unsigned char m = carte[J];
      const float dx0 = ddx[i], dy0 = ddy[i];
      float &p = txx[J], &r = tyy[J];
      if constexpr (T == Convolutif) {
        double dx, dy;
        DeriveesConvolutives<DX, DY>(dx, dy, dx0, dy0, l.psiX, l.psiY, J, lx, py, l.ratio);
        const double k11 = dtsh * c11[m], k12 = dtsh * c12[m], k22 = dtsh * c22[m];
        p = IncrementeEtiree(p, k11, dx, k12, dy);
        r = IncrementeEtiree(r, k12, dx, k22, dy);
        if constexpr (Q) Facteur(p, qm[m]), Facteur(r, qm[m]);
      } else {
        p = IncrementeNormale(p, c11[m], dx0, c12[m], dy0, dtsh);
        r = IncrementeNormale(r, c12[m], dx0, c22[m], dy0, dtsh);
        if constexpr (Q) Facteur(p, qm[m]), Facteur(r, qm[m]);
      }
    }
  }
}

// What row I of field c reads, from its staggering: the first sample after
// each node across x in field tx (the next line or cell row), and along y in
// row I of field ty (the next column).
const float* RangeeDe(const Cadre& k, Champ t, int I) { return k.f[t] + I * static_cast<long long>(Longueur(t, k.NY)); }
const float* ApresX(const Cadre& k, Champ c, int I, Champ tx) { return RangeeDe(k, tx, LigneX(c) ? I : I + 1); }
const float* ApresY(const Cadre& k, Champ c, int I, Champ ty) { return RangeeDe(k, ty, I) + (LigneY(c) ? 0 : 1); }

// The adjusted differences of row I of field c, across x from field tx,
// along y from row I of field ty.
AjustementsLigne Ajustements(const Cadre& k, Champ c, int I, Champ tx, Champ ty) {
  AjustementsLigne a;
  if (!k.ajustX[c].empty() && k.ajustX[c][I].n > 0) {
    a.x = &k.ajustX[c][I];
    a.baseX = k.f[tx];
    a.longX = Longueur(tx, k.NY);
  }
  if (!k.ajustY[c].empty()) {
    a.y = k.ajustY[c].data();
    a.ligneY = RangeeDe(k, ty, I);
  }
  return a;
}

// Which nodes of row I of field c take MPML Ratio: the cells of the rows
// around them (I-1 and I on the x lines, I alone otherwise), and of the
// columns before them too on the y lines.  The corner tables by staggering
// (pml.h): odd along x on the x lines, odd along y on the y lines.
static_assert(CoinNormales == 0 && CoinVy == 1 && CoinVx == 2 && CoinTxy == 3, "corner tables by staggering");
RatioNoeuds Ratios(const Cadre& k, Champ c, int I) {
  RatioNoeuds r;
  const int i0 = LigneX(c) ? I - 1 : I, i1 = I;
  if (!k.ratio || i0 < 0 || i1 >= k.NX) return r;
  r.anisotrope = k.anisotrope;
  r.c0 = k.carte + static_cast<long long>(i0) * k.NY;
  r.c1 = k.carte + static_cast<long long>(i1) * k.NY;
  r.dj = LigneY(c);
  r.cas = (LigneX(c) ? 2 : 0) + (LigneY(c) ? 1 : 0);
  r.profils = k.profils;
  r.W = k.W;
  return r;
}

// The kernels of a row, by the treatment of a run.
struct NoyauSimple {
  const LigneSimple& l;
  template <int K, bool Q, Traitement T, bool DX, bool DY>
  void Appliquer(int a, int b, const ProfilLigne& lx, const ColonnesY& py) const {
    Simple<K, Q, T, DX, DY>(l, a, b, lx, py);
  }
};
struct NoyauNormales {
  const LigneNormales& l;
  const VueEtat& e;
  template <int K, bool Q, Traitement T, bool DX, bool DY>
  void Appliquer(int a, int b, const ProfilLigne& lx, const ColonnesY& py) const {
    Normales<K, Q, T, DX, DY>(l, a, b, lx, py, e);
  }
};

// The run [a, b) with the treatment of its flags.
template <int K, bool Q, class Noyau>
void Traiter(const Noyau& n, bool split, bool dx, bool dy, int a, int b, const ProfilLigne& lx, const ColonnesY& py) {
  if (!dx && !dy) return n.template Appliquer<K, Q, Libre, false, false>(a, b, lx, py);
  if (split) {
    if (dx && dy) return n.template Appliquer<K, Q, Separe, true, true>(a, b, lx, py);
    if (dx) return n.template Appliquer<K, Q, Separe, true, false>(a, b, lx, py);
    return n.template Appliquer<K, Q, Separe, false, true>(a, b, lx, py);
  }
  if (dx && dy) return n.template Appliquer<K, Q, Convolutif, true, true>(a, b, lx, py);
  if (dx) return n.template Appliquer<K, Q, Convolutif, true, false>(a, b, lx, py);
  return n.template Appliquer<K, Q, Convolutif, false, true>(a, b, lx, py);
}

// The row of a field of the frame: its ranges outside the interior
// rectangle, run by layer flags.
template <int K, bool Q, class Noyau>
void RangeeCadre(const Cadre& k, Champ c, int I, const Noyau& noyau) {
  const Etendue ex = EtendueX(k, c), ey = EtendueY(k, c);
  if (I < ex.debut || I > ex.fin) return;
  const Rectangle r = Interieur(k, c);
  const bool interieur = I - k.ox >= r.x0 && I - k.ox < r.x1;
  const ProfilLigne& lx = (LigneX(c) ? k.xF : k.xC)[I];
  const bool lignes = LigneY(c);
  const std::vector<ProfilLigne>& py = lignes ? k.yF : k.yC;
  const ColonnesY colonnes{py.data(), (lignes ? k.avantF : k.avantC).data(),
                           (lignes ? k.reciproqueF : k.reciproqueC).data()};
  Segments(ey.debut, ey.fin, interieur ? r.y0 + k.oy : 0, interieur ? r.y1 + k.oy : 0,
           lignes ? k.coupesF : k.coupesC, py, [&](int a, int b, bool couche) {
             Traiter<K, Q>(noyau, k.type == 0, lx.couche, couche, a, b, lx, colonnes);
           });
}

// The memory variables of a field (Cadre::psi): Vx, Vy, Txx-Tyy, Txy.
int IndicePsi(Champ c) { return c == CTxy ? 3 : static_cast<int>(c); }

// Row I of a field updated alone (Vx, Vy, Txy), its derivatives from tx and ty.
LigneSimple LigneChamp(const Cadre& k, Champ c, int I, Champ tx, Champ ty) {
  const long long o = I * static_cast<long long>(Longueur(c, k.NY));
  const int p = IndicePsi(c);
  return {k.f[c] + o,
          Decale(k.px[c], o),
          Decale(k.py[c], o),
          Decale(k.psi[p], o),
          Decale(k.psi[p + 4], o),
          ApresX(k, c, I, tx),
          Longueur(tx, k.NY),
          ApresY(k, c, I, ty),
          k.coef[c] + o,
          Decale(k.q[c], o),
          Ajustements(k, c, I, tx, ty),
          Ratios(k, c, I)};
}

template <int K, bool Q> void LigneCadreVitesses(const Cadre& k, int I, const VueEtat&) {
  const LigneSimple vx = LigneChamp(k, CVx, I, CTxx, CTxy);  // Txx across x, Txy along y
  RangeeCadre<K, Q>(k, CVx, I, NoyauSimple{vx});
  const LigneSimple vy = LigneChamp(k, CVy, I, CTxy, CTyy);  // Txy across x, Tyy along y
  RangeeCadre<K, Q>(k, CVy, I, NoyauSimple{vy});
}

template <int K, bool Q> void LigneCadreContraintes(const Cadre& k, int I, const VueEtat& e) {
  // Txx, Tyy(I, J): Vx across x, Vy along y.
  {
    const long long o = I * static_cast<long long>(k.NY);
    const int p = IndicePsi(CTxx);
    const LigneNormales l{k.f[CTxx] + o,
                          k.f[CTyy] + o,
                          Decale(k.px[CTxx], o),
                          Decale(k.px[CTyy], o),
                          Decale(k.py[CTxx], o),
                          Decale(k.py[CTyy], o),
                          Decale(k.psi[p], o),
                          Decale(k.psi[p + 4], o),
                          ApresX(k, CTxx, I, CVx),
                          Longueur(CVx, k.NY),
                          ApresY(k, CTxx, I, CVy),
                          k.carte + o,
                          Ajustements(k, CTxx, I, CVx, CVy),
                          Ratios(k, CTxx, I)};
    RangeeCadre<K, Q>(k, CTxx, I, NoyauNormales{l, e});
  }
  const LigneSimple txy = LigneChamp(k, CTxy, I, CVy, CVx);  // Vy across x, Vx along y
  RangeeCadre<K, Q>(k, CTxy, I, NoyauSimple{txy});
}

using LigneCadre = void (*)(const Cadre&, int, const VueEtat&);
template <int K> LigneCadre NoyauCadre(bool vitesses, bool q) {
  if (vitesses) return q ? LigneCadreVitesses<K, true> : LigneCadreVitesses<K, false>;
  return q ? LigneCadreContraintes<K, true> : LigneCadreContraintes<K, false>;
}
LigneCadre ChoixCadre(const Cadre& k, bool vitesses, const VueEtat& e) {
  const bool q = e.p.TypeAbsorption == 2;
  switch (k.K) {
    case 3: return NoyauCadre<3>(vitesses, q);
    case 4: return NoyauCadre<4>(vitesses, q);
    default: return NoyauCadre<2>(vitesses, q);
  }
}

// The coefficients and factors of the frame's nodes of Vx, Vy and Txy,
// from the extended map: the interior's means of the same materials.
void CoefficientsCadre(Cadre& k, const VueEtat& e) {
  const double dtsh = e.p.DeltaTsurH;
  const double *legerete = e.m.TableLegerete, *c33 = e.m.TableC33, *qm = e.m.TableQModel;
  const bool facteurs = e.p.TypeAbsorption == 2;
  const long long NY = k.NY;
  for (Champ c : {CVx, CVy, CTxy}) {
    k.coef[c] = static_cast<double*>(std::calloc(static_cast<std::size_t>(Elements(k, c)), sizeof(double)));
    if (facteurs) k.q[c] = static_cast<double*>(std::calloc(static_cast<std::size_t>(Elements(k, c)), sizeof(double)));
    if (k.coef[c] == nullptr || (facteurs && k.q[c] == nullptr)) ArretSurErreur("Error: not enough memory\n");
    const int longueur = Longueur(c, k.NY);
    const Etendue ex = EtendueX(k, c), ey = EtendueY(k, c);
    const Rectangle r = Interieur(k, c);
    for (int I = ex.debut; I <= ex.fin; I++) {
      for (int J = ey.debut; J <= ey.fin; J++) {
        if (I - k.ox >= r.x0 && I - k.ox < r.x1 && J - k.oy >= r.y0 && J - k.oy < r.y1) continue;
        const long long n = static_cast<long long>(I) * longueur + J;
        const unsigned char* m = k.carte + I * NY + J;  // cell (I, J)
        if (c == CVx) {
          k.coef[c][n] = CoefficientFace(legerete, m[-NY], m[0], dtsh);
          if (facteurs) k.q[c][n] = FacteurFace(qm, m[-NY], m[0]);
        } else if (c == CVy) {
          k.coef[c][n] = CoefficientFace(legerete, m[-1], m[0], dtsh);
          if (facteurs) k.q[c][n] = FacteurFace(qm, m[-1], m[0]);
        } else {
          k.coef[c][n] = CoefficientCisaillement(c33, m[-NY - 1], m[-NY], m[-1], m[0], dtsh);
          if (facteurs) k.q[c][n] = FacteurCoin(qm, m[-NY - 1], m[-NY], m[-1], m[0]);
        }
      }
    }
  }
}

// Weights w of H d/du at u0 from samples at u[0 .. n-1] (n <= 5): exact for the
// polynomials of degree below n (sum_t w_t (u_t - u0)^p = 1 for p = 1, 0
// otherwise), by Gaussian elimination with partial pivoting.
void PoidsDerivee(const double* u, int n, double u0, double* w) {
  double a[5][6];
  for (int p = 0; p < n; p++) {
    for (int t = 0; t < n; t++) a[p][t] = std::pow(u[t] - u0, p);
    a[p][n] = p == 1 ? 1.0 : 0.0;
  }
  for (int c = 0; c < n; c++) {
    int pivot = c;
    for (int r = c + 1; r < n; r++)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    for (int t = 0; t <= n; t++) std::swap(a[c][t], a[pivot][t]);
    for (int r = 0; r < n; r++) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int t = c; t <= n; t++) a[r][t] -= f * a[c][t];
    }
  }
  for (int t = 0; t < n; t++) w[t] = a[t][n] / a[t][t];
}

// The adjusted derivatives next to each free edge (code 2): for every
// velocity and normal-stress node whose centred stencil would reach past the
// edge, the samples of the differentiated field nearest to it inside the
// map (five at orders 4 and 6, four at order 8), counting the edge's zero
// normal stress where that field is the normal stress, weighted to be exact
// for polynomials of degree 4 (degree 3 with four samples: the adjusted
// finite differences of J. Kristek, P. Moczo and R. J. Archuleta, Stud.
// Geophys. Geod. 46 (2002) 355-381).  The mirror images of a free edge give
// its stress-free condition only to second order whatever the stencil: a
// Rayleigh wave at 8 cells per shear wavelength ran 2.5 % slow at order 4,
// 0.8 % with these.  Measured on boxes of four free edges (aluminium, no
// layer): the shear-stress nodes keep the images (adjusted there too, the
// leapfrog grew without bound within 5,000 steps); seven samples at order 6
// blew up within 1,000 steps; five at order 8 left a mode that grows at a
// fixed rate in time, whatever the CFL (a 30 x 30 box at CFL 0.3: 27 dB over
// 100,000 steps, 3.4e21 by 497,000; a 20 x 20 box at CFL 0.9 from step
// 15,000 on), and four hold it (the Rayleigh wave above 0.2 % slower at
// order 8 than with five).  At order 4 five still grow, far later (a 30 x
// 30 box at CFL 0.5 from step 450,000 on, a 60 x 60 one from 900,000 on);
// four there hold both over 1,000,000 steps but leave the Rayleigh wave
// 1.3 % slow, and four beyond the first row only grew sooner on the 60 x 60
// box.  Figures by order in docs/physics.md.
// The samples and weights of the adjusted derivative at the node m lines or
// cells from a free edge, the edge line at u = 0: the node at u0 = m (on the
// lines, noeudLigne) or m + 1/2, the differentiated field on the others,
// its samples j = 0, 1, ... inward (u = j + 1/2 on the cells, j on the
// lines) up to jmax, and the edge's zero normal stress when zeroConnu
// (index -1).  n = 0 when fewer than two samples remain.
struct LigneAjustee {
  int n = 0;
  int indices[5] = {};
  double poids[5] = {};
};
// The samples of an adjusted derivative: five (exact for degree 4) at
// orders 4 and 6, four (degree 3) at order 8, where five let a box of free
// edges grow without bound (see below).
int EchantillonsAjustes(int K) { return K >= 4 ? 4 : 5; }

LigneAjustee LigneAjusteeBord(int K, bool noeudLigne, bool zeroConnu, int m, int jmax) {
  LigneAjustee l;
  const double u0 = noeudLigne ? m : m + 0.5;
  struct Echantillon {
    double u;
    int indice;
  };
  std::vector<Echantillon> candidats;
  if (zeroConnu) candidats.push_back({0.0, -1});
  for (int j = 0; j < 4 * K + 2 && j <= jmax; j++) candidats.push_back({noeudLigne ? j + 0.5 : j, j});
  std::stable_sort(candidats.begin(), candidats.end(), [u0](const Echantillon& p, const Echantillon& q) {
    return std::fabs(p.u - u0) < std::fabs(q.u - u0) || (std::fabs(p.u - u0) == std::fabs(q.u - u0) && p.u < q.u);
  });
  const int n = std::min<int>(EchantillonsAjustes(K), static_cast<int>(candidats.size()));
  if (n < 2) return l;
  double u[5];
  for (int t = 0; t < n; t++) u[t] = candidats[t].u;
  PoidsDerivee(u, n, u0, l.poids);
  l.n = n;
  for (int t = 0; t < n; t++) l.indices[t] = candidats[t].indice;
  return l;
}

void CalculAjustements(Cadre& k) {
  const int K = k.K;
  for (int cote = 0; cote < 4; cote++) {
    if (k.couches[cote] || k.codes[cote] != 2) continue;
    const bool enX = cote < 2, haut = cote % 2 == 1;
    const int total = enX ? k.NX : k.NY;
    const int bord = haut ? total - K : K;  // the edge line
    for (Champ c : {CVx, CVy, CTxx}) {
      const bool noeudLigne = enX ? LigneX(c) : LigneY(c);
      // Across x, Vx takes Txx; across y, Vy takes Tyy: zero on the edge.
      const bool zeroConnu = enX ? c == CVx : c == CVy;
      std::vector<Ajustement>& table = enX ? k.ajustX[c] : k.ajustY[c];
      if (table.empty()) table.resize(static_cast<std::size_t>(total) + 1);
      // The last sample inside the extended grid: cells up to total - 1,
      // lines up to total.
      const int limite = noeudLigne ? total - 1 : total;
      const int jmax = noeudLigne ? (haut ? bord - 1 : limite - bord) : (haut ? bord : limite - bord);
      for (int m = 0;; m++) {
        const double u0 = noeudLigne ? m : m + 0.5;
        if (!(u0 < K - 0.5)) break;
        const int noeud = noeudLigne ? (haut ? bord - m : bord + m) : (haut ? bord - 1 - m : bord + m);
        if (noeud < 0 || noeud > total) continue;
        const LigneAjustee l = LigneAjusteeBord(K, noeudLigne, zeroConnu, m, jmax);
        if (l.n == 0) continue;
        Ajustement a;
        for (int t = 0; t < l.n; t++) {
          const int j = l.indices[t];
          if (j < 0) continue;
          a.indices[a.n] = noeudLigne ? (haut ? bord - 1 - j : bord + j) : (haut ? bord - j : bord + j);
          a.poids[a.n] = static_cast<float>(haut ? -l.poids[t] : l.poids[t]);
          a.n++;
        }
        table[noeud] = a;
      }
    }
  }
}

// --- Sources next to a free edge ---------------------------------------------
//
// An additive source adds its value to a node; how much of the medium that
// node stands for is fixed by the scheme.  The velocity rows conserve a
// discrete momentum, sum_j p_j V_j, whose weights p are the part of a cell
// each node carries: at the second order the normal velocity on a free edge
// carries half a cell (its image difference is the balance of a half-cell
// volume) and every other node a whole cell.  The adjusted differences give
// other weights to the lines next to the edge: 0.354 of a cell to the
// normal velocity on the edge line at orders 4, 6 and 8, so that a force
// there radiated 0.71 of the second order's level.  Across an edge the
// nodes on the lines (the normal velocity, and the shear stress, which
// shares the lines' weights through the moment x Vy) take the weights p of
// the normal velocity; the nodes on the cells (the tangential velocity and
// both normal stresses, which the stiffness couples and the moment x Vx
// weights alike) those of the tangential velocity.  A source's value is
// scaled by the second order's weight over the order's own, so that each
// order radiates the same level (measured: docs/physics.md).
//
// The weights come from the adjusted rows on a strip of N cells between two
// free edges, far enough apart that the middle holds the centred stencil
// (the weights there are 1 to 1e-7): p solves p^T D = 0 with p = 1 in the
// middle, D the derivative of the stresses at the velocity nodes.
struct PoidsBord {
  std::vector<double> lignes;    // by line from the edge, the edge line first
  std::vector<double> cellules;  // by cell from the edge
};

// The weights of the velocity nodes of a strip: nodes on the lines 0 .. N
// (noeudLigne, the normal velocity; the normal stress on the cells, zero on
// both edges) or on the cells (the tangential velocity; the shear stress on
// the lines, held at zero on both edges); D the rows of the frame.
std::vector<double> PoidsVitesses(int K, int N, bool noeudLigne) {
  const int lignes = noeudLigne ? N + 1 : N;    // the nodes
  const int colonnes = noeudLigne ? N : N - 1;  // the stresses (the lines 1 .. N-1 when on lines)
  std::vector<std::vector<double>> d(static_cast<std::size_t>(lignes), std::vector<double>(colonnes, 0.0));
  auto colonne = [&](int j) { return noeudLigne ? j : j - 1; };  // a stress sample's column
  const double* coefficients = StencilDOrdre(2 * K)->a;
  for (int r = 0; r < lignes; r++) {
    const double u0 = noeudLigne ? r : r + 0.5;
    const bool bas = u0 < K - 0.5, haut = N - u0 < K - 0.5;
    if (bas || haut) {
      const int m = bas ? r : lignes - 1 - r;
      const LigneAjustee l = LigneAjusteeBord(K, noeudLigne, noeudLigne, m, 4 * K + 2);
      for (int t = 0; t < l.n; t++) {
        if (l.indices[t] < 0) continue;
        const int j = bas ? l.indices[t] : (noeudLigne ? N - 1 - l.indices[t] : N - l.indices[t]);
        const int c = colonne(j);
        if (c >= 0 && c < colonnes) d[r][c] += bas ? l.poids[t] : -l.poids[t];
      }
      continue;
    }
    for (int kk = 1; kk <= K; kk++) {
      // The samples at u0 + (k - 1/2) and u0 - (k - 1/2).
      const int apres = noeudLigne ? r + kk - 1 : r + kk, avant = noeudLigne ? r - kk : r + 1 - kk;
      const int ca = colonne(apres), cb = colonne(avant);
      if (ca >= 0 && ca < colonnes) d[r][ca] += coefficients[kk - 1];
      if (cb >= 0 && cb < colonnes) d[r][cb] -= coefficients[kk - 1];
    }
  }
  // p^T D = 0 with p = 1 at the middle node: `colonnes` equations in the
  // lignes - 1 = colonnes other unknowns, by Gaussian elimination.
  const int milieu = lignes / 2, n = colonnes;
  std::vector<std::vector<double>> a(static_cast<std::size_t>(n), std::vector<double>(n + 1, 0.0));
  for (int c = 0; c < n; c++) {
    int u = 0;
    for (int r = 0; r < lignes; r++)
      if (r != milieu) a[c][u++] = d[r][c];
    a[c][n] = -d[milieu][c];
  }
  for (int c = 0; c < n; c++) {
    int pivot = c;
    for (int r = c + 1; r < n; r++)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    for (int r = 0; r < n; r++) {
      if (r == c || a[r][c] == 0.0) continue;
      const double f = a[r][c] / a[c][c];
      for (int t = c; t <= n; t++) a[r][t] -= f * a[c][t];
    }
  }
  std::vector<double> p(static_cast<std::size_t>(lignes), 1.0);
  for (int r = 0, u = 0; r < lignes; r++)
    if (r != milieu) p[r] = a[u][n] / a[u][u], u++;
  p.resize(static_cast<std::size_t>(4 * K));
  return p;
}

// The factors of the sources of each field along x and along y (by the
// grid's index) next to the free edges: the second order's weight over the
// order's own, 1 elsewhere.
void CalculFacteursSources(Cadre& k) {
  const int N = 16 * k.K + 2;
  const PoidsBord w{PoidsVitesses(k.K, N, true), PoidsVitesses(k.K, N, false)};
  for (int cote = 0; cote < 4; cote++) {
    if (k.couches[cote] || k.codes[cote] != 2) continue;
    const bool enX = cote < 2, haut = cote % 2 == 1;
    for (int c = 0; c < NbChamps; c++) {
      const Champ champ = static_cast<Champ>(c);
      const bool ligne = enX ? LigneX(champ) : LigneY(champ);
      const int n = enX ? Lignes(champ, k.X) : Longueur(champ, k.Y);
      std::vector<double>& f = enX ? k.sourceX[c] : k.sourceY[c];
      if (f.empty()) f.assign(static_cast<std::size_t>(n), 1.0);
      const std::vector<double>& p = ligne ? w.lignes : w.cellules;
      for (int m = 0; m < static_cast<int>(p.size()) && m < n; m++) {
        const double second = ligne && m == 0 ? 0.5 : 1.0;  // the second order's weight
        f[static_cast<std::size_t>(haut ? n - 1 - m : m)] *= second / p[static_cast<std::size_t>(m)];
      }
    }
  }
}

// One half step of the frame beside the interior rows, on the team.
void DemiPasCadre(const Cadre& k, bool vitesses, const VueEtat& e) {
  const LigneCadre ligne = ChoixCadre(k, vitesses, e);
  const int lignes = k.NX + 1;
  const long long total = static_cast<long long>(e.g.X) * e.g.Y;
  EnEquipe(total >= SeuilParallele, [&] {
#pragma omp for schedule(static, 1) nowait
    for (int c = 0; c < NbChamps; c++) PreparationChamp(k, e.g, vitesses, static_cast<Champ>(c));
    AttenteEquipe();
    // Each frame row, then its nodes of the grid back to the grid: nothing
    // reads the written fields' grid arrays during the half step.
#pragma omp for schedule(static) nowait
    for (int I = 0; I < lignes; I++) {
      ligne(k, I, e);
      if (vitesses) {
        RetourLigne(k, e.g, CVx, I);
        RetourLigne(k, e.g, CVy, I);
      } else {
        RetourLigne(k, e.g, CTxx, I);
        RetourLigne(k, e.g, CTyy, I);
        RetourLigne(k, e.g, CTxy, I);
      }
    }
    if (vitesses)
      LignesInterieuresVitesses(e);
    else
      LignesInterieuresContraintes(e);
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
  // their two parts (split layer: ten arrays) or the memory variables
  // (convolutional layer: eight), and the map.
  const long long cadre = nx * ny - static_cast<long long>(grille.X > 4 * K ? grille.X - 4 * K : 0) *
                                        (grille.Y > 4 * K ? grille.Y - 4 * K : 0);
  const long long tableaux = 5 + (parametres.TypePML == 0 ? 10 : 8);
  return static_cast<unsigned long long>(cadre) * (tableaux * sizeof(float) + 6 * sizeof(double) + 1);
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
    k.f[c] = Zeros(Elements(k, static_cast<Champ>(c)));
    if (k.type == 0) k.px[c] = Zeros(Elements(k, static_cast<Champ>(c)));
    if (k.type == 0) k.py[c] = Zeros(Elements(k, static_cast<Champ>(c)));
  }
  if (k.type == 1) {
    const Champ places[4] = {CVx, CVy, CTxx, CTxy};
    for (int j = 0; j < 8; j++) k.psi[j] = Zeros(Elements(k, places[j % 4]));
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
  CoefficientsCadre(k, EtatCourant());
  // The x edges' layers damp along themselves when a y edge is free or
  // rigid, and the other way round.
  const bool multiX = AutoBordMPML(k.codes[2], k.codes[3]), multiY = AutoBordMPML(k.codes[0], k.codes[1]);
  k.xC = Profils(k.NX, k.ox, k.X, k.couches[0], k.couches[1], false, multiX);
  k.xF = Profils(k.NX, k.ox, k.X, k.couches[0], k.couches[1], true, multiX);
  k.yC = Profils(k.NY, k.oy, k.Y, k.couches[2], k.couches[3], false, multiY);
  k.yF = Profils(k.NY, k.oy, k.Y, k.couches[2], k.couches[3], true, multiY);
  k.coupesC = CoupesDe(k.yC);
  k.coupesF = CoupesDe(k.yF);
  for (const ProfilLigne& l : k.yC) k.avantC.push_back(l.avant), k.reciproqueC.push_back(l.reciproque);
  for (const ProfilLigne& l : k.yF) k.avantF.push_back(l.avant), k.reciproqueF.push_back(l.reciproque);
  CalculAjustements(k);
  CalculFacteursSources(k);
  k.ratio = k.type == 1 && parametres.RatioMPML > 0.0 && profils.ProfilMPML != nullptr;
  k.profils = &profils;
  k.W = parametres.W;
  for (int m = 0; m < 256; m++) k.anisotrope[m] = k.ratio && AnisotropieHorsLimite(m);
}

void CalculPasCadre(void (*sources)(int debut, int fin), void (*premier)()) {
  if (cadre.K == 0) ParLePremier(PreparationCadre);
  const VueEtat& e = EtatCourant();
  DemiPasCadre(cadre, true, e);
  if (sources != nullptr) ParLePremier([sources, &e] { sources(0, e.g.X + 1); });
  DemiPasCadre(cadre, false, e);
  if (premier != nullptr) ParLePremier(premier);
}

double FacteurSourceBord(const float* champ, long long x, long long y) {
  const Cadre& k = cadre;
  if (k.K == 0) return 1.0;
  const float* champs[NbChamps] = {grille.Vx, grille.Vy, grille.Txx, grille.Tyy, grille.Txy};
  for (int c = 0; c < NbChamps; c++) {
    if (champ != champs[c] || champ == nullptr) continue;
    double f = 1.0;
    if (!k.sourceX[c].empty() && x >= 0 && x < static_cast<long long>(k.sourceX[c].size())) f *= k.sourceX[c][x];
    if (!k.sourceY[c].empty() && y >= 0 && y < static_cast<long long>(k.sourceY[c].size())) f *= k.sourceY[c][y];
    return f;
  }
  return 1.0;
}
