// The convolutional layer (PML Type 1) seen from whole runs: a pressure pulse
// given as initial condition, receivers before an edge, snapshots of the
// fields, compared with an echo-free reference, a mirror edge, the split
// layer, other thread counts and a long run of a solid; and a stretched layer
// (CPML Kappa 3), whose corners must keep a run symmetric in x and y and
// whose edges' end columns must keep a plane wave plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "test_fils_outils.h"

using namespace harness;

namespace {

struct Cas {
  int nx = 0, ny = 0, sx = 0, sy = 0, rx = 0; // grid, pulse centre, receiver column (row sy)
  std::string codeXp = "0", codeAutres = "0";
  std::string w = "20";
  std::string longueur = "8.5"; // us
  std::string cles;             // further key lines
  bool solide = false;          // aluminium instead of water
  std::string prefixe;          // before the command (OMP_NUM_THREADS=...)
};

Cas GrilleEssai(int nx, int ny, int sx, int sy, int rx) {
  Cas c;
  c.nx = nx;
  c.ny = ny;
  c.sx = sx;
  c.sy = sy;
  c.rx = rx;
  return c;
}

// Writes and runs the case (pulse of sigma 3 cells in Txx and Tyy, a T22
// receiver, Txx and Vx snapshots at the last step); returns the run directory, empty on
// failure.
std::string Lancement(const std::string& nom, const Cas& c) {
  const std::string rep = NouveauRepertoire(nom);
  EcrireCarte(rep + "Geometry.map2D", c.nx, c.ny,
              std::vector<uint8_t>(static_cast<size_t>(c.nx) * c.ny, c.solide ? 1 : 0));
  std::vector<float> p(static_cast<size_t>(c.nx) * c.ny);
  for (int i = 0; i < c.nx; i++)
    for (int j = 0; j < c.ny; j++)
      p[static_cast<size_t>(i) * c.ny + j] =
          static_cast<float>(std::exp(-((i - c.sx) * (i - c.sx) + (j - c.sy) * (j - c.sy)) / 18.0));
  EcrireEtatInitial(rep + "Txx0.snp2D", c.nx, c.ny, p);
  EcrireEtatInitial(rep + "T220.snp2D", c.nx, c.ny, p);
  std::string materiaux;
  if (c.solide)
    materiaux = "Starts Materials List\n0 1.0 2.25 2.25 2.25 0\n1 2.7 107.2 107.2 55.4 25.9\nEnds Materials List\n";
  EcrireTexte(rep + "Parameters.ini2D",
              Cle("Vmax    ", c.solide ? "6.4" : "1.5") + Cle("Grid Step", "0.1") +
                  Cle("Simulation Length", c.longueur) + Cle("Xm Boundary", c.codeAutres) +
                  Cle("Xp Boundary", c.codeXp) + Cle("Ym Boundary", c.codeAutres) + Cle("Yp Boundary", c.codeAutres) +
                  Cle("PML Thickness", c.w) + c.cles + materiaux + Cle("Snapshots Record Period", c.longueur) +
                  Cle("Record T11 Snapshots", "1") + Cle("Record V1 Snapshots", "1") +
                  Cle("Nb of T22 Receivers Array", "1") + "probe\nX\n" + std::to_string(c.rx) + " " +
                  std::to_string(c.sy) + "\n1 1 1\n");
  const Resultat r = Lancer({rep}, "", c.prefixe);
  EXPECT_EQ(r.statut, 0) << r.sortie;
  return r.statut == 0 ? rep : std::string();
}

std::vector<double> Trace(const std::string& rep) {
  const Rcv2D t = LireRcv2D(rep + "probe_T22.rcv2D");
  return std::vector<double>(t.data.begin(), t.data.begin() + t.nbEchantillons);
}

// Largest |reference - trace| against the reference's peak, in dB.
double Echo(const std::vector<double>& t, const std::vector<double>& ref) {
  double m = 0, incident = 0;
  for (size_t n = 0; n < t.size() && n < ref.size(); n++) {
    m = std::max(m, std::fabs(t[n] - ref[n]));
    incident = std::max(incident, std::fabs(ref[n]));
  }
  return 20 * std::log10(m / incident);
}

const std::string Convolutive = Cle("PML Type", "1");

// The pulse starts 50 cells before the Xp edge, the receiver sits 20 cells
// before it (as in the split layer's run test); a grid 60 cells larger on
// every side gives the echo-free reference.  A 10-cell convolutional layer
// keeps the echo more than 60 dB down, like the split layer; a mirror edge in
// its place sends back almost all of it.
TEST(CpmlRuns, EchoFarBelowAMirrorEdge) {
  Cas ref = GrilleEssai(200, 160, 90, 80, 120);
  ref.cles = Convolutive;
  const std::string dRef = Lancement("cpml_ref", ref);
  ASSERT_FALSE(dRef.empty());
  const std::vector<double> r = Trace(dRef);
  Cas c = GrilleEssai(80, 40, 30, 20, 60);
  c.w = "10";
  c.cles = Convolutive;
  const std::string dC = Lancement("cpml_w10", c);
  Cas split = c;
  split.cles = "";
  const std::string dS = Lancement("cpml_split_w10", split);
  Cas miroir = c;
  miroir.codeXp = "1";
  const std::string dM = Lancement("cpml_miroir", miroir);
  ASSERT_FALSE(dC.empty() || dS.empty() || dM.empty());
  const double echo = Echo(Trace(dC), r), echoSplit = Echo(Trace(dS), r), echoMiroir = Echo(Trace(dM), r);
  std::printf("C-PML W = 10: echo %.1f dB; split W = 10: %.1f dB; mirror edge: %.1f dB\n", echo, echoSplit,
              echoMiroir);
  EXPECT_LT(echo, -60.0);
  EXPECT_LT(echoSplit, -60.0);
  EXPECT_GT(echoMiroir, -10.0);
}

// Long after the pulse has left, what is left in the grid is the layer's
// residue: the largest |Txx| falls more than 80 dB below the pulse.
TEST(CpmlRuns, LateFieldDecays) {
  Cas c = GrilleEssai(60, 60, 30, 30, 40);
  c.w = "10";
  c.longueur = "60";
  c.cles = Convolutive;
  const std::string d = Lancement("cpml_tard", c);
  ASSERT_FALSE(d.empty());
  const Snp2D s = LireSnp2D(d + "T11_001.snp2D");
  double m = 0;
  for (float v : s.valeurs) m = std::max(m, static_cast<double>(std::fabs(v)));
  std::printf("C-PML, largest |Txx| after 60 us: %.3g (pulse 1)\n", m);
  EXPECT_LT(m, 1e-4);
}

// Every output file the same bytes on 1, 2 and 3 threads, edges and corners
// of every kind around the layers (a layer beside a free and a rigid edge),
// and the per-step amplitude factors of Absorption Type 2 on.
TEST(CpmlRuns, ThreadCountsGiveTheSameBytes) {
  const std::vector<std::string> fichiers = {"probe_T22.rcv2D", "T11_001.snp2D", "V1_001.snp2D"};
  for (const std::string autres : {"0", "2", "3"}) {
    MemesOctetsSurLesFils(
        fichiers,
        [&](int t) {
          Cas c = GrilleEssai(90, 70, 45, 30, 70);
          c.codeAutres = autres;
          c.w = "12";
          c.longueur = "4";
          // Water losing 0.5 dB per us.
          c.cles = Convolutive + Cle("Absorption Type", "2") +
                   "Starts Materials List\n0 1.0 2.25 2.25 2.25 0 0 0 0 0 1.0 0.5\nEnds Materials List\n";
          c.prefixe = "OMP_NUM_THREADS=" + std::to_string(t);
          return Lancement("cpml_fils_" + autres + "_" + std::to_string(t), c);
        },
        "codes " + autres);
  }
}

// "PML Type 0" is the layer of a file without the key: the same bytes.
TEST(CpmlRuns, TypeZeroIsTheSplitLayerByteForByte) {
  Cas c = GrilleEssai(60, 50, 30, 25, 45);
  c.w = "8";
  c.longueur = "3";
  const std::string sans = Lancement("cpml_sans_cle", c);
  c.cles = Cle("PML Type", "0");
  const std::string zero = Lancement("cpml_type0", c);
  ASSERT_FALSE(sans.empty() || zero.empty());
  for (const char* f : {"probe_T22.rcv2D", "T11_001.snp2D", "V1_001.snp2D"})
    EXPECT_EQ(LireFichier(sans + f), LireFichier(zero + f)) << f;
}

// A solid (aluminium) filling the grid up to the layers on every edge, a
// pressure pulse, 20,000 steps: the field stays bounded (a layer that grows
// unstable in a solid shows within a few thousand steps).  The pulse, a
// stress without its strain, leaves a static stress in the solid that no
// layer carries away; the waves on top of it do leave.
TEST(CpmlRuns, LongRunOfASolidStaysBounded) {
  Cas c = GrilleEssai(40, 40, 20, 20, 30);
  c.w = "10";
  c.solide = true;
  // 20,000 steps of DeltaT = 0.99 * 0.1 / (sqrt 2 * 6.4).
  c.longueur = "218.8";
  c.cles = Convolutive;
  const std::string d = Lancement("cpml_solide", c);
  ASSERT_FALSE(d.empty());
  const std::vector<double> t = Trace(d);
  ASSERT_GE(t.size(), 20000u);
  double debut = 0, fin = 0;
  for (size_t n = 0; n < t.size(); n++) (n < 1000 ? debut : fin) = std::max(n < 1000 ? debut : fin, std::fabs(t[n]));
  double finale = 0;
  for (size_t n = t.size() - 2000; n < t.size(); n++) finale = std::max(finale, std::fabs(t[n]));
  std::printf("C-PML, solid, 20,000 steps: receiver peak %.3g in the first 1000 steps, %.3g after, %.3g in the "
              "last 2000\n", debut, fin, finale);
  EXPECT_TRUE(std::isfinite(fin));
  EXPECT_LT(fin, debut);
  EXPECT_LE(finale, fin);
}

// Largest |a(i, j) - b(j, i)| of two snapshots (b transposed).
double EcartTransposee(const Snp2D& a, const Snp2D& b) {
  double ecart = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) ecart = std::max(ecart, static_cast<double>(std::fabs(a.at(i, j) - b.at(j, i))));
  return ecart;
}

