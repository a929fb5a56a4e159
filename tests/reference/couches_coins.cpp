// Reference copy, kept literally, of the scalar per-node kernel that the fast
// kernel replaced; the tests compare the two bit for bit.  Original notes:
//
// Corner layers: one half step of the split-field scheme in the W x W square
// where two edge layers meet, written once in the corner's indices [a][b]
// (a away from the grid along x, b along y) and serving the four corners.
//
// Both parts of every field are damped: _X by the profile along x (row a),
// _Y by the profile along y (column b).  The whole square has the material of
// the grid's corner cell, so no means are taken.  Its inner sides (row 0 and
// column 0) read the adjoining edge layers through the BufferCoin aliases,
// never the grid.
#include <cstring>
#include "input/input.h"
#include "pml/pml.h"
#include "pml/pml_internal.h"
#include "reference/couches_partagees.h"
#include "reference/reference.h"

namespace reference {


namespace {

// Signs of the x and y differences (+1 on the p sides), from the whole name.
bool SignesCoin(const char* nom, double* sx, double* sy) {
  if (nom == nullptr) return false;
  if (std::strcmp(nom, "XpYp") == 0) {
    *sx = 1.0;
    *sy = 1.0;
  } else if (std::strcmp(nom, "XpYm") == 0) {
    *sx = 1.0;
    *sy = -1.0;
  } else if (std::strcmp(nom, "XmYp") == 0) {
    *sx = -1.0;
    *sy = 1.0;
  } else if (std::strcmp(nom, "XmYm") == 0) {
    *sx = -1.0;
    *sy = -1.0;
  } else {
    return false;
  }
  return true;
}


inline void Facteur(float* p, long long nb, double q) {
  for (long long e = 0; e < nb; e++) p[e] = static_cast<float>(p[e] * q);
}

}  // namespace

void CalculPMLCoinVitesses(float* Vx_X, float* Vx_Y, float* Vy_X, float* Vy_Y, float* Txx_X,
                           float* Txx_Y, float* Tyy_X, float* Tyy_Y, float* Txy_X, float* Txy_Y,
                           const char* nom) {
  double sx, sy;
  if (!SignesCoin(nom, &sx, &sy)) return;
  const long long w = parametres.W, w1 = parametres.W + 1; // Vx rows are W+1 long, Vy and Txy rows W, Txx and Tyy W+1
  const unsigned char c = Carte_Tampon[0];
  const double q = milieu.TableLegerete[c] * parametres.DeltaTsurH;
  auto txx = [&](long long a, long long b) { return Txx_X[a * w1 + b] + Txx_Y[a * w1 + b]; };
  auto tyy = [&](long long a, long long b) { return Tyy_X[a * w1 + b] + Tyy_Y[a * w1 + b]; };
  auto txy = [&](long long a, long long b) { return Txy_X[a * w + b] + Txy_Y[a * w + b]; };

  // Vx on x-face row a, cell row b; column 0 reads the X edge layer's shear
  // stress on the node line that separates it from the corner.
  for (long long a = 0; a < w; a++) {
    const Amortissement ax = AmortissementPML(static_cast<int>(2 * a + 1));
    for (long long b = 0; b < w; b++) {
      const Amortissement ay = AmortissementPML(static_cast<int>(2 * b));
      const float dx = txx(a + 1, b) - txx(a, b);
      const float dy = txy(a, b) - (b == 0 ? Tij_BufferCoinBordI[a] : txy(a, b - 1));
      MiseAJourAmortie(Vx_X[a * w1 + b], ax, sx * q * dx);
      MiseAJourAmortie(Vx_Y[a * w1 + b], ay, sy * q * dy);
    }
  }
  // Vy on cell column a, y-face row b; row 0 reads the Y edge layer.
  for (long long a = 0; a < w; a++) {
    const Amortissement ax = AmortissementPML(static_cast<int>(2 * a));
    for (long long b = 0; b < w; b++) {
      const Amortissement ay = AmortissementPML(static_cast<int>(2 * b + 1));
      const float dx = txy(a, b) - (a == 0 ? Tij_BufferCoinBordJ[b] : txy(a - 1, b));
      const float dy = tyy(a, b + 1) - tyy(a, b);
      MiseAJourAmortie(Vy_X[a * w + b], ax, sx * q * dx);
      MiseAJourAmortie(Vy_Y[a * w + b], ay, sy * q * dy);
    }
  }

  if (parametres.TypeAbsorption != 2) return;
  const double f = milieu.TableQModel[c];
  Facteur(Vx_X, w * w1, f);
  Facteur(Vx_Y, w * w1, f);
  Facteur(Vy_X, w1 * w, f);
  Facteur(Vy_Y, w1 * w, f);
}

void CalculPMLCoinContraintes(float* Vx_X, float* Vx_Y, float* Vy_X, float* Vy_Y, float* Txx_X,
                              float* Txx_Y, float* Tyy_X, float* Tyy_Y, float* Txy_X,
                              float* Txy_Y, const char* nom) {
  double sx, sy;
  if (!SignesCoin(nom, &sx, &sy)) return;
  const long long w = parametres.W, w1 = parametres.W + 1;
  const unsigned char c = Carte_Tampon[0];
  const double cii = TableCii[c], cjj = TableCjj[c], cij = TableCij[c], c33 = TableCijij[c];
  auto vx = [&](long long a, long long b) { return Vx_X[a * w1 + b] + Vx_Y[a * w1 + b]; };
  auto vy = [&](long long a, long long b) { return Vy_X[a * w + b] + Vy_Y[a * w + b]; };

  // Normal stresses of cells [a][b], a, b < W (row and column W stay 0).  Row 0
  // reads the Y edge layer's Vx, column 0 the X edge layer's Vy, on the face
  // lines that separate them from the corner.
  for (long long a = 0; a < w; a++) {
    const Amortissement ax = AmortissementPML(static_cast<int>(2 * a));
    for (long long b = 0; b < w; b++) {
      const Amortissement ay = AmortissementPML(static_cast<int>(2 * b));
      const float dx = vx(a, b) - (a == 0 ? Vi_BufferCoinBordJ[b] : vx(a - 1, b));
      const float dy = vy(a, b) - (b == 0 ? Vj_BufferCoinBordI[a] : vy(a, b - 1));
      MiseAJourAmortie(Txx_X[a * w1 + b], ax, sx * parametres.DeltaTsurH * cii * dx);
      MiseAJourAmortie(Txx_Y[a * w1 + b], ay, sy * parametres.DeltaTsurH * cij * dy);
      MiseAJourAmortie(Tyy_X[a * w1 + b], ax, sx * parametres.DeltaTsurH * cij * dx);
      MiseAJourAmortie(Tyy_Y[a * w1 + b], ay, sy * parametres.DeltaTsurH * cjj * dy);
    }
  }
  // Shear stress on the nodes [a][b], all inside the square.
  for (long long a = 0; a < w; a++) {
    const Amortissement ax = AmortissementPML(static_cast<int>(2 * a + 1));
    for (long long b = 0; b < w; b++) {
      const Amortissement ay = AmortissementPML(static_cast<int>(2 * b + 1));
      const float dx = vy(a + 1, b) - vy(a, b);
      const float dy = vx(a, b + 1) - vx(a, b);
      MiseAJourAmortie(Txy_X[a * w + b], ax, sx * parametres.DeltaTsurH * c33 * dx);
      MiseAJourAmortie(Txy_Y[a * w + b], ay, sy * parametres.DeltaTsurH * c33 * dy);
    }
  }

  if (parametres.TypeAbsorption != 2) return;
  const double f = milieu.TableQModel[c];
  Facteur(Txx_X, w1 * w1, f);
  Facteur(Txx_Y, w1 * w1, f);
  Facteur(Tyy_X, w1 * w1, f);
  Facteur(Tyy_Y, w1 * w1, f);
  Facteur(Txy_X, w * w, f);
  Facteur(Txy_Y, w * w, f);
}

}  // namespace reference
