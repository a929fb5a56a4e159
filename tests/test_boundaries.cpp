// Outer boundary conditions: the edge nodes under every condition code, the
// corner nodes, the per-step factors, and the layers driven from here.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "test_pml_outils.h"

using namespace pmltest;

namespace {

using Bords = Fixture;

bool MetVitesse(int code) { return code == 0 || code == 2 || code == 4; }
bool MetCisaillement(int code) { return code == 0 || code == 3 || code == 4; }

void Aleatoire(float* p, long long nb, std::mt19937& gen) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (long long e = 0; e < nb; e++) p[e] = u(gen);
}

void ChampsAleatoires(std::mt19937& gen) {
  const long long x = grille.X, y = grille.Y;
  Aleatoire(grille.Vx, (x + 1) * y, gen);
  Aleatoire(grille.Vy, x * (y + 1), gen);
  Aleatoire(grille.Txx, x * y, gen);
  Aleatoire(grille.Tyy, x * y, gen);
  Aleatoire(grille.Txy, (x + 1) * (y + 1), gen);
}

// Row 0 of an edge layer seen by the grid: the normal stress (N values) and
// the tangential velocity (N+1 values), both split parts filled.
void CoucheAleatoire(float* tX, float* tY, float* vX, float* vY, int n, std::mt19937& gen) {
  if (tX == nullptr) return;
  Aleatoire(tX, n, gen);
  Aleatoire(tY, n, gen);
  Aleatoire(vX, n + 1, gen);
  Aleatoire(vY, n + 1, gen);
}

struct Etat {
  std::vector<float> vx, vy, txx, tyy, txy;
  Etat() {
    const long long x = grille.X, y = grille.Y;
    vx.assign(grille.Vx, grille.Vx + (x + 1) * y);
    vy.assign(grille.Vy, grille.Vy + x * (y + 1));
    txx.assign(grille.Txx, grille.Txx + x * y);
    tyy.assign(grille.Tyy, grille.Tyy + x * y);
    txy.assign(grille.Txy, grille.Txy + (x + 1) * (y + 1));
  }
};

// (G - inner) for one edge node: the layer's row 0 under code 0, -2 inner otherwise.
float Ecart(int code, const float* pX, const float* pY, int k, float interieur) {
  return code == 0 ? (pX[k] + pY[k]) - interieur : -2.0f * interieur;
}

