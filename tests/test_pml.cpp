// Absorbing layers: profile, storage, buffers and refills, and the edge and
// corner half steps checked against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "test_pml_outils.h"

using namespace pmltest;

namespace {

using Pml = Fixture;

// ---------------------------------------------------------------------------
// Profile

TEST_F(Pml, ProfilParDefautAuBordEtAMiEpaisseur) {
  GrilleEssai g;
  g.w = 40;
  Preparer(g);
  const double dmax = 80 * 0.0863 * 1.5 / 4; // CoeffPML*0.0863*VmaxPML/(H*W) at n = 2W
  EXPECT_DOUBLE_EQ(profils.AttenuationPML[80], dmax);
  EXPECT_DOUBLE_EQ(profils.AttenuationPML[40], dmax / 4);
  EXPECT_EQ(profils.AttenuationPML[0], 0.0);
  for (int n = 0; n <= 80; n++) EXPECT_NEAR(profils.AttenuationPML[n], dmax * (n / 80.0) * (n / 80.0), 1e-14) << n;
}

TEST_F(Pml, ProfilPourUneSeuleCouche) {
  GrilleEssai g;
  g.w = 1;
  g.coeffPML = 40;
  g.vmaxPML = 3.0;
  g.h = 0.5;
  Preparer(g);
  const double d0 = 40 * 0.0863 * 3.0 / 0.5;
  EXPECT_EQ(profils.AttenuationPML[0], 0.0);
  EXPECT_DOUBLE_EQ(profils.AttenuationPML[1], d0 / 4);
  EXPECT_DOUBLE_EQ(profils.AttenuationPML[2], d0);
}

TEST_F(Pml, ProfilSansEpaisseurTientUneValeurNulle) {
  GrilleEssai g;
  g.w = 0;
  g.xm = g.xp = g.ym = g.yp = 1;
  Preparer(g);
  ASSERT_NE(profils.AttenuationPML, nullptr);
  EXPECT_EQ(profils.AttenuationPML[0], 0.0);
  EXPECT_EQ(Vx_Xp_X, nullptr);
}

// The convolutional layer's profile along itself (the multi-axial layer) is
// its profile across, damping times the ratio, at the same half cells: with
// MPML Ratio 1 and no stretch (kappa 1) the two hold the same numbers at
// every profile index n, even and odd, the along-profile's damping 0 at the
// layer's inner row (n = 0) as the across-profile's.  An along-profile
// written or read half a cell off (n + 1 for n) differs at every index.
TEST_F(Pml, ProfilLeLongAuRatioUnEstLeProfilEnTravers) {
  const Parametres avant = parametres;
  parametres.TypePML = 1;
  parametres.RatioMPML = 1.0;
  parametres.KappaCPML = 1.0;
  parametres.AlphaCPML = 2.0;
  GrilleEssai g;
  g.w = 6;
  Preparer(g);
  ASSERT_NE(profils.ProfilMPML, nullptr);
  for (int n = 0; n <= 2 * g.w; n++) {
    SCOPED_TRACE(n);
    const bool impair = n % 2 == 1;
    EXPECT_EQ(ProfilMPMLColonne(MPMLRatio, impair ? BJImpair : BJPair)[n / 2],
              ProfilCPMLColonne(impair ? BImpair : BPair)[n / 2]);
    EXPECT_EQ(ProfilMPMLColonne(MPMLRatio, impair ? AJImpair : AJPair)[n / 2],
              ProfilCPMLColonne(impair ? AImpair : APair)[n / 2]);
  }
  EXPECT_EQ(ProfilMPMLColonne(MPMLRatio, AJPair)[0], 0.0);
  EXPECT_LT(ProfilMPMLColonne(MPMLRatio, AJImpair)[0], 0.0);
  parametres = avant;
}

// ---------------------------------------------------------------------------
// Storage

struct Presence {
  int xm, xp, ym, yp;
  bool xpE, xmE, ypE, ymE;               // edge layers
  bool xpyp, xpym, xmyp, xmym;           // corner layers
};

std::vector<float*> Bord(const std::string& nom) {
  if (nom == "Xp") return {Vx_Xp_X, Vx_Xp_Y, Vy_Xp_X, Vy_Xp_Y, Txx_Xp_X, Txx_Xp_Y, Tyy_Xp_X, Tyy_Xp_Y, Txy_Xp_X, Txy_Xp_Y};
  if (nom == "Xm") return {Vx_Xm_X, Vx_Xm_Y, Vy_Xm_X, Vy_Xm_Y, Txx_Xm_X, Txx_Xm_Y, Tyy_Xm_X, Tyy_Xm_Y, Txy_Xm_X, Txy_Xm_Y};
  if (nom == "Yp") return {Vy_Yp_X, Vy_Yp_Y, Vx_Yp_X, Vx_Yp_Y, Tyy_Yp_X, Tyy_Yp_Y, Txx_Yp_X, Txx_Yp_Y, Txy_Yp_X, Txy_Yp_Y};
  return {Vy_Ym_X, Vy_Ym_Y, Vx_Ym_X, Vx_Ym_Y, Tyy_Ym_X, Tyy_Ym_Y, Txx_Ym_X, Txx_Ym_Y, Txy_Ym_X, Txy_Ym_Y};
}

std::vector<float*> CoinTableaux(const std::string& nom) {
  if (nom == "XpYp") return {Vx_XpYp_X, Vx_XpYp_Y, Vy_XpYp_X, Vy_XpYp_Y, Txx_XpYp_X, Txx_XpYp_Y, Tyy_XpYp_X, Tyy_XpYp_Y, Txy_XpYp_X, Txy_XpYp_Y};
  if (nom == "XpYm") return {Vx_XpYm_X, Vx_XpYm_Y, Vy_XpYm_X, Vy_XpYm_Y, Txx_XpYm_X, Txx_XpYm_Y, Tyy_XpYm_X, Tyy_XpYm_Y, Txy_XpYm_X, Txy_XpYm_Y};
  if (nom == "XmYp") return {Vx_XmYp_X, Vx_XmYp_Y, Vy_XmYp_X, Vy_XmYp_Y, Txx_XmYp_X, Txx_XmYp_Y, Tyy_XmYp_X, Tyy_XmYp_Y, Txy_XmYp_X, Txy_XmYp_Y};
  return {Vx_XmYm_X, Vx_XmYm_Y, Vy_XmYm_X, Vy_XmYm_Y, Txx_XmYm_X, Txx_XmYm_Y, Tyy_XmYm_X, Tyy_XmYm_Y, Txy_XmYm_X, Txy_XmYm_Y};
}

void AttendrePresence(const std::vector<float*>& tableaux, bool present, const std::string& nom) {
  for (size_t a = 0; a < tableaux.size(); a++)
    EXPECT_EQ(tableaux[a] != nullptr, present) << nom << " array " << a;
}

TEST_F(Pml, CouchesCreeesSelonLesCodes) {
  const Presence cas[] = {
      {0, 0, 0, 0, true, true, true, true, true, true, true, true},
      {1, 0, 1, 1, true, false, false, false, false, false, false, false},
      {1, 0, 1, 0, true, false, true, false, true, false, false, false},
      {2, 0, 0, 5, true, false, false, true, false, true, false, false},
      {0, 3, 0, -1, false, true, false, true, false, false, false, true},
      {1, 1, 1, 1, false, false, false, false, false, false, false, false},
  };
  for (const Presence& c : cas) {
    GrilleEssai g;
    g.xm = c.xm;
    g.xp = c.xp;
    g.ym = c.ym;
    g.yp = c.yp;
    Preparer(g);
    SCOPED_TRACE(testing::Message() << "codes Xm " << c.xm << " Xp " << c.xp << " Ym " << c.ym << " Yp " << c.yp);
    AttendrePresence(Bord("Xp"), c.xpE, "Xp");
    AttendrePresence(Bord("Xm"), c.xmE, "Xm");
    AttendrePresence(Bord("Yp"), c.ypE, "Yp");
    AttendrePresence(Bord("Ym"), c.ymE, "Ym");
    AttendrePresence(CoinTableaux("XpYp"), c.xpyp, "XpYp");
    AttendrePresence(CoinTableaux("XpYm"), c.xpym, "XpYm");
    AttendrePresence(CoinTableaux("XmYp"), c.xmyp, "XmYp");
    AttendrePresence(CoinTableaux("XmYm"), c.xmym, "XmYm");
    LiberationMemoire();
    for (const char* n : {"Xp", "Xm", "Yp", "Ym"}) AttendrePresence(Bord(n), false, n);
    for (const char* n : {"XpYp", "XpYm", "XmYp", "XmYm"}) AttendrePresence(CoinTableaux(n), false, n);
    EXPECT_EQ(profils.AttenuationPML, nullptr);
  }
}

TEST_F(Pml, RemiseAZeroSurToutesLesLongueursEtAlias) {
  GrilleEssai g;
  g.x = 7;
  g.y = 3;
  g.w = 5;
  Preparer(g);
  for (int k = 0; k <= 7; k++) {
    Carte_Tampon[k] = 9;
    BufferBord01[k] = 1.5f;
  }
  for (int r = 0; r <= 5; r++) BufferBord02[r] = BufferBord03[r] = 2.5f;
  ReMiseAZeroTampons();
  for (int k = 0; k <= 7; k++) {
    EXPECT_EQ(Carte_Tampon[k], 0) << k;
    EXPECT_EQ(BufferBord01[k], 0.0f) << k;
  }
  for (int r = 0; r <= 5; r++) {
    EXPECT_EQ(BufferBord02[r], 0.0f);
    EXPECT_EQ(BufferBord03[r], 0.0f);
  }
  EXPECT_EQ(Vi_BufferBordBlocI, BufferBord01);
  EXPECT_EQ(Tij_BufferBordBlocI, BufferBord01);
  for (float* p : {Vi_BufferBordCoinJp, Tjj_BufferBordCoinJp, Vj_BufferCoinBordI, Tij_BufferCoinBordI})
    EXPECT_EQ(p, BufferBord02);
  for (float* p : {Vi_BufferBordCoinJm, Tjj_BufferBordCoinJm, Vi_BufferCoinBordJ, Tij_BufferCoinBordJ})
    EXPECT_EQ(p, BufferBord03);
}

// ---------------------------------------------------------------------------
// Refills

// Distinct values everywhere: grid element e of a field holds base + e, the
// layer parts hold base + e (_X) and 0.5 * (base + e) (_Y), so a sum of the
// parts is 1.5 * (base + e) and a wrong element or a missing part shows.
void Remplir(float* p, long long nb, float base) {
  for (long long e = 0; e < nb; e++) p[e] = base + static_cast<float>(e);
}
void RemplirParties(float* px, float* py, long long nb, float base) {
  if (px == nullptr) return;
  for (long long e = 0; e < nb; e++) {
    px[e] = base + static_cast<float>(e);
    py[e] = 0.5f * (base + static_cast<float>(e));
  }
}
float SommeParties(float base, long long e) {
  return (base + static_cast<float>(e)) + 0.5f * (base + static_cast<float>(e));
}

void RemplirTout() {
  const long long x = grille.X, y = grille.Y, w = parametres.W;
  for (long long e = 0; e < x * y; e++) grille.Carte[e] = static_cast<unsigned char>(1 + e);
  Remplir(grille.Vx, (x + 1) * y, 1000);
  Remplir(grille.Vy, x * (y + 1), 2000);
  Remplir(grille.Txy, (x + 1) * (y + 1), 3000);
  RemplirParties(Vy_Xp_X, Vy_Xp_Y, (w + 1) * (y + 1), 100);
  RemplirParties(Vy_Xm_X, Vy_Xm_Y, (w + 1) * (y + 1), 200);
  RemplirParties(Txy_Xp_X, Txy_Xp_Y, w * (y + 1), 300);
  RemplirParties(Txy_Xm_X, Txy_Xm_Y, w * (y + 1), 400);
  RemplirParties(Vx_Yp_X, Vx_Yp_Y, (w + 1) * (x + 1), 500);
  RemplirParties(Vx_Ym_X, Vx_Ym_Y, (w + 1) * (x + 1), 600);
  RemplirParties(Txy_Yp_X, Txy_Yp_Y, w * (x + 1), 700);
  RemplirParties(Txy_Ym_X, Txy_Ym_Y, w * (x + 1), 800);
  const char* coins[] = {"XpYp", "XpYm", "XmYp", "XmYm"};
  for (int c = 0; c < 4; c++) {
    auto t = CoinTableaux(coins[c]);
    const float b = 10000.0f * (c + 1);
    RemplirParties(t[0], t[1], w * (w + 1), b + 100);       // Vx
    RemplirParties(t[2], t[3], (w + 1) * w, b + 200);       // Vy
    RemplirParties(t[4], t[5], (w + 1) * (w + 1), b + 300); // Txx
    RemplirParties(t[6], t[7], (w + 1) * (w + 1), b + 400); // Tyy
  }
}

struct AttenteBord {
  const char* nom;
  int n;                                 // cells along the edge
  long long carte0, carteK;              // Carte index of column k: carte0 + k * carteK
  long long grilleTxy0, grilleTxyK;      // Txy index of column k
  long long grilleV0, grilleVK;          // normal velocity index of column k
  float baseCoinPlus, baseCoinMoins;     // corner blocks at J+ and J-
  bool colonne;                          // corner values read down column 0 (X edges) or along row 0
};

TEST_F(Pml, RemplissagesDesBordsSuiventLesTables) {
  GrilleEssai g;
  g.x = 5;
  g.y = 3;
  g.w = 2;
  Preparer(g);
  const int x = 5, y = 3, w = 2;
  RemplirTout();
  // Corner block bases: XpYp 10000, XpYm 20000, XmYp 30000, XmYm 40000.
  const AttenteBord cas[] = {
      {"Xp", y, (x - 1) * y, 1, x * (y + 1), 1, x * y, 1, 10000, 20000, true},
      {"Xm", y, 0, 1, 0, 1, 0, 1, 30000, 40000, true},
      {"Yp", x, y - 1, y, y, y + 1, y, y + 1, 10000, 30000, false},
      {"Ym", x, 0, y, 0, y + 1, 0, y + 1, 20000, 40000, false},
  };
  for (const AttenteBord& c : cas) {
    SCOPED_TRACE(c.nom);
    ReMiseAZeroTampons();
    MiseAJourContraintesTamponBordPML(c.nom);
    for (int k = 0; k < c.n; k++) EXPECT_EQ(Carte_Tampon[k], grille.Carte[c.carte0 + k * c.carteK]) << k;
    for (int k = c.n; k <= std::max(x, y); k++) EXPECT_EQ(Carte_Tampon[k], 0) << "beyond N-1, k = " << k;
    for (int k = 0; k <= c.n; k++) EXPECT_EQ(Tij_BufferBordBlocI[k], grille.Txy[c.grilleTxy0 + k * c.grilleTxyK]) << k;
    // Tyy of the X-edge corners down column 0, Txx of the Y-edge corners along row 0.
    for (int r = 0; r <= w; r++) {
      const long long e = c.colonne ? r * (w + 1) : r;
      const float decal = c.colonne ? 400 : 300;
      EXPECT_EQ(Tjj_BufferBordCoinJp[r], SommeParties(c.baseCoinPlus + decal, e)) << r;
      EXPECT_EQ(Tjj_BufferBordCoinJm[r], SommeParties(c.baseCoinMoins + decal, e)) << r;
    }

    ReMiseAZeroTampons();
    TableCii = TableCjj = TableCij = TableCijij = nullptr;
    MiseAJourVitessesTamponBordPML(c.nom);
    const float* v = c.colonne ? grille.Vx : grille.Vy;
    for (int k = 0; k < c.n; k++) EXPECT_EQ(Carte_Tampon[k], grille.Carte[c.carte0 + k * c.carteK]) << k;
    for (int k = 0; k < c.n; k++) EXPECT_EQ(Vi_BufferBordBlocI[k], v[c.grilleV0 + k * c.grilleVK]) << k;
    EXPECT_EQ(Vi_BufferBordBlocI[c.n], 0.0f);
    for (int r = 0; r < w; r++) {
      const long long e = c.colonne ? r * (w + 1) : r;
      const float decal = c.colonne ? 100 : 200;
      EXPECT_EQ(Vi_BufferBordCoinJp[r], SommeParties(c.baseCoinPlus + decal, e)) << r;
      EXPECT_EQ(Vi_BufferBordCoinJm[r], SommeParties(c.baseCoinMoins + decal, e)) << r;
    }
    EXPECT_EQ(Vi_BufferBordCoinJp[w], 0.0f);
    EXPECT_EQ(TableCii, c.colonne ? milieu.TableC11 : milieu.TableC22);
    EXPECT_EQ(TableCjj, c.colonne ? milieu.TableC22 : milieu.TableC11);
    EXPECT_EQ(TableCij, milieu.TableC12);
    EXPECT_EQ(TableCijij, milieu.TableC33);
  }
}

TEST_F(Pml, TamponsDeCoinRestentNulsSansVoisinAbsorbant) {
  GrilleEssai g;
  g.x = 4;
  g.y = 6;
  g.w = 3;
  g.yp = 1; // no XpYp corner; XpYm exists
  g.xm = 2;
  Preparer(g);
  RemplirTout();
  ReMiseAZeroTampons();
  MiseAJourContraintesTamponBordPML("Xp");
  for (int r = 0; r <= 3; r++) {
    EXPECT_EQ(Tjj_BufferBordCoinJp[r], 0.0f) << r;
    EXPECT_EQ(Tjj_BufferBordCoinJm[r], SommeParties(20000 + 400, r * 4)) << r;
  }
  ReMiseAZeroTampons();
  MiseAJourVitessesTamponBordPML("Ym");
  for (int r = 0; r <= 3; r++) {
    EXPECT_EQ(Vi_BufferBordCoinJm[r], 0.0f) << r; // Xm has code 2
    if (r < 3) {
      EXPECT_EQ(Vi_BufferBordCoinJp[r], SommeParties(20000 + 200, r)) << r;
    }
  }
  // A name that matches nothing copies nothing.
  ReMiseAZeroTampons();
  for (const char* nom : {"X", "Xpp", "xp", "Zp", "XpY", ""}) {
    MiseAJourContraintesTamponBordPML(nom);
    MiseAJourVitessesTamponBordPML(nom);
    MiseAJourContraintesTamponCoinPML(nom);
    MiseAJourVitessesTamponCoinPML(nom);
  }
  for (int k = 0; k <= 6; k++) {
    EXPECT_EQ(Carte_Tampon[k], 0);
    EXPECT_EQ(BufferBord01[k], 0.0f);
  }
  for (int r = 0; r <= 3; r++) EXPECT_EQ(BufferBord02[r] + BufferBord03[r], 0.0f);
}

TEST_F(Pml, RemplissagesDesCoinsSuiventLesTables) {
  GrilleEssai g;
  g.x = 5;
  g.y = 3;
  g.w = 2;
  Preparer(g);
  const int x = 5, y = 3, w = 2;
  RemplirTout();
  struct Cas {
    const char* nom;
    long long carte;
    float baseTxyX, baseVyX; // X edge: Txy and Vy bases
    int colX;                // column of the X edge (0 or Y)
    float baseTxyY, baseVxY; // Y edge
    int colY;                // column of the Y edge (0 or X)
  };
  const Cas cas[] = {
      {"XpYp", x * y - 1, 300, 100, y, 700, 500, x},
      {"XpYm", (x - 1) * y, 300, 100, 0, 800, 600, x},
      {"XmYp", y - 1, 400, 200, y, 700, 500, 0},
      {"XmYm", 0, 400, 200, 0, 800, 600, 0},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ReMiseAZeroTampons();
    MiseAJourContraintesTamponCoinPML(c.nom);
    EXPECT_EQ(Carte_Tampon[0], grille.Carte[c.carte]);
    for (int k = 1; k <= 5; k++) EXPECT_EQ(Carte_Tampon[k], 0);
    // The Y edges' Txy parts are stored _Y (part I) and _X; their sum is the same.
    for (int a = 0; a < w; a++) EXPECT_EQ(Tij_BufferCoinBordI[a], SommeParties(c.baseTxyX, a * (y + 1) + c.colX)) << a;
    for (int b = 0; b < w; b++) EXPECT_EQ(Tij_BufferCoinBordJ[b], SommeParties(c.baseTxyY, b * (x + 1) + c.colY)) << b;
    EXPECT_EQ(Tij_BufferCoinBordI[w], 0.0f);
    EXPECT_EQ(Tij_BufferCoinBordJ[w], 0.0f);

    // Stiffness aliases of a corner are the grid's, even after a Y edge.
    ReMiseAZeroTampons();
    MiseAJourVitessesTamponBordPML("Yp");
    ReMiseAZeroTampons();
    MiseAJourVitessesTamponCoinPML(c.nom);
    EXPECT_EQ(TableCii, milieu.TableC11);
    EXPECT_EQ(TableCjj, milieu.TableC22);
    EXPECT_EQ(Carte_Tampon[0], grille.Carte[c.carte]);
    for (int a = 0; a <= w; a++) EXPECT_EQ(Vj_BufferCoinBordI[a], SommeParties(c.baseVyX, a * (y + 1) + c.colX)) << a;
    for (int b = 0; b <= w; b++) EXPECT_EQ(Vi_BufferCoinBordJ[b], SommeParties(c.baseVxY, b * (x + 1) + c.colY)) << b;
  }
}

// ---------------------------------------------------------------------------
// Edge half steps, on arrays of exactly the layer's shapes

struct CoucheBord {
  int w, n;
  std::vector<float> vi[2], vj[2], tii[2], tjj[2], tij[2];
  CoucheBord(int w_, int n_) : w(w_), n(n_) {
    for (int p = 0; p < 2; p++) {
      vi[p].assign(static_cast<size_t>(w) * n, 0.0f);
      vj[p].assign(static_cast<size_t>(w + 1) * (n + 1), 0.0f);
      tii[p].assign(static_cast<size_t>(w + 1) * n, 0.0f);
      tjj[p].assign(static_cast<size_t>(w + 1) * n, 0.0f);
      tij[p].assign(static_cast<size_t>(w) * (n + 1), 0.0f);
    }
  }
  void Vitesses(const char* nom) {
    CalculPMLBordVitesses(vi[0].data(), vi[1].data(), vj[0].data(), vj[1].data(), tii[0].data(), tii[1].data(),
                          tjj[0].data(), tjj[1].data(), tij[0].data(), tij[1].data(), n, nom);
  }
  void Contraintes(const char* nom) {
    CalculPMLBordContraintes(vi[0].data(), vi[1].data(), vj[0].data(), vj[1].data(), tii[0].data(), tii[1].data(),
                             tjj[0].data(), tjj[1].data(), tij[0].data(), tij[1].data(), n, nom);
  }
  // Random values in every row a routine may read (never-written rows stay 0).
  void Aleatoire(std::mt19937& gen) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int p = 0; p < 2; p++) {
      for (auto& v : vi[p]) v = u(gen);
      for (size_t e = 0; e < static_cast<size_t>(w) * (n + 1); e++) vj[p][e] = u(gen);
      for (size_t e = 0; e < static_cast<size_t>(w) * n; e++) tii[p][e] = u(gen), tjj[p][e] = u(gen);
      for (auto& v : tij[p]) v = u(gen);
    }
  }
};

