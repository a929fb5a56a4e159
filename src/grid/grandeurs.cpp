#include "grid/grandeurs.h"

#include <cmath>

namespace {

// --- Snapshots computed from the velocities --------------------------------
// Speed and kinetic energy at the cell centre, from the two face values of
// each component averaged to it (a and b are twice the components there);
// the divergence at the cell centre; the curl at the interior nodes.
void LigneV(const LigneChamps& q, float* __restrict l) {
  for (int y = 0; y < q.ny; y++) {
    const float a = q.vy[y] + q.vy[y + 1];
    const float b = q.vx[y] + q.vx[q.ny + y];
    l[y] = static_cast<float>(std::sqrt(0.25 * a * a + 0.25 * b * b));
  }
}
void LigneEc(const LigneChamps& q, float* __restrict l) {
  for (int y = 0; y < q.ny; y++) {
    const float a = q.vy[y] + q.vy[y + 1];
    const float b = q.vx[y] + q.vx[q.ny + y];
    // legerete holds 1/rho: Ec = rho v^2 / 2.
    l[y] = static_cast<float>((0.125 * a * a + 0.125 * b * b) / q.legerete[q.carte[y]]);
  }
}
void LigneDiv(const LigneChamps& q, float* __restrict l) {
  for (int y = 0; y < q.ny; y++) l[y] = DivergenceLigne(q.vx, q.vy, q.ny, y, q.r);
}
void LigneCurl(const LigneChamps& q, float* __restrict l) {
  for (int j = 0; j < q.ny - 1; j++) l[j] = RotationnelLigne(q.vx, q.vy, q.ny, j, q.r);
}

// --- Maximum maps computed from the velocities -----------------------------
// Only a strictly greater value is kept; a comparison with NaN is false, so a
// NaN never replaces a stored maximum.  The speed and energy maps take the
// two components stored at the same indices, Vx(i, j) and Vy(i, j), without
// the averaging of the snapshots: cheaper at every step, but shifted by half
// a cell from the snapshots of V and Ec.
inline void Maximum(float& maximum, float valeur) {
  const float m = std::fabs(valeur);
  maximum = m > maximum ? m : maximum;
}
void LigneMaxV(const LigneChamps& q, float* __restrict l) {
  for (int j = 0; j < q.ny; j++) Maximum(l[j], std::sqrt(q.vy[j] * q.vy[j] + q.vx[j] * q.vx[j]));
}
void LigneMaxEc(const LigneChamps& q, float* __restrict l) {
  for (int j = 0; j < q.ny; j++) {
    const float v2 = q.vy[j] * q.vy[j] + q.vx[j] * q.vx[j];
    Maximum(l[j], static_cast<float>(v2 * 0.5 / q.legerete[q.carte[j]]));
  }
}
void LigneMaxDiv(const LigneChamps& q, float* __restrict l) {
  for (int j = 0; j < q.ny; j++) Maximum(l[j], DivergenceLigne(q.vx, q.vy, q.ny, j, q.r));
}
void LigneMaxCurl(const LigneChamps& q, float* __restrict l) {
  for (int j = 0; j < q.ny - 1; j++) Maximum(l[j], RotationnelLigne(q.vx, q.vy, q.ny, j, q.r));
}

}  // namespace