// One edge takes the code, the three others 1; every edge node of the grid is
// compared with the update written out by hand for its edge.
TEST_F(Bords, NoeudsDesBordsSelonLeCode) {
  for (int bord = 0; bord < 4; bord++) {
    for (int code : {0, 1, 2, 3, 4, 5, -1}) {
      SCOPED_TRACE(testing::Message() << "edge " << "Xp\0Xm\0Yp\0Ym" + 3 * bord << " code " << code);
      GrilleEssai g;
      g.x = 5;
      g.y = 4;
      g.w = 2;
      g.xp = bord == 0 ? code : 1;
      g.xm = bord == 1 ? code : 1;
      g.yp = bord == 2 ? code : 1;
      g.ym = bord == 3 ? code : 1;
      Preparer(g);
      Materiau(0, 2.0, 2.0, 1.0);
      Materiau(1, 1.0, 3.0, 1.5);
      Materiau(2, 1.0, 1.5, 0.0); // fluid
      std::mt19937 gen(static_cast<unsigned>(17 + bord * 10 + code));
      for (int e = 0; e < grille.X * grille.Y; e++) grille.Carte[e] = static_cast<unsigned char>(gen() % 3);
      ChampsAleatoires(gen);
      CoucheAleatoire(Txx_Xp_X, Txx_Xp_Y, Vy_Xp_X, Vy_Xp_Y, grille.Y, gen);
      CoucheAleatoire(Txx_Xm_X, Txx_Xm_Y, Vy_Xm_X, Vy_Xm_Y, grille.Y, gen);
      CoucheAleatoire(Tyy_Yp_Y, Tyy_Yp_X, Vx_Yp_Y, Vx_Yp_X, grille.X, gen);
      CoucheAleatoire(Tyy_Ym_Y, Tyy_Ym_X, Vx_Ym_Y, Vx_Ym_X, grille.X, gen);
      EXPECT_EQ(Vx_Xp_X != nullptr, g.xp == 0);
      EXPECT_EQ(Vx_Xm_X != nullptr, g.xm == 0);
      EXPECT_EQ(Vy_Yp_Y != nullptr, g.yp == 0);
      EXPECT_EQ(Vy_Ym_Y != nullptr, g.ym == 0);

      const Etat e0;
      CalculBordsVitesses();
      const double D = parametres.DeltaTsurH;
      auto L = [&](int i, int j) { return milieu.TableLegerete[carte(i, j)]; };
      for (int j = 0; j < grille.Y; j++) {
        const float attXp = MetVitesse(g.xp)
            ? static_cast<float>(e0.vx[grille.X * grille.Y + j] + L(grille.X - 1, j) * D *
                  (Ecart(g.xp, Txx_Xp_X, Txx_Xp_Y, j, e0.txx[(grille.X - 1) * grille.Y + j]) +
                   (e0.txy[grille.X * (grille.Y + 1) + j + 1] - e0.txy[grille.X * (grille.Y + 1) + j])))
            : e0.vx[grille.X * grille.Y + j];
        EXPECT_EQ(vx(grille.X, j), attXp) << "Vx(X, " << j << ")";
        const float attXm = MetVitesse(g.xm)
            ? static_cast<float>(e0.vx[j] + L(0, j) * D *
                  ((e0.txy[j + 1] - e0.txy[j]) - Ecart(g.xm, Txx_Xm_X, Txx_Xm_Y, j, e0.txx[j])))
            : e0.vx[j];
        EXPECT_EQ(vx(0, j), attXm) << "Vx(0, " << j << ")";
      }
      for (int i = 0; i < grille.X; i++) {
        const float attYp = MetVitesse(g.yp)
            ? static_cast<float>(e0.vy[i * (grille.Y + 1) + grille.Y] + L(i, grille.Y - 1) * D *
                  ((e0.txy[(i + 1) * (grille.Y + 1) + grille.Y] - e0.txy[i * (grille.Y + 1) + grille.Y]) +
                   Ecart(g.yp, Tyy_Yp_X, Tyy_Yp_Y, i, e0.tyy[i * grille.Y + grille.Y - 1])))
            : e0.vy[i * (grille.Y + 1) + grille.Y];
        EXPECT_EQ(vy(i, grille.Y), attYp) << "Vy(" << i << ", Y)";
        const float attYm = MetVitesse(g.ym)
            ? static_cast<float>(e0.vy[i * (grille.Y + 1)] + L(i, 0) * D *
                  ((e0.txy[(i + 1) * (grille.Y + 1)] - e0.txy[i * (grille.Y + 1)]) -
                   Ecart(g.ym, Tyy_Ym_X, Tyy_Ym_Y, i, e0.tyy[i * grille.Y])))
            : e0.vy[i * (grille.Y + 1)];
        EXPECT_EQ(vy(i, 0), attYm) << "Vy(" << i << ", 0)";
      }
      // The velocity step writes no stress of the grid.
      EXPECT_EQ(std::vector<float>(grille.Txy, grille.Txy + (grille.X + 1) * (grille.Y + 1)), e0.txy);

      const Etat e1;
      CalculBordsContraintes();
      auto C33 = [&](int i, int j) { return milieu.TableC33[carte(i, j)]; };
      for (int j = 1; j < grille.Y; j++) {
        const float attXp = MetCisaillement(g.xp)
            ? static_cast<float>(e1.txy[grille.X * (grille.Y + 1) + j] + MoyenneHarmonique2(C33(grille.X - 1, j - 1), C33(grille.X - 1, j)) * D *
                  ((e1.vx[grille.X * grille.Y + j] - e1.vx[grille.X * grille.Y + j - 1]) +
                   Ecart(g.xp, Vy_Xp_X, Vy_Xp_Y, j, e1.vy[(grille.X - 1) * (grille.Y + 1) + j])))
            : e1.txy[grille.X * (grille.Y + 1) + j];
        EXPECT_EQ(txy(grille.X, j), attXp) << "Txy(X, " << j << ")";
        const float attXm = MetCisaillement(g.xm)
            ? static_cast<float>(e1.txy[j] + MoyenneHarmonique2(C33(0, j - 1), C33(0, j)) * D *
                  ((e1.vx[j] - e1.vx[j - 1]) - Ecart(g.xm, Vy_Xm_X, Vy_Xm_Y, j, e1.vy[j])))
            : e1.txy[j];
        EXPECT_EQ(txy(0, j), attXm) << "Txy(0, " << j << ")";
      }
      for (int i = 1; i < grille.X; i++) {
        const float attYp = MetCisaillement(g.yp)
            ? static_cast<float>(e1.txy[i * (grille.Y + 1) + grille.Y] + MoyenneHarmonique2(C33(i - 1, grille.Y - 1), C33(i, grille.Y - 1)) * D *
                  (Ecart(g.yp, Vx_Yp_X, Vx_Yp_Y, i, e1.vx[i * grille.Y + grille.Y - 1]) +
                   (e1.vy[i * (grille.Y + 1) + grille.Y] - e1.vy[(i - 1) * (grille.Y + 1) + grille.Y])))
            : e1.txy[i * (grille.Y + 1) + grille.Y];
        EXPECT_EQ(txy(i, grille.Y), attYp) << "Txy(" << i << ", Y)";
        const float attYm = MetCisaillement(g.ym)
            ? static_cast<float>(e1.txy[i * (grille.Y + 1)] + MoyenneHarmonique2(C33(i - 1, 0), C33(i, 0)) * D *
                  ((e1.vy[i * (grille.Y + 1)] - e1.vy[(i - 1) * (grille.Y + 1)]) -
                   Ecart(g.ym, Vx_Ym_X, Vx_Ym_Y, i, e1.vx[i * grille.Y])))
            : e1.txy[i * (grille.Y + 1)];
        EXPECT_EQ(txy(i, 0), attYm) << "Txy(" << i << ", 0)";
      }
      // Corner nodes need both edges in {0, 3, 4}; one of them is 1 here.
      for (int c : {0, grille.Y, grille.X * (grille.Y + 1), grille.X * (grille.Y + 1) + grille.Y}) EXPECT_EQ(grille.Txy[c], e1.txy[c]) << "corner node " << c;
      // The stress step writes no velocity and no normal stress of the grid.
      EXPECT_EQ(std::vector<float>(grille.Vx, grille.Vx + (grille.X + 1) * grille.Y), e1.vx);
      EXPECT_EQ(std::vector<float>(grille.Txx, grille.Txx + grille.X * grille.Y), e1.txx);
      LiberationMemoire();
    }
  }
}