void RemplirTampons(std::mt19937& gen) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int k = 0; k <= std::max(grille.X, grille.Y); k++) BufferBord01[k] = u(gen);
  for (int r = 0; r <= parametres.W; r++) {
    BufferBord02[r] = u(gen);
    BufferBord03[r] = u(gen);
  }
}

// Layer materials for the hand cases: material 1 has density 3, material 2
// density 1 (2 / (3 + 1) = 1/2 as face coefficient between them).
TEST_F(Pml, BordVitessesValeursALaMain) {
  GrilleEssai g;
  g.x = 2;
  g.y = 3;
  g.w = 2;
  g.xm = g.ym = g.yp = 1; // no end column is written
  g.xp = 0;
  Preparer(g);
  parametres.DeltaT = 1.0;
  parametres.DeltaTsurH = 0.5;
  profils.AttenuationPML[0] = 0.5; // rows of Vj: (1 - 0.5) and 1/(1 + 0.5)
  profils.AttenuationPML[1] = 1.0; // Vi row 0: factor before 0, reciprocal 1/2
  profils.AttenuationPML[2] = 0.0;
  profils.AttenuationPML[3] = 0.0; // Vi row 1: undamped
  milieu.TableLegerete[1] = 1.0 / 3.0;
  milieu.TableLegerete[2] = 1.0;
  ReMiseAZeroTampons();
  Carte_Tampon[0] = 2;
  Carte_Tampon[1] = 1;
  Carte_Tampon[2] = 2;
  CoucheBord c(2, 3);
  // Tii: row 0 = [1, 1, 1] (part I), row 1 = [5, 5, 5] (3 + 2).
  for (int k = 0; k < 3; k++) {
    c.tii[0][k] = 1;
    c.tii[0][3 + k] = 3;
    c.tii[1][3 + k] = 2;
  }
  // Tij row 0 = [0, 1, 3, 7], row 1 = [0, 0, 0, 0]; interface line [0, 2, 2, 0].
  const float tij0[] = {0, 1, 3, 6};
  for (int k = 0; k < 4; k++) c.tij[0][k] = tij0[k];
  c.tij[1][3] = 1;
  Tij_BufferBordBlocI[1] = 2;
  Tij_BufferBordBlocI[2] = 2;
  // Tjj row 0 = [0, 4, 4], row 1 = [2, 2, 6].
  c.tjj[0][1] = 4;
  c.tjj[1][2] = 4;
  c.tjj[0][3] = 2;
  c.tjj[0][4] = 2;
  c.tjj[0][5] = 6;
  c.vi[0][0] = 7;    // row 0, overwritten since its factor before is 0
  c.vi[0][3 + 1] = 3; // row 1, undamped
  c.vj[0][1] = 2;     // row 0, column 1
  c.Vitesses("Xp");
  // Vi row 0, column 0: L = 1, q = 0.5, D = 0.5 * (5 - 1) = 2, (0 * 7 + 2) / 2 = 1.
  EXPECT_FLOAT_EQ(c.vi[0][0], 1.0f);
  // Column 1 (density 3): q = 1/6, D = 4/6, halved.
  EXPECT_FLOAT_EQ(c.vi[0][1], 1.0f / 3.0f);
  // Vi row 1, column 1: Tii row 2 is 0, D = (1/6) * (0 - 5), added to 3.
  EXPECT_FLOAT_EQ(c.vi[0][3 + 1], 3.0f - 5.0f / 6.0f);
  // Vi part J row 0: q * (Tij[0][k+1] - Tij[0][k]) = [0.5 * 1, (1/6) * 2, 0.5 * 4].
  EXPECT_FLOAT_EQ(c.vi[1][0], 0.5f);
  EXPECT_FLOAT_EQ(c.vi[1][1], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(c.vi[1][2], 2.0f);
  // Vj row 0, column 1, between materials 2 and 1: q = 0.5 * 0.5 = 0.25.
  // Part I: D = 0.25 * (Tij[0][1] - grid 2) = -0.25; ((0.5 * 2) - 0.25) / 1.5 = 0.5.
  EXPECT_FLOAT_EQ(c.vj[0][1], 0.5f);
  // Part J: 0.25 * (Tjj[0][1] - Tjj[0][0]) = 1.
  EXPECT_FLOAT_EQ(c.vj[1][1], 1.0f);
  // Vj row 1, column 2: part I D = 0.25 * (Tij[1][2] - Tij[0][2]) = -0.75, damped by d(2) = 0;
  // part J D = 0.25 * (6 - 2) = 1.
  EXPECT_FLOAT_EQ(c.vj[0][4 + 2], -0.75f);
  EXPECT_FLOAT_EQ(c.vj[1][4 + 2], 1.0f);
  // End columns (neighbour codes 1) and row W stay zero.
  for (int r = 0; r <= 2; r++)
    for (int p = 0; p < 2; p++) {
      EXPECT_EQ(c.vj[p][r * 4 + 0], 0.0f);
      EXPECT_EQ(c.vj[p][r * 4 + 3], 0.0f);
      if (r == 2) {
        for (int k = 0; k < 4; k++) EXPECT_EQ(c.vj[p][8 + k], 0.0f);
      }
    }
}

TEST_F(Pml, BordContraintesValeursALaMain) {
  GrilleEssai g;
  g.x = 3;
  g.y = 2;
  g.w = 2;
  g.xm = g.xp = g.ym = 1;
  g.yp = 0; // the Yp layer: I = y, N = X = 3
  Preparer(g);
  parametres.DeltaT = 1.0;
  parametres.DeltaTsurH = 0.5;
  profils.AttenuationPML[0] = 0.0;
  profils.AttenuationPML[1] = 1.0; // Tij row 0: factor before 0, reciprocal 1/2
  profils.AttenuationPML[2] = 0.5;
  milieu.TableC11[1] = 8;
  milieu.TableC22[1] = 6;
  milieu.TableC12[1] = 2;
  milieu.TableC33[1] = 4;
  milieu.TableC33[2] = 12;
  milieu.TableC33[3] = 0;
  ReMiseAZeroTampons();
  MiseAJourVitessesTamponBordPML("Yp"); // stiffness aliases of a Y edge
  ReMiseAZeroTampons();
  Carte_Tampon[0] = 1;
  Carte_Tampon[1] = 2;
  Carte_Tampon[2] = 3;
  CoucheBord c(2, 3);
  // Vi (Vy) row 0 = [2, 0, 0], boundary face line [1, 0, 0]; Vj (Vx) row 0 = [0, 1, 3, 0].
  c.vi[0][0] = 2;
  Vi_BufferBordBlocI[0] = 1;
  c.vj[0][1] = 1;
  c.vj[1][2] = 3;
  c.tii[0][0] = 10; // Tyy part I, row 0: undamped (d(0) = 0)
  c.Contraintes("Yp");
  // Cell column 0, material 1, Cii = C22 = 6, Cij = 2, Cjj = C11 = 8:
  // Tii_I: 10 + 0.5 * 6 * (2 - 1) = 13; Tii_J: 0.5 * 2 * (1 - 0) = 1;
  // Tjj_I: 0.5 * 2 * 1 = 1; Tjj_J: 0.5 * 8 * 1 = 4.
  EXPECT_FLOAT_EQ(c.tii[0][0], 13.0f);
  EXPECT_FLOAT_EQ(c.tii[1][0], 1.0f);
  EXPECT_FLOAT_EQ(c.tjj[0][0], 1.0f);
  EXPECT_FLOAT_EQ(c.tjj[1][0], 4.0f);
  // Row 1 of the normal stresses: Vi[1] - Vi[0] = -2 at column 0, damped by d(2) = 0.5.
  EXPECT_FLOAT_EQ(c.tii[0][3], (0.5f * 0.0f + 0.5f * 6 * -2) / 1.5f);
  // Tij row 0, column 1, between C33 4 and 12: mu = 2 / (1/4 + 1/12) = 6.
  // Part I: D = 0.5 * 6 * (Vj[1][1] - Vj[0][1]) = -3, halved; part J: 0.5 * 6 * (Vi[0][1] - Vi[0][0]) = -6.
  EXPECT_FLOAT_EQ(c.tij[0][1], -1.5f);
  EXPECT_FLOAT_EQ(c.tij[1][1], -6.0f);
  // Column 2 sits next to a fluid cell (C33 0): no shear there.
  EXPECT_EQ(c.tij[0][2], 0.0f);
  EXPECT_EQ(c.tij[1][2], 0.0f);
  // Row W of the normal stresses is never written.
  for (int k = 0; k < 3; k++) EXPECT_EQ(c.tii[0][6 + k] + c.tii[1][6 + k] + c.tjj[0][6 + k] + c.tjj[1][6 + k], 0.0f);
}

// The sides of an axis differ only by the sign across the layer: from the
// same state, part J comes out equal and part I (started at 0) opposite.
TEST_F(Pml, CotesOpposesNeDiffierentQueParLeSigne) {
  for (const char* axe : {"X", "Y"}) {
    SCOPED_TRACE(axe);
    GrilleEssai g;
    g.x = 5;
    g.y = 4;
    g.w = 3;
    Preparer(g); // all codes 0: both end columns take the corner buffers
    std::mt19937 gen(7);
    for (int m = 0; m < 256; m++) Materiau(m, 1.0 + (m % 3), 2.0 + (m % 5) * 0.1, (m % 4) * 0.3);
    const int n = axe[0] == 'X' ? grille.Y : grille.X;
    for (int k = 0; k < n; k++) Carte_Tampon[k] = static_cast<unsigned char>(gen() % 7);
    RemplirTampons(gen);
    TableCii = milieu.TableC11;
    TableCjj = milieu.TableC22;
    TableCij = milieu.TableC12;
    TableCijij = milieu.TableC33;
    const std::string plus = std::string(axe) + "p", moins = std::string(axe) + "m";

    // Velocity half step: the damped parts being updated start at zero, so
    // (a * 0 + D) / b and (a * 0 - D) / b are exact opposites.
    CoucheBord p(3, n);
    p.Aleatoire(gen);
    std::fill(p.vi[0].begin(), p.vi[0].end(), 0.0f);
    std::fill(p.vj[0].begin(), p.vj[0].end(), 0.0f);
    CoucheBord m = p;
    p.Vitesses(plus.c_str());
    m.Vitesses(moins.c_str());
    bool ecrit = false;
    for (size_t e = 0; e < p.vi[0].size(); e++) {
      EXPECT_EQ(p.vi[1][e], m.vi[1][e]);
      EXPECT_EQ(p.vi[0][e], -m.vi[0][e]);
      ecrit = ecrit || p.vi[0][e] != 0.0f;
    }
    for (size_t e = 0; e < p.vj[0].size(); e++) {
      EXPECT_EQ(p.vj[1][e], m.vj[1][e]);
      EXPECT_EQ(p.vj[0][e], -m.vj[0][e]);
      ecrit = ecrit || p.vj[0][e] != 0.0f;
    }
    EXPECT_TRUE(ecrit);

    // Stress half step, likewise.
    CoucheBord p2(3, n);
    p2.Aleatoire(gen);
    std::fill(p2.tii[0].begin(), p2.tii[0].end(), 0.0f);
    std::fill(p2.tjj[0].begin(), p2.tjj[0].end(), 0.0f);
    std::fill(p2.tij[0].begin(), p2.tij[0].end(), 0.0f);
    CoucheBord m2 = p2;
    p2.Contraintes(plus.c_str());
    m2.Contraintes(moins.c_str());
    ecrit = false;
    for (size_t e = 0; e < p2.tii[0].size(); e++) {
      EXPECT_EQ(p2.tii[1][e], m2.tii[1][e]);
      EXPECT_EQ(p2.tii[0][e], -m2.tii[0][e]);
      EXPECT_EQ(p2.tjj[1][e], m2.tjj[1][e]);
      EXPECT_EQ(p2.tjj[0][e], -m2.tjj[0][e]);
      ecrit = ecrit || p2.tii[0][e] != 0.0f;
    }
    for (size_t e = 0; e < p2.tij[0].size(); e++) {
      EXPECT_EQ(p2.tij[1][e], m2.tij[1][e]);
      EXPECT_EQ(p2.tij[0][e], -m2.tij[0][e]);
    }
    EXPECT_TRUE(ecrit);
    LiberationMemoire();
  }
}

// End columns by the neighbouring code: the tangential velocity takes a
// ghost under 0, 2 and 4, the shear stress under 0, 3 and 4; any other code
// leaves the column untouched for good.
TEST_F(Pml, ColonnesExtremesSelonLeCodeVoisin) {
  for (int code : {0, 1, 2, 3, 4, 5, -1}) {
    SCOPED_TRACE(testing::Message() << "neighbour code " << code);
    GrilleEssai g;
    g.x = 3;
    g.y = 4;
    g.w = 3;
    g.xm = 1;
    g.xp = 0;
    g.ym = code;
    g.yp = code;
    Preparer(g);
    Materiau(0, 2.0, 2.0, 1.0); // L = 1/2, C33 = 2
    std::mt19937 gen(11);
    RemplirTampons(gen);
    TableCii = milieu.TableC11;
    TableCjj = milieu.TableC22;
    TableCij = milieu.TableC12;
    TableCijij = milieu.TableC33;
    CoucheBord c(3, 4);
    c.Aleatoire(gen);
    const CoucheBord avant = c;
    c.Vitesses("Xp");
    const CoucheBord milieu = c;
    c.Contraintes("Xp");
    const bool vitesse = code == 0 || code == 2 || code == 4;
    const bool cisaillement = code == 0 || code == 3 || code == 4;
    const double q = 0.5 * parametres.DeltaTsurH;
    const double mu = parametres.DeltaTsurH * 2.0;
    for (int r = 0; r < 3; r++) {
      for (int col : {0, 4}) {
        for (int p = 0; p < 2; p++) {
          EXPECT_EQ(c.vj[p][r * 5 + col] != avant.vj[p][r * 5 + col], vitesse) << "Vj part " << p << " row " << r << " col " << col;
          EXPECT_EQ(c.tij[p][r * 5 + col] != avant.tij[p][r * 5 + col], cisaillement) << "Tij part " << p << " row " << r << " col " << col;
        }
      }
      // Ghost normal stress beyond column N: the corner's (buffer 02) under 0,
      // -Tjj[r][N-1] under 2 and 4; beyond column 0: buffer 03, or -Tjj[r][0].
      const float tjjN = avant.tjj[0][r * 4 + 3] + avant.tjj[1][r * 4 + 3];
      const float tjj0 = avant.tjj[0][r * 4] + avant.tjj[1][r * 4];
      const float vjN = avant.vj[1][r * 5 + 4], vj0 = avant.vj[1][r * 5];
      if (code == 2 || code == 4) {
        EXPECT_EQ(c.vj[1][r * 5 + 4], static_cast<float>(vjN + q * (-2.0f * tjjN)));
        EXPECT_EQ(c.vj[1][r * 5], static_cast<float>(vj0 + q * (2.0f * tjj0)));
      }
      if (code == 0) {
        EXPECT_EQ(c.vj[1][r * 5 + 4], static_cast<float>(vjN + q * (BufferBord02[r] - tjjN)));
        EXPECT_EQ(c.vj[1][r * 5], static_cast<float>(vj0 + q * (tjj0 - BufferBord03[r])));
      }
      // Ghost normal velocity likewise, for the shear stress.
      const float viN = milieu.vi[0][r * 4 + 3] + milieu.vi[1][r * 4 + 3];
      const float vi0 = milieu.vi[0][r * 4] + milieu.vi[1][r * 4];
      const float tN = avant.tij[1][r * 5 + 4], t0 = avant.tij[1][r * 5];
      if (code == 3 || code == 4) {
        EXPECT_EQ(c.tij[1][r * 5 + 4], static_cast<float>(tN + mu * (-2.0f * viN)));
        EXPECT_EQ(c.tij[1][r * 5], static_cast<float>(t0 + mu * (2.0f * vi0)));
      }
      if (code == 0) {
        EXPECT_EQ(c.tij[1][r * 5 + 4], static_cast<float>(tN + mu * (BufferBord02[r] - viN)));
        EXPECT_EQ(c.tij[1][r * 5], static_cast<float>(t0 + mu * (vi0 - BufferBord03[r])));
      }
    }
    for (int p = 0; p < 2; p++)
      for (int k = 0; k < 5; k++) EXPECT_EQ(c.vj[p][15 + k], 0.0f) << "row W of Vj";
    LiberationMemoire();
  }
}

TEST_F(Pml, UneSeuleCoucheEtUneSeuleColonne) {
  // W = 1: velocities and shear have their single row 0; the normal velocity
  // reads row 1 of the normal stresses, which stays zero.
  GrilleEssai g;
  g.x = 3;
  g.y = 1; // N = 1 on the X edges: no interior column of Vj and Tij
  g.w = 1;
  g.ym = g.yp = 4;
  Preparer(g);
  Materiau(0, 1.0, 2.0, 1.0);
  std::mt19937 gen(3);
  RemplirTampons(gen);
  TableCii = milieu.TableC11;
  TableCjj = milieu.TableC22;
  TableCij = milieu.TableC12;
  TableCijij = milieu.TableC33;
  Carte_Tampon[0] = 0;
  CoucheBord c(1, 1);
  c.tii[0][0] = 2.0f;
  c.tij[1][0] = 1.0f;
  c.tij[1][1] = 3.0f;
  for (int pas = 0; pas < 5; pas++) {
    c.Vitesses("Xm");
    c.Contraintes("Xm");
  }
  for (int p = 0; p < 2; p++) {
    EXPECT_EQ(c.tii[p][1], 0.0f);
    EXPECT_EQ(c.tjj[p][1], 0.0f);
    EXPECT_EQ(c.vj[p][2], 0.0f);
    EXPECT_EQ(c.vj[p][3], 0.0f);
    EXPECT_NE(c.vj[p][0], 0.0f);
    EXPECT_NE(c.vj[p][1], 0.0f);
    EXPECT_NE(c.tij[p][0], 0.0f);
    EXPECT_NE(c.tij[p][1], 0.0f);
    EXPECT_TRUE(std::isfinite(c.vi[p][0]));
  }
}

TEST_F(Pml, FacteursParPasDansUnBord) {
  GrilleEssai g;
  g.x = 4;
  g.y = 3;
  g.w = 2;
  g.coeffPML = 0.0; // no damping: only the factors act
  g.typeAbsorption = 2;
  g.xm = g.xp = 1;
  Preparer(g);
  milieu.TableQModel[1] = 0.25;
  milieu.TableQModel[2] = 1.0;
  ReMiseAZeroTampons();
  Carte_Tampon[0] = 1;
  Carte_Tampon[1] = 2;
  Carte_Tampon[2] = 1;
  Carte_Tampon[3] = 1;
  TableCii = milieu.TableC11;
  TableCjj = milieu.TableC22;
  TableCij = milieu.TableC12;
  TableCijij = milieu.TableC33;
  CoucheBord c(2, 4);
  for (int p = 0; p < 2; p++) {
    std::fill(c.vi[p].begin(), c.vi[p].end(), 1.0f);
    std::fill(c.vj[p].begin(), c.vj[p].end(), 1.0f);
    std::fill(c.tii[p].begin(), c.tii[p].end(), 1.0f);
    std::fill(c.tjj[p].begin(), c.tjj[p].end(), 1.0f);
    std::fill(c.tij[p].begin(), c.tij[p].end(), 1.0f);
  }
  // Uniform fields (every part 1, rows W included): the differences inside
  // vanish, so the values below show the factors alone.
  c.Vitesses("Yp");
  // Vj row 1: column 1 between materials 1 and 2 takes sqrt(0.25 * 1) = 0.5,
  // column 2 likewise, column 3 between 1 and 1 takes 0.25.
  EXPECT_FLOAT_EQ(c.vj[1][5 + 1], 0.5f);
  EXPECT_FLOAT_EQ(c.vj[1][5 + 2], 0.5f);
  EXPECT_FLOAT_EQ(c.vj[1][5 + 3], 0.25f);
  // End columns (not written under the neighbours' code 1) take the factor of
  // their one cell: column 0 that of c_0, column N that of c_{N-1}.
  for (int p = 0; p < 2; p++) {
    EXPECT_FLOAT_EQ(c.vj[p][5 + 0], 0.25f);
    EXPECT_FLOAT_EQ(c.vj[p][5 + 4], 0.25f);
  }
  // Vi part J, row 0: Tij row 0 is uniform, so only the factor of the cell acts.
  EXPECT_FLOAT_EQ(c.vi[1][0], 0.25f);
  EXPECT_FLOAT_EQ(c.vi[1][1], 1.0f);
  Carte_Tampon[3] = 2; // the last cell now has factor 1
  c.Contraintes("Yp");
  for (int p = 0; p < 2; p++) {
    EXPECT_FLOAT_EQ(c.tij[p][5 + 0], 0.25f);
    EXPECT_FLOAT_EQ(c.tij[p][5 + 4], 1.0f);
  }
  // Tii part J row 1, column 1: Vj[1][2] - Vj[1][1] = 1 - 1 = 0 after the
  // factors, so only Q(c_1) = 1 acts.
  EXPECT_FLOAT_EQ(c.tii[1][4 + 1], 1.0f);
  // Row W of the normal stresses is scaled like the others (set to 1 here).
  EXPECT_FLOAT_EQ(c.tii[0][8 + 0], 0.25f);
  EXPECT_FLOAT_EQ(c.tii[0][8 + 1], 1.0f);
}

TEST_F(Pml, SansTypeAbsorption2AucunFacteur) {
  for (int type : {0, 1, 3}) {
    GrilleEssai g;
    g.x = 3;
    g.y = 3;
    g.w = 2;
    g.coeffPML = 0.0;
    g.typeAbsorption = type;
    Preparer(g);
    for (int m = 0; m < 256; m++) milieu.TableQModel[m] = 0.5;
    ReMiseAZeroTampons();
    TableCii = milieu.TableC11;
    TableCjj = milieu.TableC22;
    TableCij = milieu.TableC12;
    TableCijij = milieu.TableC33;
    CoucheBord c(2, 3);
    std::fill(c.tii[1].begin(), c.tii[1].begin() + 6, 1.0f);
    std::fill(c.vi[1].begin(), c.vi[1].end(), 2.0f);
    c.Vitesses("Xp");
    c.Contraintes("Xp");
    EXPECT_EQ(c.vi[1][0], 2.0f) << type;   // Tij is zero: part J unchanged
    EXPECT_EQ(c.tii[1][3], 1.0f) << type;  // Vj is zero: part J unchanged
    LiberationMemoire();
  }
}

// ---------------------------------------------------------------------------
// Corner half steps

struct CoucheCoin {
  int w;
  std::vector<float> t[10]; // Vx, Vy, Txx, Tyy, Txy, parts _X then _Y
  explicit CoucheCoin(int w_) : w(w_) {
    const size_t a = static_cast<size_t>(w), b = a + 1;
    t[0].assign(a * b, 0.0f);
    t[1].assign(a * b, 0.0f);
    t[2].assign(b * a, 0.0f);
    t[3].assign(b * a, 0.0f);
    for (int k = 4; k < 8; k++) t[k].assign(b * b, 0.0f);
    t[8].assign(a * a, 0.0f);
    t[9].assign(a * a, 0.0f);
  }
  void Vitesses(const char* nom) {
    CalculPMLCoinVitesses(t[0].data(), t[1].data(), t[2].data(), t[3].data(), t[4].data(), t[5].data(), t[6].data(),
                          t[7].data(), t[8].data(), t[9].data(), nom);
  }
  void Contraintes(const char* nom) {
    CalculPMLCoinContraintes(t[0].data(), t[1].data(), t[2].data(), t[3].data(), t[4].data(), t[5].data(),
                             t[6].data(), t[7].data(), t[8].data(), t[9].data(), nom);
  }
  void Aleatoire(std::mt19937& gen) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const size_t w1 = static_cast<size_t>(w) + 1;
    for (size_t a = 0; a < static_cast<size_t>(w); a++)
      for (size_t b = 0; b < static_cast<size_t>(w); b++) {
        for (int k : {0, 1}) t[k][a * w1 + b] = u(gen);
        for (int k : {2, 3}) t[k][a * w + b] = u(gen);
        for (int k : {4, 5, 6, 7}) t[k][a * w1 + b] = u(gen);
        for (int k : {8, 9}) t[k][a * w + b] = u(gen);
      }
  }
};