const std::string Etire = Convolutive + Cle("CPML Kappa", "3");

// A stretched layer (CPML Kappa 3) on every edge of a square of aluminium,
// and a pressure pulse on its diagonal near a corner: the run is symmetric
// under the exchange of x and y (Vx with Vy, Txx with Tyy), to the rounding of
// the two directions' sums.  The corners stretch the x derivative with the
// kappa of their rows and the y derivative with that of their columns, half
// a cell apart for each component: a corner that takes another row's or
// column's kappa, or none, for one of them breaks the symmetry by far more
// (with kappa 1 everywhere, as in the other runs, no such fault shows).
TEST(CpmlRuns, StretchedLayerCornersKeepTheRunSymmetric) {
  Cas c = GrilleEssai(50, 50, 15, 15, 25);
  c.w = "10";
  c.solide = true;
  c.longueur = "6";
  c.cles = Etire + Cle("Record T22 Snapshots", "1") + Cle("Record V2 Snapshots", "1") + Cle("Record T12 Snapshots", "1");
  const std::string d = Lancement("cpml_kappa_symetrie", c);
  ASSERT_FALSE(d.empty());
  const double v = EcartTransposee(LireSnp2D(d + "V1_001.snp2D"), LireSnp2D(d + "V2_001.snp2D"));
  const double t = EcartTransposee(LireSnp2D(d + "T11_001.snp2D"), LireSnp2D(d + "T22_001.snp2D"));
  const double s = EcartTransposee(LireSnp2D(d + "T12_001.snp2D"), LireSnp2D(d + "T12_001.snp2D"));
  std::printf("C-PML kappa 3, x and y exchanged after 6 us: V %.3g, normal stresses %.3g, shear %.3g (pulse 1)\n", v,
              t, s);
  EXPECT_LT(v, 1e-7);
  EXPECT_LT(t, 1e-6);
  EXPECT_LT(s, 1e-6);
}