// The four corner nodes under every pair of codes: updated from the corner
// cell's C33 when both edges carry a tangential-velocity ghost.
TEST_F(Bords, NoeudsDeCoinSelonLesDeuxCodes) {
  for (int cx : {0, 1, 2, 3, 4}) {
    for (int cy : {0, 1, 2, 3, 4}) {
      SCOPED_TRACE(testing::Message() << "x edges " << cx << ", y edges " << cy);
      GrilleEssai g;
      g.x = 4;
      g.y = 3;
      g.w = 2;
      g.xm = g.xp = cx;
      g.ym = g.yp = cy;
      Preparer(g);
      Materiau(0, 2.0, 2.0, 1.0);
      Materiau(1, 1.0, 3.0, 1.5);
      carte(grille.X - 1, grille.Y - 1) = 1;
      carte(0, 0) = 1;
      std::mt19937 gen(static_cast<unsigned>(100 + cx * 5 + cy));
      ChampsAleatoires(gen);
      // The layers' tangential velocity of row 0 as the stress step will read it.
      CalculBordsVitesses();
      if (Vy_Xp_X != nullptr) {
        Aleatoire(Vy_Xp_X, grille.Y + 1, gen);
        Aleatoire(Vy_Xm_Y, grille.Y + 1, gen);
      }
      if (Vx_Yp_X != nullptr) {
        Aleatoire(Vx_Yp_X, grille.X + 1, gen);
        Aleatoire(Vx_Ym_Y, grille.X + 1, gen);
      }
      const Etat e;
      CalculBordsContraintes();
      const bool met = MetCisaillement(cx) && MetCisaillement(cy);
      const double D = parametres.DeltaTsurH;
      auto gy = [&](const float* pX, const float* pY, int k, float interieur) { return Ecart(cx, pX, pY, k, interieur); };
      auto gx = [&](const float* pX, const float* pY, int k, float interieur) { return Ecart(cy, pX, pY, k, interieur); };
      const int nyp = grille.Y + 1;
      const float attXY = met ? static_cast<float>(e.txy[grille.X * nyp + grille.Y] + milieu.TableC33[carte(grille.X - 1, grille.Y - 1)] * D *
                                    (gx(Vx_Yp_X, Vx_Yp_Y, grille.X, e.vx[grille.X * grille.Y + grille.Y - 1]) + gy(Vy_Xp_X, Vy_Xp_Y, grille.Y, e.vy[(grille.X - 1) * nyp + grille.Y])))
                              : e.txy[grille.X * nyp + grille.Y];
      const float attX0 = met ? static_cast<float>(e.txy[grille.X * nyp] + milieu.TableC33[carte(grille.X - 1, 0)] * D *
                                    (gy(Vy_Xp_X, Vy_Xp_Y, 0, e.vy[(grille.X - 1) * nyp]) - gx(Vx_Ym_X, Vx_Ym_Y, grille.X, e.vx[grille.X * grille.Y])))
                              : e.txy[grille.X * nyp];
      const float att0Y = met ? static_cast<float>(e.txy[grille.Y] + milieu.TableC33[carte(0, grille.Y - 1)] * D *
                                    (gx(Vx_Yp_X, Vx_Yp_Y, 0, e.vx[grille.Y - 1]) - gy(Vy_Xm_X, Vy_Xm_Y, grille.Y, e.vy[grille.Y])))
                              : e.txy[grille.Y];
      const float att00 = met ? static_cast<float>(e.txy[0] + milieu.TableC33[carte(0, 0)] * D *
                                    (-gx(Vx_Ym_X, Vx_Ym_Y, 0, e.vx[0]) - gy(Vy_Xm_X, Vy_Xm_Y, 0, e.vy[0])))
                              : e.txy[0];
      EXPECT_EQ(txy(grille.X, grille.Y), attXY);
      EXPECT_EQ(txy(grille.X, 0), attX0);
      EXPECT_EQ(txy(0, grille.Y), att0Y);
      EXPECT_EQ(txy(0, 0), att00);
      EXPECT_EQ(met, txy(0, 0) != e.txy[0]);
      LiberationMemoire();
    }
  }
}