TEST_F(Pml, CoinUneCouche) {
  GrilleEssai g;
  g.w = 1;
  Preparer(g);
  Materiau(0, 2.0, 2.0, 1.0);
  std::mt19937 gen(5);
  RemplirTampons(gen);
  Carte_Tampon[0] = 0;
  TableCii = milieu.TableC11;
  TableCjj = milieu.TableC22;
  TableCij = milieu.TableC12;
  TableCijij = milieu.TableC33;
  CoucheCoin c(1);
  c.Aleatoire(gen);
  const CoucheCoin avant = c;
  c.Vitesses("XmYp");
  c.Contraintes("XmYp");
  // Written: Vx [0][0], Vy [0][0], Txy [0][0], Txx and Tyy [0][0].
  for (int k = 0; k < 10; k++) EXPECT_NE(c.t[k][0], avant.t[k][0]) << k;
  // Never written: Vx column 1, Vy row 1, Txx and Tyy row 1 and column 1.
  for (int k : {0, 1}) EXPECT_EQ(c.t[k][1], 0.0f);
  for (int k : {2, 3}) EXPECT_EQ(c.t[k][1], 0.0f);
  for (int k : {4, 5, 6, 7})
    for (int e : {1, 2, 3}) EXPECT_EQ(c.t[k][e], 0.0f);
}