// A plane S wave along y between two x edges of code 4 (the edge nodes see the
// normal stress and the tangential velocity mirrored, negated: Txx = 0 and
// Vy = 0 on them), through stretched layers (CPML Kappa 3) on the y edges.
// In a solid with C12 = 0 the wave (Vx, Txy) keeps Vy, Txx and Tyy at 0 and
// nothing depends on x: every column must keep the same values, in the layers
// too.  The layers' end columns of Vx and Txy, beside the mirror edges, are
// updated apart from the rows' other nodes: one that misses its kappa bends
// the wave at the ends of the layer, and the echo carries it back.
TEST(CpmlRuns, StretchedLayerKeepsAPlaneWavePlaneToItsEndColumns) {
  const int n = 60;
  const std::string rep = NouveauRepertoire("cpml_kappa_plane");
  EcrireCarte(rep + "Geometry.map2D", n, n);
  auto Impulsion = [](double y) { return static_cast<float>(std::exp(-(y - 30.0) * (y - 30.0) / 18.0)); };
  // Vx, (n + 1) x n, at the half-cell heights j + 1/2.
  std::vector<float> vx(static_cast<size_t>(n + 1) * n);
  for (int i = 0; i <= n; i++)
    for (int j = 0; j < n; j++) vx[static_cast<size_t>(i) * n + j] = Impulsion(j + 0.5);
  EcrireEtatInitial(rep + "Vx0.snp2D", n + 1, n, vx);
  std::string cles = Cle("Vmax    ", "2") + Cle("Grid Step", "0.1") + Cle("Simulation Length", "9") +
                     Cle("Xm Boundary", "4") + Cle("Xp Boundary", "4") + Cle("Ym Boundary", "0") +
                     Cle("Yp Boundary", "0") + Cle("PML Thickness", "10") + Etire +
                     Cle("Snapshots Record Period", "2.9") + "Starts Materials List\n0 1 4 4 0 1\nEnds Materials List\n";
  for (const char* q : {"V1", "V2", "T11", "T22", "T12"}) cles += Cle(std::string("Record ") + q + " Snapshots", "1");
  EcrireTexte(rep + "Parameters.ini2D", cles);
  const Resultat r = Lancer({rep}, "", "WAVE2D_NO_WARNINGS=1");
  ASSERT_EQ(r.statut, 0) << r.sortie;
  for (const char* q : {"V1", "V2", "T11", "T22", "T12"})
    for (const char* k : {"_001", "_002", "_003"}) {
      const Snp2D s = LireSnp2D(rep + q + k + ".snp2D");
      double ecart = 0, pic = 0;
      for (int i = 0; i < s.nx; i++)
        for (int j = 0; j < s.ny; j++) {
          ecart = std::max(ecart, static_cast<double>(std::fabs(s.at(i, j) - s.at(0, j))));
          pic = std::max(pic, static_cast<double>(std::fabs(s.at(i, j))));
        }
      std::printf("C-PML kappa 3, plane wave, %s%s: largest change along x %.3g, peak %.3g\n", q, k, ecart, pic);
      EXPECT_LT(ecart, 1e-6) << q << k;
    }
}

}  // namespace
// An aluminium strip between two free edges (Xm, Xp), layers across its
// ends: the guided waves include backward Lamb waves (the S1 branch below its
// zero-group-velocity point), which a layer damped across itself alone
// amplifies; a layer damped only that way blew up at step 27,007 on this
// 40 x 40 map.  Damped along itself beside the free edges, it holds: the
// receiver's late peak stays below its peak after the pulse.
TEST(CpmlRuns, StripBetweenFreeEdgesStaysBounded) {
  Cas c = GrilleEssai(40, 40, 13, 25, 30);
  c.w = "10";
  c.solide = true;
  // 30,000 steps of DeltaT = 0.99 * 0.1 / (sqrt 2 * 6.4).
  c.longueur = "328.2";
  c.cles = Convolutive + Cle("Xm Boundary", "2") + Cle("Xp Boundary", "2");
  const std::string d = Lancement("cpml_bande_libre", c);
  ASSERT_FALSE(d.empty());
  const std::vector<double> t = Trace(d);
  ASSERT_GE(t.size(), 30000u);
  double debut = 0, finale = 0;
  for (size_t n = 0; n < 2000; n++) debut = std::max(debut, std::fabs(t[n]));
  for (size_t n = t.size() - 5000; n < t.size(); n++) finale = std::max(finale, std::fabs(t[n]));
  std::printf("C-PML, strip between free edges: receiver peak %.3g in the first 2000 steps, %.3g in the last 5000\n",
              debut, finale);
  EXPECT_TRUE(std::isfinite(finale));
  EXPECT_LT(finale, debut);
}