TEST_F(Bords, CoinRigideEtAntisymetriqueALaMain) {
  GrilleEssai g;
  g.x = 3;
  g.y = 3;
  g.xm = 3;
  g.ym = 4;
  g.xp = g.yp = 1;
  Preparer(g);
  Materiau(0, 1.0, 2.0, std::sqrt(2.0)); // C33 = 2
  parametres.DeltaTsurH = 0.5;
  vx(0, 0) = 0.25f;
  vy(0, 0) = 0.5f;
  txy(0, 0) = 1.0f;
  CalculBordsContraintes();
  // 1 + C33 * Dt/H * (2 Vx(0,0) + 2 Vy(0,0)) = 1 + 2 * 0.5 * 1.5.
  EXPECT_FLOAT_EQ(txy(0, 0), 2.5f);
  // A fluid corner cell keeps its node.
  LiberationMemoire();
  Preparer(g);
  parametres.DeltaTsurH = 0.5;
  vx(0, 0) = 0.25f;
  vy(0, 0) = 0.5f;
  txy(0, 0) = 1.0f;
  CalculBordsContraintes();
  EXPECT_EQ(txy(0, 0), 1.0f);
}

// Symmetry planes (and the codes taken as such) hold every edge node and
// create no layer: a pulse bouncing inside leaves the edge nodes at zero.
TEST_F(Bords, PlansDeSymetrieGardentLesNoeudsAZero) {
  for (int code : {1, 5, -1}) {
    GrilleEssai g;
    g.x = 20;
    g.y = 16;
    g.xm = g.xp = g.ym = g.yp = code;
    g.vmax = 2.0;
    Preparer(g);
    Materiau(0, 1.0, 2.0, 1.0);
    ImpulsionPression(9.5, 7.5, 2.0);
    for (int n = 0; n < 60; n++) Pas();
    double somme = 0;
    for (int j = 0; j < grille.Y; j++) somme += std::fabs(vx(0, j)) + std::fabs(vx(grille.X, j));
    for (int i = 0; i < grille.X; i++) somme += std::fabs(vy(i, 0)) + std::fabs(vy(i, grille.Y));
    for (int j = 0; j <= grille.Y; j++) somme += std::fabs(txy(0, j)) + std::fabs(txy(grille.X, j));
    for (int i = 0; i <= grille.X; i++) somme += std::fabs(txy(i, 0)) + std::fabs(txy(i, grille.Y));
    EXPECT_EQ(somme, 0.0) << code;
    EXPECT_NE(txx(0, 0), 0.0f) << "the pulse reached the edges";
    EXPECT_EQ(Vx_Xp_X, nullptr);
    EXPECT_EQ(Vy_Ym_Y, nullptr);
    LiberationMemoire();
  }
}

