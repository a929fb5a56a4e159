#include "grid/grandeurs.h"


// Listing order: the snapshots, then the maximum maps.  The curl lives on the
// nodes off the edges.
const Grandeur Grandeurs[] = {
    {"V", false, &parametres.SnapshotV, {"Record V Snapshots", "Record V Images", "Record V Data"}, nullptr, FormeCellule},
    {"Ec", false, &parametres.SnapshotEc, {"Record Ekinetic Snapshots", "Record Ec Images", "Record Ec Data"}, nullptr,
     FormeCellule},
    {"V1", false, &parametres.SnapshotVx, {"Record Vx Images", "Record V1 Snapshots", "Record Vx Data"}, &grille.Vx, FormeFaceX},
    {"V2", false, &parametres.SnapshotVy, {"Record Vy Images", "Record V2 Snapshots", "Record Vy Data"}, &grille.Vy, FormeFaceY},
    {"U1", false, &parametres.SnapshotUx, {"Record Ux Images", "Record U1 Snapshots"}, &grille.Ux, FormeFaceX},
    {"U2", false, &parametres.SnapshotUy, {"Record Uy Images", "Record U2 Snapshots"}, &grille.Uy, FormeFaceY},
    {"T11", false, &parametres.SnapshotTxx, {"Record Txx Images", "Record T11 Snapshots", "Record Txx Data"}, &grille.Txx,
     FormeCellule},
    {"T22", false, &parametres.SnapshotTyy, {"Record Tyy Images", "Record T22 Snapshots", "Record Tyy Data"}, &grille.Tyy,
     FormeCellule},
    {"T12", false, &parametres.SnapshotTxy, {"Record Txy Images", "Record T12 Snapshots", "Record Txy Data"}, &grille.Txy,
     FormeNoeud},
    {"Curl", false, &parametres.SnapshotCurl, {"Record Curl Snapshots", "Record Curl Images"}, nullptr, FormeNoeudInterieur},
    {"Div", false, &parametres.SnapshotDiv, {"Record Div Snapshots", "Record Div Images"}, nullptr, FormeCellule},
    {"V", true, &parametres.SnapshotMaxV, {"Record V_max Snapshots", "Record V MaxImage"}, &grille.MaxV, FormeCellule},
    {"Ec", true, &parametres.SnapshotMaxEc, {"Record Ekinetic_max Snapshots", "Record Ec MaxImage"}, &grille.MaxEc, FormeCellule},
    {"V1", true, &parametres.SnapshotMaxVx, {"Record V1_max Snapshots", "Record Vx MaxImage", "Record V1 MaxImage"}, &grille.MaxVx,
     FormeFaceX},
    {"V2", true, &parametres.SnapshotMaxVy, {"Record V2_max Snapshots", "Record Vy MaxImage", "Record V2 MaxImage"}, &grille.MaxVy,
     FormeFaceY},
    {"T11", true, &parametres.SnapshotMaxTxx, {"Record T11_max Snapshots", "Record Txx MaxImage", "Record T11 MaxImage"},
     &grille.MaxTxx, FormeCellule},
    {"T22", true, &parametres.SnapshotMaxTyy, {"Record T22_max Snapshots", "Record Tyy MaxImage", "Record T22 MaxImage"},
     &grille.MaxTyy, FormeCellule},
    {"T12", true, &parametres.SnapshotMaxTxy, {"Record T12_max Snapshots", "Record Txy MaxImage", "Record T12 MaxImage"},
     &grille.MaxTxy, FormeNoeud},
    {"Curl", true, &parametres.SnapshotMaxCurl, {"Record Curl_max Snapshots", "Record Curl MaxImage"}, &grille.MaxCurl,
     FormeNoeudInterieur},
    {"Div", true, &parametres.SnapshotMaxDiv, {"Record Div_max Snapshots", "Record Div MaxImage"}, &grille.MaxDiv, FormeCellule},
};
const int NbGrandeurs = sizeof Grandeurs / sizeof Grandeurs[0];

bool MaximaActifs() {
  for (const Grandeur& g : Grandeurs)
    if (g.maximum && *g.interrupteur != 0) return true;
  return false;
}