TEST_F(Pml, CoinValeurALaMain) {
  GrilleEssai g;
  g.w = 2;
  Preparer(g);
  parametres.DeltaT = 1.0;
  parametres.DeltaTsurH = 0.5;
  profils.AttenuationPML[0] = 0.0;
  profils.AttenuationPML[1] = 1.0; // (0 * P + D) / 2
  profils.AttenuationPML[2] = 0.5; // (0.5 * P + D) / 1.5
  profils.AttenuationPML[3] = 0.0;
  ReMiseAZeroTampons();
  Carte_Tampon[0] = 3;
  milieu.TableLegerete[3] = 0.5; // q = 0.25
  CoucheCoin c(2);
  // Vx [0][1]: part x from Txx[1][1] - Txx[0][1], n = 1; part y from Txy[0][1] - Txy[0][0], n = 2.
  c.t[4][3 + 1] = 4.0f;  // Txx_X [1][1]
  c.t[5][0 + 1] = -2.0f; // Txx_Y [0][1]
  c.t[8][1] = 3.0f;      // Txy_X [0][1]
  c.t[9][0] = 1.0f;      // Txy_Y [0][0]
  c.t[1][1] = 3.0f;      // Vx_Y [0][1] before
  c.Vitesses("XmYm");
  // Part x: D = -1 * 0.25 * (4 - (-2)) = -1.5, halved: -0.75.
  EXPECT_FLOAT_EQ(c.t[0][1], -0.75f);
  // Part y: D = -1 * 0.25 * (3 - 1) = -0.5; (0.5 * 3 - 0.5) / 1.5 = 2/3.
  EXPECT_FLOAT_EQ(c.t[1][1], 2.0f / 3.0f);
  // Vy [0][0] part x reads the Y edge's shear stress through BordJ (zero here):
  // D = -0.25 * (Txy[0][0] - 0) = -0.25 * 1, undamped (n = 0).
  EXPECT_FLOAT_EQ(c.t[2][0], -0.25f);
}

