// The convolutional layer's damping along itself (PML Type 1) seen from whole
// runs at orders 2 and 4: which nodes take MPML Ratio where an anisotropic
// material meets an ordinary one inside a layer, the profile along the layer
// against the same profile reached by the other ratio, and the automatic
// ratio beside a rigid edge at either end of a layer.  Each run is checked
// against an exact property (a mirror symmetry, the bytes of another run),
// not against figures of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

using namespace harness;

namespace {

// A run: an nx x ny map, material(i, j) its cell materials, pression(i, j)
// the initial Txx and Tyy, the edge codes (Xm, Xp, Ym, Yp), further keys.
struct Essai {
  int nx = 0, ny = 0;
  std::function<int(int, int)> materiau = [](int, int) { return 0; };
  std::function<double(int, int)> pression;
  std::string codes[4] = {"0", "0", "0", "0"};
  std::string ordre = "2";
  std::string longueur = "3";
  std::string cles;
};

// Water (0) and a solid far beyond the layers' anisotropy condition (1:
// (C12 + C33)^2 = 90.25 against (C11 - C33)(C22 - C33) = 36), of the same
// density.
const std::string Materiaux = "Starts Materials List\n0 1.0 2.25 2.25 2.25 0\n1 1.0 4 20 7.5 2\nEnds Materials List\n";

// Writes and runs the case (W = 8, snapshots of Txx, Vx and Vy at the last
// step); returns the run directory, empty on failure.
std::string Lancement(const std::string& nom, const Essai& e) {
  const std::string rep = NouveauRepertoire(nom);
  std::vector<uint8_t> carte(static_cast<size_t>(e.nx) * e.ny);
  std::vector<float> p(carte.size());
  for (int i = 0; i < e.nx; i++)
    for (int j = 0; j < e.ny; j++) {
      carte[static_cast<size_t>(i) * e.ny + j] = static_cast<uint8_t>(e.materiau(i, j));
      p[static_cast<size_t>(i) * e.ny + j] = static_cast<float>(e.pression(i, j));
    }
  EcrireCarte(rep + "Geometry.map2D", e.nx, e.ny, carte);
  EcrireEtatInitial(rep + "Txx0.snp2D", e.nx, e.ny, p);
  EcrireEtatInitial(rep + "T220.snp2D", e.nx, e.ny, p);
  EcrireTexte(rep + "Parameters.ini2D",
              Cle("Vmax    ", "4.5") + Cle("Grid Step", "0.1") + Cle("Simulation Length", e.longueur) +
                  Cle("Xm Boundary", e.codes[0]) + Cle("Xp Boundary", e.codes[1]) + Cle("Ym Boundary", e.codes[2]) +
                  Cle("Yp Boundary", e.codes[3]) + Cle("PML Thickness", "8") + Cle("PML Type", "1") +
                  Cle("Spatial Order", e.ordre) + e.cles + Materiaux + Cle("Snapshots Record Period", e.longueur) +
                  Cle("Record T11 Snapshots", "1") + Cle("Record V1 Snapshots", "1") +
                  Cle("Record V2 Snapshots", "1"));
  const Resultat r = Lancer({rep}, "", "WAVE2D_NO_WARNINGS=1");
  EXPECT_EQ(r.statut, 0) << r.sortie;
  return r.statut == 0 ? rep : std::string();
}

// Gaussian bump of sigma 2 cells centred on the cell (ci, cj).
double Bosse(int i, int j, double ci, double cj) {
  return std::exp(-((i - ci) * (i - ci) + (j - cj) * (j - cj)) / 8.0);
}

double Pic(const Snp2D& s) {
  double m = 0;
  for (float v : s.valeurs) m = std::max(m, static_cast<double>(std::fabs(v)));
  return m;
}

// Largest |a - b| of two snapshots of the same size.
double Ecart(const Snp2D& a, const Snp2D& b) {
  double m = 0;
  for (size_t k = 0; k < a.valeurs.size() && k < b.valeurs.size(); k++)
    m = std::max(m, static_cast<double>(std::fabs(a.valeurs[k] - b.valeurs[k])));
  return m;
}

// Snapshot s mirrored along x (enX) or y, times signe.
Snp2D Miroir(const Snp2D& s, bool enX, float signe) {
  Snp2D m = s;
  for (int i = 0; i < s.nx; i++)
    for (int j = 0; j < s.ny; j++)
      m.valeurs[static_cast<size_t>(i) * s.ny + j] = signe * (enX ? s.at(s.nx - 1 - i, j) : s.at(i, s.ny - 1 - j));
  return m;
}

// Where a one-cell strip of the anisotropic material crosses a layer, in
// water, the layer's node columns on either side of the strip (the lines
// between it and the water) take MPML Ratio, as its cell column does.  The
// field is made odd about the strip's middle: Txx and Tyy opposite on either
// side, zero in the strip, so that the strip's own cells never see a
// derivative along the layer, while the velocity across its two lines (even)
// does.  So the run with MPML Ratio 0.2 differs from the run without the key
// through those two node columns alone: a rule that gives the ratio to
// neither (an "and" for an "or") makes it the same bytes.  And the run must
// stay odd about the strip, exactly: a rule that gives the ratio to one of
// the two lines only (an "and" that falls back on one side, cells taken one
// index off) or to a line one cell away breaks the symmetry by about 1 % of
// the peak.  The strip crosses the Ym layer (the node columns are x lines)
// or the Xm layer (y lines), at orders 2 and 4.
TEST(MpmlRuns, RatioNodesAroundAnAnisotropicStripInALayer) {
  const int n = 21, m = 10, long_ = 24;  // the strip: cells m of n
  for (const char* ordre : {"2", "4"})
    for (const bool enX : {true, false}) {
      SCOPED_TRACE(std::string("order ") + ordre + (enX ? ", strip across the Ym layer" : ", strip across the Xm layer"));
      Essai e;
      e.nx = enX ? n : long_;
      e.ny = enX ? long_ : n;
      e.ordre = ordre;
      e.materiau = [=](int i, int j) { return (enX ? i : j) == m ? 1 : 0; };
      // Odd about the strip, 6 cells from the layer.
      e.pression = [=](int i, int j) {
        const int a = enX ? i : j, b = enX ? j : i;
        return Bosse(a, b, m - 3, 6) - Bosse(a, b, m + 3, 6);
      };
      for (std::string& c : e.codes) c = "1";
      e.codes[enX ? 2 : 0] = "0";
      const std::string nom = std::string("mpml_bande_") + ordre + (enX ? "x" : "y");
      const std::string sans = Lancement(nom + "_sans", e);
      e.cles = Cle("MPML Ratio", "0.2");
      const std::string ratio = Lancement(nom + "_ratio", e);
      ASSERT_FALSE(sans.empty() || ratio.empty());
      const Snp2D t = LireSnp2D(ratio + "T11_001.snp2D"), t0 = LireSnp2D(sans + "T11_001.snp2D");
      // The velocity across the strip: Vx on the x lines, Vy on the y lines.
      const Snp2D v = LireSnp2D(ratio + (enX ? "V1_001.snp2D" : "V2_001.snp2D"));
      const double pic = Pic(t), effet = Ecart(t, t0) / pic;
      const double impaire = Ecart(t, Miroir(t, enX, -1.0f)) / pic, paire = Ecart(v, Miroir(v, enX, 1.0f)) / Pic(v);
      std::printf("order %s, strip across %s: MPML Ratio changes Txx by %.3g of its peak; departure from odd Txx "
                  "%.3g, from even velocity %.3g\n",
                  ordre, enX ? "Ym" : "Xm", effet, impaire, paire);
      EXPECT_GT(effet, 1e-4);
      EXPECT_EQ(impaire, 0.0);
      EXPECT_EQ(paire, 0.0);
    }
}

// An edge layer damps along itself at 0.03 of its damping across when a free
// or rigid edge meets it (the automatic ratio), and at MPML Ratio in a
// material beyond the anisotropy condition: two profiles along the layer,
// formed alike and read by the rows of cells and of lines at their own half
// cells.  With MPML Ratio 0.03 the two are the same numbers, so a map of the
// anisotropic material beside a free edge runs to the same bytes with the key
// (every node of the layer takes MPML Ratio) and without it (every node takes
// the automatic ratio): a profile read half a cell off on one side (the
// cells' for the lines, or the other way round) parts them.  The Ym layer
// alone, its low end on the free edge; orders 2 and 4.
TEST(MpmlRuns, AutomaticRatioAndMpmlRatioOfTheSameValueGiveTheSameBytes) {
  for (const char* ordre : {"2", "4"}) {
    SCOPED_TRACE(std::string("order ") + ordre);
    Essai e;
    e.nx = e.ny = 24;
    e.ordre = ordre;
    e.materiau = [](int, int) { return 1; };
    e.pression = [](int i, int j) { return Bosse(i, j, 6, 6); };
    e.codes[0] = "2";
    e.codes[1] = e.codes[3] = "1";
    const std::string nom = std::string("mpml_auto_") + ordre;
    const std::string automatique = Lancement(nom, e);
    e.cles = Cle("MPML Ratio", "0.03");
    const std::string ratio = Lancement(nom + "_ratio", e);
    ASSERT_FALSE(automatique.empty() || ratio.empty());
    for (const char* f : {"T11_001.snp2D", "V1_001.snp2D", "V2_001.snp2D"})
      EXPECT_EQ(LireFichier(automatique + f), LireFichier(ratio + f)) << f;
  }
}

// A rigid edge (code 3) turns on the layer's damping along itself at either
// end of the layer: the run with the rigid edge at x = 0 (the low end of the
// y edges' layers) and a pulse near it is the mirror image of the run with
// the rigid edge at x = X and the pulse mirrored (Txx even, Vx odd), to the
// bit.  A low end that no longer turns the damping on leaves the first run
// without it, 6 to 9 % of the peak away from the mirror image (water, W = 8,
// 3 us).
TEST(MpmlRuns, RigidEdgeDampsTheLayerAlongItselfAtEitherEnd) {
  for (const char* ordre : {"2", "4"}) {
    SCOPED_TRACE(std::string("order ") + ordre);
    const int n = 24;
    Essai e;
    e.nx = e.ny = n;
    e.ordre = ordre;
    e.codes[0] = "3";
    e.codes[1] = "1";
    e.pression = [](int i, int j) { return Bosse(i, j, 5, 6); };
    const std::string nom = std::string("mpml_rigide_") + ordre;
    const std::string bas = Lancement(nom + "_xm", e);
    e.codes[0] = "1";
    e.codes[1] = "3";
    e.pression = [=](int i, int j) { return Bosse(n - 1 - i, j, 5, 6); };
    const std::string haut = Lancement(nom + "_xp", e);
    ASSERT_FALSE(bas.empty() || haut.empty());
    const Snp2D t = LireSnp2D(bas + "T11_001.snp2D"), v = LireSnp2D(bas + "V1_001.snp2D");
    const double ecartT = Ecart(t, Miroir(LireSnp2D(haut + "T11_001.snp2D"), true, 1.0f)) / Pic(t);
    const double ecartV = Ecart(v, Miroir(LireSnp2D(haut + "V1_001.snp2D"), true, -1.0f)) / Pic(v);
    std::printf("order %s, rigid edge at x = 0 against its mirror image at x = X: Txx %.3g, Vx %.3g of the peak\n",
                ordre, ecartT, ecartV);
    EXPECT_EQ(ecartT, 0.0);
    EXPECT_EQ(ecartV, 0.0);
  }
}

}  // namespace
