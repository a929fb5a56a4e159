// The wider stencils ("Spatial Order" 4, 6, 8) seen from whole runs: the
// orders the reader refuses, the time step of the chosen stencil and its
// stability limit, mirror edges against the doubled domain, the layers' echo,
// the fields against thread counts, and a pulse's arrival against the second
// order on a fine grid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness.h"
#include "test_fils_outils.h"

using namespace harness;

namespace {

// A run directory: water (or aluminium) on nx x ny cells of 0.1 mm, the
// edges' codes (Xm, Xp, Ym, Yp), the initial Txx and Tyy, a T22 receiver line
// along x on row ry, and Txx and Vx snapshots at the end.
struct Cas {
  int nx = 60, ny = 60, ry = 30;
  std::string codes = "0000";
  std::string w = "10";
  std::string longueur = "3";
  std::string ordre = "4";
  std::string cfl = "0.5";
  std::string h = "0.1";
  std::string vmax = "1.5";
  std::string cles;
  std::string prefixe;
  std::vector<float> initial;  // nx * ny, y fastest; empty: a pulse at the centre
};

std::string Lancement(const std::string& nom, const Cas& c, Resultat* resultat = nullptr) {
  const std::string rep = NouveauRepertoire(nom);
  EcrireCarte(rep + "Geometry.map2D", c.nx, c.ny);
  std::vector<float> p = c.initial;
  if (p.empty()) {
    p.resize(static_cast<size_t>(c.nx) * c.ny);
    for (int i = 0; i < c.nx; i++)
      for (int j = 0; j < c.ny; j++) {
        const double x = i - c.nx / 2, y = j - c.ny / 2;
        p[static_cast<size_t>(i) * c.ny + j] = static_cast<float>(std::exp(-(x * x + y * y) / 18.0));
      }
  }
  EcrireEtatInitial(rep + "Txx0.snp2D", c.nx, c.ny, p);
  EcrireEtatInitial(rep + "T220.snp2D", c.nx, c.ny, p);
  std::string cles = Cle("Vmax    ", c.vmax) + Cle("Grid Step", c.h) + Cle("CFL Coefficient", c.cfl) +
                     Cle("Simulation Length", c.longueur) + Cle("Xm Boundary", c.codes.substr(0, 1)) +
                     Cle("Xp Boundary", c.codes.substr(1, 1)) + Cle("Ym Boundary", c.codes.substr(2, 1)) +
                     Cle("Yp Boundary", c.codes.substr(3, 1)) + Cle("PML Thickness", c.w) +
                     Cle("Snapshots Record Period", c.longueur) + Cle("Record T11 Snapshots", "1") +
                     Cle("Record V1 Snapshots", "1") + Cle("Nb of T22 Receivers Array", "1") + "line\n2\n0 " +
                     std::to_string(c.ry) + "\n" + std::to_string(c.nx) + " 1 1\n" + c.cles;
  if (!c.ordre.empty()) cles += Cle("Spatial Order", c.ordre);
  EcrireTexte(rep + "Parameters.ini2D", cles);
  const Resultat r = Lancer({rep}, "", c.prefixe);
  if (resultat != nullptr) {
    *resultat = r;
    return rep;
  }
  EXPECT_EQ(r.statut, 0) << r.sortie;
  return r.statut == 0 ? rep : std::string();
}

const std::string Convolutive = Cle("PML Type", "1");

}  // namespace

TEST(SpatialOrder, OrdersWithoutAStencilAreRefusedBeforeTheFirstStep) {
  for (const std::string ordre : {"3", "0", "10", "-4"}) {
    Cas c;
    c.ordre = ordre;
    Resultat r;
    const std::string rep = Lancement("ordre_refuse_" + ordre, c, &r);
    EXPECT_EQ(r.statut, 1) << ordre;
    EXPECT_NE(r.sortie.find("Error: Spatial Order " + ordre + " is not available: 2, 4, 6 or 8"), std::string::npos)
        << r.sortie;
    EXPECT_FALSE(Existe(rep + "line_T22.rcv2D"));
  }
}