// The corner's normal stresses on its inner row and column read the adjoining
// edge layers' velocities through the buffers.
TEST_F(Pml, CoinContraintesValeurALaMain) {
  GrilleEssai g;
  g.w = 2;
  Preparer(g);
  parametres.DeltaTsurH = 0.5;
  milieu.TableC11[3] = 4;
  milieu.TableC22[3] = 6;
  milieu.TableC12[3] = 2;
  milieu.TableC33[3] = 1;
  ReMiseAZeroTampons();
  MiseAJourVitessesTamponCoinPML("XmYm"); // aliases C11, C22, C12, C33
  Carte_Tampon[0] = 3;
  Vi_BufferCoinBordJ[1] = 1.0f; // the Ym layer's Vx on the face line x = 0, row 1
  Vj_BufferCoinBordI[1] = 2.0f; // the Xm layer's Vy on the face line y = 0, row 1
  CoucheCoin c(2);
  c.t[0][1] = 3.0f;     // Vx_X [0][1]
  c.t[3][2 * 1] = 5.0f; // Vy_Y [1][0]
  c.Contraintes("XmYm");
  // [0][1], x parts (n = 0): -0.5 * C * (Vx[0][1] - 1) with Cii = 4 and Cij = 2.
  EXPECT_FLOAT_EQ(c.t[4][1], -4.0f);
  EXPECT_FLOAT_EQ(c.t[6][1], -2.0f);
  // [1][0], y parts (n = 0): -0.5 * C * (Vy[1][0] - 2) with Cij = 2 and Cjj = 6.
  EXPECT_FLOAT_EQ(c.t[5][3], -3.0f);
  EXPECT_FLOAT_EQ(c.t[7][3], -9.0f);
  // Txy [0][0] part y: -0.5 * C33 * (Vx[0][1] - Vx[0][0]) = -1.5, damped by d(1).
  const double d1 = profils.AttenuationPML[1];
  EXPECT_FLOAT_EQ(c.t[9][0], static_cast<float>(-1.5 / (1.0 + parametres.DeltaT * d1)));
}