// Free edge: the normal velocity moves and the shear stays 0; rigid edge:
// the reverse.
TEST_F(Bords, SurfaceLibreEtBordRigide) {
  for (int code : {2, 3}) {
    GrilleEssai g;
    g.x = 16;
    g.y = 12;
    g.xp = code;
    g.xm = g.ym = g.yp = 1;
    g.vmax = 2.0;
    Preparer(g);
    Materiau(0, 1.0, 2.0, 1.0);
    ImpulsionPression(11.5, 5.5, 1.5);
    for (int n = 0; n < 40; n++) Pas();
    double normale = 0, cisaillement = 0;
    for (int j = 0; j < grille.Y; j++) normale += std::fabs(vx(grille.X, j));
    for (int j = 0; j <= grille.Y; j++) cisaillement += std::fabs(txy(grille.X, j));
    if (code == 2) {
      EXPECT_GT(normale, 0.0);
      EXPECT_EQ(cisaillement, 0.0);
    } else {
      EXPECT_EQ(normale, 0.0);
      EXPECT_GT(cisaillement, 0.0);
    }
    LiberationMemoire();
  }
}

// Per-step factors on the edge nodes of every code: the inner cell's factor
// for normal velocities, the two-cell geometric mean along the edges, the
// corner cell's factor at the corners.
TEST_F(Bords, FacteursParPasSurLesNoeudsDesBords) {
  GrilleEssai g;
  g.x = 3;
  g.y = 3;
  g.xm = 5;
  g.xp = g.ym = g.yp = 1;
  g.typeAbsorption = 2;
  Preparer(g);
  milieu.TableQModel[0] = 0.25;
  milieu.TableQModel[1] = 1.0;
  carte(0, 1) = 1; // cells (0,0) 0.25, (0,1) 1, (0,2) 0.25; all others 0.25
  std::fill(grille.Vx, grille.Vx + 4 * 3, 1.0f);
  std::fill(grille.Vy, grille.Vy + 3 * 4, 1.0f);
  std::fill(grille.Txy, grille.Txy + 4 * 4, 1.0f);
  CalculBordsVitesses();
  EXPECT_FLOAT_EQ(vx(0, 0), 0.25f);
  EXPECT_FLOAT_EQ(vx(0, 1), 1.0f);
  EXPECT_FLOAT_EQ(vx(3, 1), 0.25f);
  EXPECT_FLOAT_EQ(vy(0, 0), 0.25f);
  EXPECT_FLOAT_EQ(vy(0, 3), 0.25f);
  EXPECT_FLOAT_EQ(vx(1, 1), 1.0f) << "interior faces are left to the interior update";
  CalculBordsContraintes();
  EXPECT_FLOAT_EQ(txy(0, 1), 0.5f);  // sqrt(0.25 * 1)
  EXPECT_FLOAT_EQ(txy(0, 2), 0.5f);
  EXPECT_FLOAT_EQ(txy(3, 1), 0.25f); // sqrt(0.25 * 0.25)
  EXPECT_FLOAT_EQ(txy(1, 0), 0.25f);
  EXPECT_FLOAT_EQ(txy(0, 0), 0.25f);
  EXPECT_FLOAT_EQ(txy(0, 3), 0.25f);
  EXPECT_FLOAT_EQ(txy(3, 3), 0.25f);
  EXPECT_FLOAT_EQ(txy(1, 1), 1.0f);
}