// The strongly anisotropic solid (C11 = 4, C22 = 20, C12 = 7.5, C33 = 2 GPa,
// far beyond the layers' stability condition) blows up against plain
// convolutional layers at order 4 as at order 2; with the advised
// multi-axial ratio of the wider stencils (0.3; 0.2 grew after 25,000
// steps), in the edge layers and the corners, it runs on.
TEST(SpatialOrder, AnisotropicSolidHoldsWithTheMultiAxialRatio) {
  for (const bool ratio : {false, true}) {
    Cas c;
    c.vmax = "4.5";
    c.longueur = "47";  // 7,000 steps
    c.cles = Convolutive + (ratio ? Cle("MPML Ratio", "0.3") : "") +
             "Starts Materials List\n0 1.0 4 20 7.5 2\nEnds Materials List\n";
    Resultat r;
    Lancement(ratio ? "aniso_ratio" : "aniso_simple", c, &r);
    EXPECT_EQ(r.statut, ratio ? 0 : 1) << r.sortie;
  }
}

// CFL Coefficient is a fraction of the chosen stencil's limit: the step of
// order 4 is that of order 2 divided by 9/8 + 1/24, and order 2 written out
// is the default byte for byte.
TEST(SpatialOrder, TimeStepIsTheFractionOfTheStencilsLimit) {
  Cas c;
  c.longueur = "1";
  c.cfl = "0.9";
  c.ordre = "";
  const std::string defaut = Lancement("pas_defaut", c);
  c.ordre = "2";
  const std::string deux = Lancement("pas_ordre2", c);
  c.ordre = "4";
  const std::string quatre = Lancement("pas_ordre4", c);
  ASSERT_FALSE(defaut.empty() || deux.empty() || quatre.empty());
  for (const std::string f : {"line_T22.rcv2D", "T11_001.snp2D", "V1_001.snp2D"})
    EXPECT_EQ(LireFichier(defaut + f), LireFichier(deux + f)) << f;
  const double p2 = LireRcv2D(defaut + "line_T22.rcv2D").periode, p4 = LireRcv2D(quatre + "line_T22.rcv2D").periode;
  EXPECT_NEAR(p2 / p4, 9.0 / 8 + 1.0 / 24, 1e-12);
}

// The stability refusal counts the stencil: CFL 1.02 is beyond the limit at
// every order, and the Vmax it asks for is the same (the step already
// carries the stencil's sum); 0.99 runs.
TEST(SpatialOrder, StepsBeyondTheWiderStencilsLimitAreRefused) {
  for (const std::string ordre : {"4", "8"}) {
    Cas c;
    c.ordre = ordre;
    c.longueur = "0.5";
    c.cfl = "1.02";
    Resultat r;
    Lancement("limite_" + ordre, c, &r);
    EXPECT_EQ(r.statut, 1) << r.sortie;
    EXPECT_NE(r.sortie.find("Error: the time step is beyond the stability limit of material 0: Vmax must be at least "
                            "1.53"),
              std::string::npos)
        << r.sortie;
    c.cfl = "0.99";
    EXPECT_FALSE(Lancement("limite_ok_" + ordre, c).empty());
  }
}

// A symmetry edge (code 1) and an antisymmetry edge (code 4) give the
// doubled domain's fields exactly: the doubled domain starts from the pulse
// and its mirror image (negated for code 4), and both layer types close the
// other sides.
TEST(SpatialOrder, MirrorEdgesGiveTheDoubledDomain) {
  const int nx = 30, ny = 60;
  for (const std::string couche : {"0", "1"}) {
    for (const std::string code : {"1", "4"}) {
      for (const std::string ordre : {"4", "8"}) {
        const double signe = code == "1" ? 1.0 : -1.0;
        // The pulse 6 cells from the edge line x = 0 and its image.
        auto champ = [&](double x, double y) {
          const double a = (x - 6.5) * (x - 6.5), b = (x + 6.5) * (x + 6.5), c = (y - 27) * (y - 27);
          return std::exp(-(a + c) / 8.0) + signe * std::exp(-(b + c) / 8.0);
        };
        Cas demi;
        demi.nx = nx;
        demi.ny = ny;
        demi.codes = code + "000";
        demi.ordre = ordre;
        demi.cles = Cle("PML Type", couche);
        demi.longueur = "4";
        Cas double_ = demi;
        double_.nx = 2 * nx;
        double_.codes = "0000";
        demi.initial.resize(static_cast<size_t>(nx) * ny);
        double_.initial.resize(static_cast<size_t>(2 * nx) * ny);
        for (int i = 0; i < 2 * nx; i++)
          for (int j = 0; j < ny; j++) {
            const float v = static_cast<float>(i >= nx ? champ(i - nx + 0.5, j) : signe * champ(nx - i - 0.5, j));
            double_.initial[static_cast<size_t>(i) * ny + j] = v;
            if (i >= nx) demi.initial[static_cast<size_t>(i - nx) * ny + j] = v;
          }
        const std::string nom = "miroir_" + couche + "_" + code + "_" + ordre;
        const std::string a = Lancement(nom, demi), b = Lancement(nom + "_double", double_);
        ASSERT_FALSE(a.empty() || b.empty());
        const Snp2D ta = LireSnp2D(a + "T11_001.snp2D"), tb = LireSnp2D(b + "T11_001.snp2D");
        const Snp2D va = LireSnp2D(a + "V1_001.snp2D"), vb = LireSnp2D(b + "V1_001.snp2D");
        ASSERT_EQ(ta.valeurs.size() * 2, tb.valeurs.size());
        const std::vector<float> moitieT(tb.valeurs.begin() + static_cast<long>(ta.valeurs.size()), tb.valeurs.end());
        const std::vector<float> moitieV(vb.valeurs.begin() + static_cast<long>(nx) * ny, vb.valeurs.end());
        EXPECT_EQ(ta.valeurs, moitieT) << nom;
        EXPECT_EQ(va.valeurs, moitieV) << nom;
        float pic = 0;
        for (float v : ta.valeurs) pic = std::max(pic, std::fabs(v));
        EXPECT_GT(pic, 1e-3f) << nom;  // something is left to compare
      }
    }
  }
}

