#include "grid/grandeurs.h"


// Listing order: the snapshots, then the maximum maps.  The curl lives on the
// nodes off the edges.
Grandeur Grandeurs[] = {
    {"V", "speed", "mm/µs", false, {"Record V Snapshots", "Record V Images", "Record V Data"},
     nullptr, FormeCellule, nullptr},
    {"Ec", "kinetic energy density", "GPa", false, {"Record Ekinetic Snapshots", "Record Ec Images", "Record Ec Data"},
     nullptr, FormeCellule, nullptr},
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
     nullptr, FormeNoeudInterieur, nullptr},
    {"Div", "divergence", "1/µs", false, {"Record Div Snapshots", "Record Div Images"},
     nullptr, FormeCellule, nullptr},
    {"V", "speed", "mm/µs", true, {"Record V_max Snapshots", "Record V MaxImage"},
     nullptr, FormeCellule, nullptr},
    {"Ec", "kinetic energy density", "GPa", true, {"Record Ekinetic_max Snapshots", "Record Ec MaxImage"},
     nullptr, FormeCellule, nullptr},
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
     nullptr, FormeNoeudInterieur, nullptr},
    {"Div", "divergence", "1/µs", true, {"Record Div_max Snapshots", "Record Div MaxImage"},
     nullptr, FormeCellule, nullptr},
};
const int NbGrandeurs = sizeof Grandeurs / sizeof Grandeurs[0];
static_assert(SnapshotMaxDiv < static_cast<int>(sizeof Grandeurs / sizeof Grandeurs[0]), "every named row is in the table");

bool MaximaActifs() {
  for (const Grandeur& g : ToutesGrandeurs())
    if (g.maximum && g.interrupteur != 0) return true;
  return false;
}