// Every layer reads buffers refilled just for it: with two edges and their
// corner, a run gives the same fields whatever stale values the buffers held
// before each half step.
TEST_F(Bords, ChaqueCoucheRemplitSesTampons) {
  GrilleEssai g;
  g.x = 14;
  g.y = 10;
  g.w = 4;
  g.xm = g.ym = 1;
  g.vmax = 2.0;
  Preparer(g);
  Materiau(0, 1.0, 2.0, 1.0);
  ImpulsionPression(10.5, 6.5, 1.5);
  std::vector<float> reference;
  for (int essai = 0; essai < 2; essai++) {
    if (essai == 1) {
      LiberationMemoire();
      Preparer(g);
      Materiau(0, 1.0, 2.0, 1.0);
      ImpulsionPression(10.5, 6.5, 1.5);
    }
    for (int n = 0; n < 30; n++) {
      if (essai == 1) {
        for (int k = 0; k <= 14; k++) BufferBord01[k] = 1e3f, Carte_Tampon[k] = 7;
        for (int r = 0; r <= 4; r++) BufferBord02[r] = BufferBord03[r] = -1e3f;
      }
      CalculVitesses();
      CalculBordsVitesses();
      if (essai == 1) {
        for (int k = 0; k <= 14; k++) BufferBord01[k] = 1e3f, Carte_Tampon[k] = 7;
        for (int r = 0; r <= 4; r++) BufferBord02[r] = BufferBord03[r] = -1e3f;
      }
      CalculContraintes();
      CalculBordsContraintes();
    }
    std::vector<float> etat(grille.Txy, grille.Txy + 15 * 11);
    etat.insert(etat.end(), Txx_XpYp_X, Txx_XpYp_X + 25);
    etat.insert(etat.end(), Vx_Yp_X, Vx_Yp_X + 5 * 15);
    if (essai == 0) reference = etat;
    else EXPECT_EQ(etat, reference);
  }
  EXPECT_NE(Txx_XpYp_X[0], 0.0f) << "the pulse reached the corner";
}

}  // namespace