// "MPML Ratio 0" is the layer of a file without the key: the same bytes.  So
// is a ratio in an isotropic medium: the layer damps along itself only where
// the material breaks the anisotropy condition.
TEST(CpmlRuns, MpmlRatioZeroIsTheDefaultByteForByte) {
  Cas c = GrilleEssai(60, 50, 30, 25, 45);
  c.w = "8";
  c.longueur = "3";
  c.cles = Convolutive;
  const std::string sans = Lancement("mpml_sans_cle", c);
  c.cles = Convolutive + Cle("MPML Ratio", "0");
  const std::string zero = Lancement("mpml_zero", c);
  c.cles = Convolutive + Cle("MPML Ratio", "0.2");
  const std::string multi = Lancement("mpml_02", c);
  ASSERT_FALSE(sans.empty() || zero.empty() || multi.empty());
  for (const char* f : {"probe_T22.rcv2D", "T11_001.snp2D", "V1_001.snp2D"}) {
    EXPECT_EQ(LireFichier(sans + f), LireFichier(zero + f)) << f;
    EXPECT_EQ(LireFichier(sans + f), LireFichier(multi + f)) << f;
  }
}

// A 60 x 60 map of material 0 (or 1 with solide), Txx, Tyy and Vy set at one
// cell, run with the given key lines; standard output and standard error apart.
ResultatSepare LancementCellule(const std::string& nom, const std::string& cles, bool solide,
                                const std::string& longueur, const std::string& vmax) {
  const std::string rep = NouveauRepertoire(nom);
  const int n = 60;
  EcrireCarte(rep + "Geometry.map2D", n, n, std::vector<uint8_t>(static_cast<size_t>(n) * n, solide ? 1 : 0));
  std::vector<float> p(static_cast<size_t>(n) * n), v(static_cast<size_t>(n) * (n + 1));
  p[static_cast<size_t>(23) * n + 35] = 1.0f;
  v[static_cast<size_t>(23) * (n + 1) + 35] = 1.0f;
  EcrireEtatInitial(rep + "Txx0.snp2D", n, n, p);
  EcrireEtatInitial(rep + "T220.snp2D", n, n, p);
  EcrireEtatInitial(rep + "Vy0.snp2D", n, n + 1, v);
  const std::string materiaux =
      solide ? "Starts Materials List\n0 1.0 2.25 2.25 2.25 0\n1 2.7 107.2 107.2 55.4 25.9\nEnds Materials List\n" : "";
  EcrireTexte(rep + "Parameters.ini2D", Cle("Vmax    ", vmax) + Cle("Grid Step", "0.1") +
                                            Cle("Simulation Length", longueur) + Cle("PML Thickness", "10") + cles +
                                            materiaux);
  return LancerSepare(WAVE2D_EXE, {rep}, "WAVE2D_NO_WARNINGS=1");
}