TEST_F(Pml, CoinsOpposesNeDiffierentQueParLeSigne) {
  GrilleEssai g;
  g.w = 3;
  Preparer(g);
  Materiau(4, 2.0, 3.0, 1.5);
  std::mt19937 gen(9);
  RemplirTampons(gen);
  Carte_Tampon[0] = 4;
  TableCii = milieu.TableC11;
  TableCjj = milieu.TableC22;
  TableCij = milieu.TableC12;
  TableCijij = milieu.TableC33;
  // The parts that each call updates start at 0, so the comparison is exact.
  CoucheCoin base(3);
  base.Aleatoire(gen);
  for (int k : {0, 1, 2, 3}) std::fill(base.t[k].begin(), base.t[k].end(), 0.0f);
  CoucheCoin pp = base, mp = base, pm = base;
  pp.Vitesses("XpYp");
  mp.Vitesses("XmYp");
  pm.Vitesses("XpYm");
  for (int k : {0, 2}) // x parts
    for (size_t e = 0; e < pp.t[k].size(); e++) {
      EXPECT_EQ(pp.t[k][e], -mp.t[k][e]);
      EXPECT_EQ(pp.t[k][e], pm.t[k][e]);
    }
  for (int k : {1, 3}) // y parts
    for (size_t e = 0; e < pp.t[k].size(); e++) {
      EXPECT_EQ(pp.t[k][e], mp.t[k][e]);
      EXPECT_EQ(pp.t[k][e], -pm.t[k][e]);
    }
  CoucheCoin s = base;
  s.Aleatoire(gen);
  for (int k : {4, 5, 6, 7, 8, 9}) std::fill(s.t[k].begin(), s.t[k].end(), 0.0f);
  CoucheCoin spp = s, smp = s, spm = s;
  spp.Contraintes("XpYp");
  smp.Contraintes("XmYp");
  spm.Contraintes("XpYm");
  for (int k : {4, 6, 8})
    for (size_t e = 0; e < spp.t[k].size(); e++) {
      EXPECT_EQ(spp.t[k][e], -smp.t[k][e]);
      EXPECT_EQ(spp.t[k][e], spm.t[k][e]);
    }
  for (int k : {5, 7, 9})
    for (size_t e = 0; e < spp.t[k].size(); e++) {
      EXPECT_EQ(spp.t[k][e], smp.t[k][e]);
      EXPECT_EQ(spp.t[k][e], -spm.t[k][e]);
    }
}