// The pulse starts 40 cells before the Xp edge and is read 20 cells before
// it; a grid 60 cells longer gives the echo-free reference.  Ten cells of
// either layer keep the echo more than 60 dB down at order 4, at an edge
// beside a layer or a free surface.
TEST(SpatialOrder, LayerEchoAtNormalIncidence) {
  for (const std::string couche : {"0", "1"}) {
    for (const std::string autres : {"0", "1"}) {
      auto cas = [&](int nx) {
        Cas c;
        c.nx = nx;
        c.ny = 80;
        c.ry = 40;
        c.codes = autres + "0" + autres + autres;
        c.longueur = "5";
        c.cles = Cle("PML Type", couche);
        c.initial.resize(static_cast<size_t>(nx) * c.ny);
        for (int i = 0; i < nx; i++)
          for (int j = 0; j < c.ny; j++) {
            const double x = i - 20, y = j - 40;
            c.initial[static_cast<size_t>(i) * c.ny + j] = static_cast<float>(std::exp(-(x * x + y * y) / 18.0));
          }
        return c;
      };
      const std::string nom = "echo_" + couche + "_" + autres;
      const std::string a = Lancement(nom, cas(60)), b = Lancement(nom + "_reference", cas(120));
      ASSERT_FALSE(a.empty() || b.empty());
      const Rcv2D ta = LireRcv2D(a + "line_T22.rcv2D"), tb = LireRcv2D(b + "line_T22.rcv2D");
      double ecart = 0, pic = 0;
      for (int n = 0; n < ta.nbEchantillons; n++) {
        ecart = std::max(ecart, std::fabs(ta.at(40, n) - tb.at(40, n)));
        pic = std::max(pic, std::fabs(tb.at(40, n)));
      }
      EXPECT_LT(20 * std::log10(ecart / pic), -60.0) << nom << ": " << 20 * std::log10(ecart / pic);
    }
  }
}

// An aluminium strip between free edges with convolutional layers at its
// ends: at order 4 too the layers must damp along themselves beside the free
// edges (the guided backward waves grow in a layer damped across itself
// alone: this map blew up within 10,000 steps without).
TEST(SpatialOrder, StripBetweenFreeEdgesStaysBounded) {
  Cas c;
  c.nx = 40;
  c.ny = 40;
  c.ry = 25;
  c.codes = "2200";
  c.vmax = "6.4";
  // 20,000 steps of DeltaT = 0.5 * 0.1 / (sqrt 2 * 6.4 * 7/6).
  c.longueur = "94.7";
  c.cles = Convolutive + "Starts Materials List\n0 2.7 107.2 107.2 55.4 25.9\nEnds Materials List\n";
  const std::string d = Lancement("bande_libre_ordre4", c);
  ASSERT_FALSE(d.empty());
  const Rcv2D t = LireRcv2D(d + "line_T22.rcv2D");
  ASSERT_GE(t.nbEchantillons, 20000);
  double debut = 0, finale = 0;
  for (int n = 0; n < 2000; n++) debut = std::max(debut, std::fabs(t.at(30, n)));
  for (int n = t.nbEchantillons - 5000; n < t.nbEchantillons; n++) finale = std::max(finale, std::fabs(t.at(30, n)));
  EXPECT_TRUE(std::isfinite(finale));
  EXPECT_LT(finale, debut) << "peak " << debut << " in the first 2000 steps, " << finale << " in the last 5000";
}