// Listing order: the snapshots, then the maximum maps.  The curl lives on the
// nodes off the edges.
Grandeur Grandeurs[] = {
    {"V", "speed", "mm/µs", false, {"Record V Snapshots", "Record V Images", "Record V Data"},
     nullptr, FormeCellule, nullptr, LigneV},
    {"Ec", "kinetic energy density", "GPa", false, {"Record Ekinetic Snapshots", "Record Ec Images", "Record Ec Data"},
     nullptr, FormeCellule, nullptr, LigneEc},
    {"V1", "Vx", "mm/µs", false, {"Record Vx Images", "Record V1 Snapshots", "Record Vx Data"},
     &grille.Vx, FormeFaceX, nullptr},
    {"V2", "Vy", "mm/µs", false, {"Record Vy Images", "Record V2 Snapshots", "Record Vy Data"},
     &grille.Vy, FormeFaceY, nullptr},
    {"U1", "Ux", "mm", false, {"Record Ux Images", "Record U1 Snapshots"}, &grille.Ux, FormeFaceX, nullptr},
    {"U2", "Uy", "mm", false, {"Record Uy Images", "Record U2 Snapshots"}, &grille.Uy, FormeFaceY, nullptr},
    {"T11", "Txx", "GPa", false, {"Record Txx Images", "Record T11 Snapshots", "Record Txx Data"},
     &grille.Txx, FormeCellule, nullptr},
    {"T22", "Tyy", "GPa", false, {"Record Tyy Images", "Record T22 Snapshots", "Record Tyy Data"},
     &grille.Tyy, FormeCellule, nullptr},
    {"T12", "Txy", "GPa", false, {"Record Txy Images", "Record T12 Snapshots", "Record Txy Data"},
     &grille.Txy, FormeNoeud, nullptr},
    {"Curl", "curl", "1/µs", false, {"Record Curl Snapshots", "Record Curl Images"},
     nullptr, FormeNoeudInterieur, nullptr, LigneCurl},
    {"Div", "divergence", "1/µs", false, {"Record Div Snapshots", "Record Div Images"},
     nullptr, FormeCellule, nullptr, LigneDiv},
    {"V", "speed", "mm/µs", true, {"Record V_max Snapshots", "Record V MaxImage"},
     nullptr, FormeCellule, nullptr, LigneMaxV},
    {"Ec", "kinetic energy density", "GPa", true, {"Record Ekinetic_max Snapshots", "Record Ec MaxImage"},
     nullptr, FormeCellule, nullptr, LigneMaxEc},
    {"V1", "Vx", "mm/µs", true, {"Record V1_max Snapshots", "Record Vx MaxImage", "Record V1 MaxImage"},
     nullptr, FormeFaceX, &grille.Vx},
    {"V2", "Vy", "mm/µs", true, {"Record V2_max Snapshots", "Record Vy MaxImage", "Record V2 MaxImage"},
     nullptr, FormeFaceY, &grille.Vy},
    {"T11", "Txx", "GPa", true, {"Record T11_max Snapshots", "Record Txx MaxImage", "Record T11 MaxImage"},
     nullptr, FormeCellule, &grille.Txx},
    {"T22", "Tyy", "GPa", true, {"Record T22_max Snapshots", "Record Tyy MaxImage", "Record T22 MaxImage"},
     nullptr, FormeCellule, &grille.Tyy},
    {"T12", "Txy", "GPa", true, {"Record T12_max Snapshots", "Record Txy MaxImage", "Record T12 MaxImage"},
     nullptr, FormeNoeud, &grille.Txy},
    {"Curl", "curl", "1/µs", true, {"Record Curl_max Snapshots", "Record Curl MaxImage"},
     nullptr, FormeNoeudInterieur, nullptr, LigneMaxCurl},
    {"Div", "divergence", "1/µs", true, {"Record Div_max Snapshots", "Record Div MaxImage"},
     nullptr, FormeCellule, nullptr, LigneMaxDiv},
};
const int NbGrandeurs = sizeof Grandeurs / sizeof Grandeurs[0];
static_assert(SnapshotMaxDiv < static_cast<int>(sizeof Grandeurs / sizeof Grandeurs[0]), "every named row is in the table");

LigneChamps LigneDesChamps(int i, const double* legerete) {
  const long long ny = grille.Y, nyp = grille.Y + 1;
  return {grille.Vx + i * ny, grille.Vy + i * nyp, grille.Txx + i * ny, grille.Tyy + i * ny, grille.Txy + i * nyp,
          grille.Carte + i * ny, grille.Y, 1.0 / parametres.H, legerete};
}

const Grandeur* GrandeurSansCalcul() {
  for (const Grandeur& g : ToutesGrandeurs())
    if ((g.maximum ? g.source : g.tableau) == nullptr && g.calcul == nullptr) return &g;
  return nullptr;
}

bool MaximaActifs() {
  for (const Grandeur& g : ToutesGrandeurs())
    if (g.maximum && g.interrupteur != 0) return true;
  return false;
}