const std::string Anisotrope = "Starts Materials List\n0 1.0 4 20 7.5 2\nEnds Materials List\n";

// The strongly anisotropic solid (C11 = 4, C22 = 20, C12 = 7.5, C33 = 2 GPa,
// far beyond the layers' stability condition) blows up before step 1,000
// against plain layers; with the advised multi-axial ratio, edges and
// corners, it runs on (measured bounded over 100,000 steps).
TEST(CpmlRuns, AnisotropicSolidHoldsWithTheMultiAxialRatio) {
  const ResultatSepare plain = LancementCellule("aniso_plain", Convolutive + Anisotrope, false, "47", "4.5");
  EXPECT_EQ(plain.statut, 1) << plain.sortie;
  const ResultatSepare multi =
      LancementCellule("aniso_mpml", Convolutive + Cle("MPML Ratio", "0.2") + Anisotrope, false, "47", "4.5");
  EXPECT_EQ(multi.statut, 0) << multi.sortie << multi.erreurs;
}

// A run that blows up names its likely cause on standard error, one line,
// while standard output keeps its error line: a viscosity beyond the
// explicit step's limit (water, X11 = 0.1 GPa us, blows up within 200
// steps), a free edge beside a split layer (step 11,391 on this map), an anisotropic solid beside a
// layer.
TEST(CpmlRuns, UnstableRunNamesItsLikelyCause) {
  struct Ligne {
    const char* nom;
    std::string cles;
    bool solide;
    std::string longueur;
    const char* cause;
  };
  const std::string libres =
      Cle("Xm Boundary", "2") + Cle("Xp Boundary", "2") + Cle("Ym Boundary", "0") + Cle("Yp Boundary", "0") +
      Cle("Vmax in PML", "6.4");
  const std::vector<Ligne> cas = {
      {"cause_visqueuse",
       Cle("Xm Boundary", "1") + Cle("Xp Boundary", "1") + Cle("Ym Boundary", "1") + Cle("Yp Boundary", "1") +
           Cle("Absorption Type", "1") + "Starts Materials List\n0 1.0 2.25 2.25 2.25 0 0.1 0 0 0 1 0\nEnds Materials List\n",
       false, "10", "Likely cause: the viscous attenuation of material 0"},
      {"cause_bord_libre", libres, true, "140", "Likely cause: a free or rigid edge (code 2 or 3) beside a split-field layer"},
      {"cause_anisotrope",
       Anisotrope, false, "100",
       "Likely cause: material 0 is anisotropic"},
  };
  for (const Ligne& l : cas) {
    const std::string vmax = l.solide ? "6.4" : l.cles.find("4 20") != std::string::npos ? "4.5" : "1.5";
    const ResultatSepare r = LancementCellule(l.nom, l.cles, l.solide, l.longueur, vmax);
    EXPECT_EQ(r.statut, 1) << l.nom << r.sortie;
    EXPECT_NE(r.sortie.find("Error: unstable simulation at step"), std::string::npos) << l.nom;
    EXPECT_EQ(r.sortie.find("Likely cause"), std::string::npos) << l.nom;
    EXPECT_NE(r.erreurs.find(l.cause), std::string::npos) << l.nom << ": " << r.erreurs;
  }
}


// Layers thicker than the map: every layer's second parts point at one block
// of zeros, which must cover a corner's rows of W+1 as well as an edge's.  A
// 16 x 12 map with W = 40 on every edge runs, reads no memory beyond the
// block (the sanitizer build checks it), and gives the same receiver bytes
// on one and two threads.
TEST(CpmlRuns, LayersThickerThanTheMapRun) {
  Cas c = GrilleEssai(16, 12, 8, 6, 10);
  c.w = "40";
  c.longueur = "2";
  c.cles = Convolutive;
  const std::string un = Lancement("cpml_epais_1", c);
  ASSERT_FALSE(un.empty());
  c.prefixe = "OMP_NUM_THREADS=2 ";
  const std::string deux = Lancement("cpml_epais_2", c);
  ASSERT_FALSE(deux.empty());
  EXPECT_EQ(Trace(un), Trace(deux));
}