// A box of four free edges, without layers to take energy away: the
// adjusted differences next to free edges must leave the leapfrog bounded at
// every order (adjusting the shear-stress nodes, or seven samples at order 6,
// grew without bound within 5,000 steps).
TEST(SpatialOrder, BoxOfFreeEdgesStaysBounded) {
  for (const std::string ordre : {"4", "6", "8"}) {
    Cas c;
    c.nx = 30;
    c.ny = 30;
    c.ry = 15;
    c.codes = "2222";
    c.ordre = ordre;
    c.vmax = "6.4";
    c.longueur = "36";  // 7,600 to 8,400 steps
    c.cles = "Starts Materials List\n0 2.7 107.2 107.2 55.4 25.9\nEnds Materials List\n";
    const std::string d = Lancement("boite_libre_" + ordre, c);
    ASSERT_FALSE(d.empty()) << ordre;
    const Snp2D t = LireSnp2D(d + "T11_001.snp2D");
    float pic = 0;
    for (float v : t.valeurs) pic = std::max(pic, std::fabs(v));
    EXPECT_LT(pic, 2.0f) << "order " << ordre;  // the initial pulse peaks at 1
  }
}

// The same box near the stability limit (CFL 0.9), where a slow growth
// shows sooner: the growth of a mode is a rate per unit of time, so per step
// it scales with the CFL.  With five samples per adjusted difference at
// order 8 this 20 x 20 box grew from step 15,000 on (20 times its first
// peak by step 24,000; at the advised CFL 0.3 a 30 x 30 box grew 27 dB over
// 100,000 steps, and 3.4e21 by 497,000 steps); four samples hold it.
TEST(SpatialOrder, BoxOfFreeEdgesHoldsNearTheStabilityLimit) {
  for (const std::string ordre : {"4", "6", "8"}) {
    const double s = ordre == "4" ? 9.0 / 8 + 1.0 / 24
                     : ordre == "6" ? 75.0 / 64 + 25.0 / 384 + 3.0 / 640
                                    : 1225.0 / 1024 + 245.0 / 3072 + 49.0 / 5120 + 5.0 / 7168;
    const int pas = 24000;
    Cas c;
    c.nx = 20;
    c.ny = 20;
    c.ry = 7;
    c.codes = "2222";
    c.ordre = ordre;
    c.cfl = "0.9";
    c.vmax = "6.4";
    c.longueur = std::to_string(pas * 0.9 * 0.1 / (1.4142135623730951 * 6.4 * s));
    c.cles = "Starts Materials List\n0 2.7 107.2 107.2 55.4 25.9\nEnds Materials List\n";
    const std::string d = Lancement("boite_libre_cfl09_" + ordre, c);
    ASSERT_FALSE(d.empty()) << ordre;
    const Rcv2D t = LireRcv2D(d + "line_T22.rcv2D");
    ASSERT_GE(t.nbEchantillons, pas - 1);
    double debut = 0, fin = 0;
    for (int n = 0; n < 4000; n++) debut = std::max(debut, std::fabs(t.at(7, n)));
    for (int n = t.nbEchantillons - 4000; n < t.nbEchantillons; n++) fin = std::max(fin, std::fabs(t.at(7, n)));
    EXPECT_GT(debut, 0.1) << "order " << ordre;
    EXPECT_LT(fin, 1.5 * debut) << "order " << ordre << ": peak " << debut << " in the first 4000 steps, " << fin
                                << " in the last 4000";
  }
}

TEST(SpatialOrder, ThreadCountsGiveTheSameBytes) {
  const std::vector<std::string> fichiers = {"line_T22.rcv2D", "T11_001.snp2D", "V1_001.snp2D"};
  for (const std::string couche : {"0", "1"}) {
    for (const std::string codes : {"0000", "2103", "0404"}) {
      MemesOctetsSurLesFils(
          fichiers,
          [&](int t) {
            Cas c;
            c.nx = 90;
            c.ny = 70;
            c.codes = codes;
            // Water losing 0.5 dB per us.
            c.cles = Cle("PML Type", couche) + Cle("Absorption Type", "2") +
                     "Starts Materials List\n0 1.0 2.25 2.25 2.25 0 0 0 0 0 1.0 0.5\nEnds Materials List\n";
            c.prefixe = "OMP_NUM_THREADS=" + std::to_string(t);
            return Lancement("ordre_fils_" + couche + codes + std::to_string(t), c);
          },
          "PML Type " + couche + ", codes " + codes);
    }
  }
}