// A corner reads only its corner cell's material and the adjoining edge
// layers: a grid full of NaN leaves it finite.
TEST_F(Pml, CoinNeLitJamaisLaGrille) {
  GrilleEssai g;
  g.x = 6;
  g.y = 5;
  g.w = 3;
  Preparer(g);
  Materiau(0, 1.0, 1.5, 0.0);
  const float nan = std::nanf("");
  std::fill(grille.Vx, grille.Vx + 7 * 5, nan);
  std::fill(grille.Vy, grille.Vy + 6 * 6, nan);
  std::fill(grille.Txx, grille.Txx + 6 * 5, nan);
  std::fill(grille.Tyy, grille.Tyy + 6 * 5, nan);
  std::fill(grille.Txy, grille.Txy + 7 * 6, nan);
  std::mt19937 gen(2);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (long long e = 0; e < 3 * 6; e++) Txy_Xp_X[e] = u(gen);
  for (long long e = 0; e < 4 * 6; e++) Vy_Xp_X[e] = u(gen);
  for (long long e = 0; e < 3 * 7; e++) Txy_Yp_Y[e] = u(gen);
  for (long long e = 0; e < 4 * 7; e++) Vx_Yp_Y[e] = u(gen);
  for (int pas = 0; pas < 3; pas++) {
    ReMiseAZeroTampons();
    MiseAJourContraintesTamponCoinPML("XpYp");
    CalculPMLCoinVitesses(Vx_XpYp_X, Vx_XpYp_Y, Vy_XpYp_X, Vy_XpYp_Y, Txx_XpYp_X, Txx_XpYp_Y, Tyy_XpYp_X,
                          Tyy_XpYp_Y, Txy_XpYp_X, Txy_XpYp_Y, "XpYp");
    ReMiseAZeroTampons();
    MiseAJourVitessesTamponCoinPML("XpYp");
    CalculPMLCoinContraintes(Vx_XpYp_X, Vx_XpYp_Y, Vy_XpYp_X, Vy_XpYp_Y, Txx_XpYp_X, Txx_XpYp_Y, Tyy_XpYp_X,
                             Tyy_XpYp_Y, Txy_XpYp_X, Txy_XpYp_Y, "XpYp");
  }
  double somme = 0;
  for (long long e = 0; e < 4 * 4; e++) {
    ASSERT_TRUE(std::isfinite(Txx_XpYp_X[e]) && std::isfinite(Txx_XpYp_Y[e])) << e;
    somme += std::fabs(Txx_XpYp_X[e]) + std::fabs(Txx_XpYp_Y[e]);
  }
  EXPECT_GT(somme, 0.0);
}