// The run's other features at order 4 on the frame's nodes: an emitter on
// the cell in a corner between a free edge and a layer, viscous attenuation,
// displacements and a maximum map: the same bytes on 1 to 3 threads, and
// finite.
TEST(SpatialOrder, EmitterInTheFrameViscosityDisplacementAndMaximaOnEveryThreadCount) {
  const std::vector<std::string> fichiers = {"line_T22.rcv2D", "T11_001.snp2D", "U1_001.snp2D", "MaxV.snp2D"};
  const std::string d = MemesOctetsSurLesFils(fichiers, [](int t) {
    Cas c;
    c.nx = 70;
    c.ny = 60;
    c.codes = "2000";
    c.initial.assign(static_cast<size_t>(c.nx) * c.ny, 0.0f);
    // Water losing energy to a small viscosity.
    c.cles = Cle("Absorption Type", "1") + Cle("PML Type", "1") +
             "Starts Materials List\n0 1.0 2.25 2.25 2.25 0 0.0005 0.0005 0.0005 0 1 0\nEnds Materials List\n" +
             Cle("Record U1 Snapshots", "1") + Cle("Record V_max Snapshots", "1") +
             Cle("Nb of Txx Emitting Array", "1") + "3 2.0 0.5 0.5\n1\n0 0\n1 1 1 0 0\n0 0\n";
    c.prefixe = "OMP_NUM_THREADS=" + std::to_string(t);
    return Lancement("ordre_traits_" + std::to_string(t), c);
  });
  ASSERT_FALSE(d.empty());
  const Snp2D m = LireSnp2D(d + "MaxV.snp2D");
  float pic = 0;
  for (float v : m.valeurs) {
    ASSERT_TRUE(std::isfinite(v));
    pic = std::max(pic, v);
  }
  EXPECT_GT(pic, 0.0f);  // the emitter drove the field
}

// A pulse crossing 30 cells at one time step: order 4 on 0.1 mm cells
// follows order 2 on cells four times finer far more closely than order 2 on
// the same cells does (the time step small enough for the space error to
// dominate).
TEST(SpatialOrder, FourthOrderFollowsTheFineGridCloserThanSecondOrder) {
  auto cas = [](int r, const std::string& ordre, const std::string& cfl) {
    Cas c;
    c.nx = 80 * r;
    c.ny = 80 * r;
    c.ry = 40 * r;
    c.ordre = ordre;
    c.cfl = cfl;
    c.h = r == 1 ? "0.1" : "0.025";
    c.longueur = "2.3";
    c.initial.resize(static_cast<size_t>(c.nx) * c.ny);
    // sigma 2 cells of 0.1 mm: content down to about 5 such cells per wavelength.
    for (int i = 0; i < c.nx; i++)
      for (int j = 0; j < c.ny; j++) {
        const double x = (i + 0.5) / r - 40, y = (j + 0.5) / r - 40;
        c.initial[static_cast<size_t>(i) * c.ny + j] = static_cast<float>(std::exp(-(x * x + y * y) / 8.0));
      }
    return c;
  };
  // The same time step in the three runs.
  const std::string fin = Lancement("fin", cas(4, "2", "0.96"));
  const std::string o2 = Lancement("grossier2", cas(1, "2", "0.24"));
  const std::string o4 = Lancement("grossier4", cas(1, "4", "0.28"));
  ASSERT_FALSE(fin.empty() || o2.empty() || o4.empty());
  const Snp2D f = LireSnp2D(fin + "T11_001.snp2D");
  auto erreur = [&](const std::string& rep) {
    const Snp2D g = LireSnp2D(rep + "T11_001.snp2D");
    double e = 0, n = 0;
    // The centre of coarse cell (i, j) is the corner of fine cells 4i+1 and 4i+2.
    for (int i = 0; i < 80; i++)
      for (int j = 0; j < 80; j++) {
        double m = 0;
        for (int a = 1; a <= 2; a++)
          for (int b = 1; b <= 2; b++) m += f.valeurs[static_cast<size_t>(4 * i + a) * 320 + 4 * j + b] / 4.0;
        const double d = g.valeurs[static_cast<size_t>(i) * 80 + j] - m;
        e += d * d;
        n += m * m;
      }
    return std::sqrt(e / n);
  };
  const double e2 = erreur(o2), e4 = erreur(o4);
  EXPECT_LT(e4, 0.3 * e2) << "order 2: " << e2 << ", order 4: " << e4;
}