TEST_F(Pml, CoinFacteurUniqueDeLaCelluleDeCoin) {
  GrilleEssai g;
  g.w = 2;
  g.coeffPML = 0.0;
  g.typeAbsorption = 2;
  Preparer(g);
  milieu.TableQModel[6] = 0.5;
  milieu.TableQModel[0] = 0.1; // other materials must not matter
  ReMiseAZeroTampons();
  Carte_Tampon[0] = 6;
  TableCii = milieu.TableC11;
  TableCjj = milieu.TableC22;
  TableCij = milieu.TableC12;
  TableCijij = milieu.TableC33;
  CoucheCoin c(2);
  for (int k = 0; k < 10; k++) std::fill(c.t[k].begin(), c.t[k].end(), 2.0f);
  c.Vitesses("XmYm");
  // The never-written row and column W are touched by the factor alone.
  EXPECT_FLOAT_EQ(c.t[0][2], 1.0f);     // Vx_X [0][W]
  EXPECT_FLOAT_EQ(c.t[3][2 * 2 + 1], 1.0f); // Vy_Y [W][1]
  c.Contraintes("XmYm");
  EXPECT_FLOAT_EQ(c.t[4][2 * 3 + 2], 1.0f); // Txx_X [W][W]
  EXPECT_FLOAT_EQ(c.t[7][2], 1.0f);         // Tyy_Y [0][W]
}

}  // namespace
