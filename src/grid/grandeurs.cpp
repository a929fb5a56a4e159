#include "grid/grandeurs.h"

int SnapshotV = 0, SnapshotEc = 0, SnapshotVx = 0, SnapshotVy = 0, SnapshotUx = 0, SnapshotUy = 0;
int SnapshotTxx = 0, SnapshotTyy = 0, SnapshotTxy = 0, SnapshotCurl = 0, SnapshotDiv = 0;
int SnapshotMaxV = 0, SnapshotMaxEc = 0, SnapshotMaxVx = 0, SnapshotMaxVy = 0;
int SnapshotMaxTxx = 0, SnapshotMaxTyy = 0, SnapshotMaxTxy = 0, SnapshotMaxCurl = 0, SnapshotMaxDiv = 0;
int TypeAbsorption = 0;
int ModePhotoAc = 0;

// Listing order: the snapshots, then the maximum maps.  The curl lives on the
// nodes off the edges.
const Grandeur Grandeurs[] = {
    {"V", false, &SnapshotV, {"Record V Snapshots", "Record V Images", "Record V Data"}, nullptr, FormeCellule},
    {"Ec", false, &SnapshotEc, {"Record Ekinetic Snapshots", "Record Ec Images", "Record Ec Data"}, nullptr,
     FormeCellule},
    {"V1", false, &SnapshotVx, {"Record Vx Images", "Record V1 Snapshots", "Record Vx Data"}, &Vx, FormeFaceX},
    {"V2", false, &SnapshotVy, {"Record Vy Images", "Record V2 Snapshots", "Record Vy Data"}, &Vy, FormeFaceY},
    {"U1", false, &SnapshotUx, {"Record Ux Images", "Record U1 Snapshots"}, &Ux, FormeFaceX},
    {"U2", false, &SnapshotUy, {"Record Uy Images", "Record U2 Snapshots"}, &Uy, FormeFaceY},
    {"T11", false, &SnapshotTxx, {"Record Txx Images", "Record T11 Snapshots", "Record Txx Data"}, &Txx,
     FormeCellule},
    {"T22", false, &SnapshotTyy, {"Record Tyy Images", "Record T22 Snapshots", "Record Tyy Data"}, &Tyy,
     FormeCellule},
    {"T12", false, &SnapshotTxy, {"Record Txy Images", "Record T12 Snapshots", "Record Txy Data"}, &Txy,
     FormeNoeud},
    {"Curl", false, &SnapshotCurl, {"Record Curl Snapshots", "Record Curl Images"}, nullptr, FormeNoeudInterieur},
    {"Div", false, &SnapshotDiv, {"Record Div Snapshots", "Record Div Images"}, nullptr, FormeCellule},
    {"V", true, &SnapshotMaxV, {"Record V_max Snapshots", "Record V MaxImage"}, &MaxV, FormeCellule},
    {"Ec", true, &SnapshotMaxEc, {"Record Ekinetic_max Snapshots", "Record Ec MaxImage"}, &MaxEc, FormeCellule},
    {"V1", true, &SnapshotMaxVx, {"Record V1_max Snapshots", "Record Vx MaxImage", "Record V1 MaxImage"}, &MaxVx,
     FormeFaceX},
    {"V2", true, &SnapshotMaxVy, {"Record V2_max Snapshots", "Record Vy MaxImage", "Record V2 MaxImage"}, &MaxVy,
     FormeFaceY},
    {"T11", true, &SnapshotMaxTxx, {"Record T11_max Snapshots", "Record Txx MaxImage", "Record T11 MaxImage"},
     &MaxTxx, FormeCellule},
    {"T22", true, &SnapshotMaxTyy, {"Record T22_max Snapshots", "Record Tyy MaxImage", "Record T22 MaxImage"},
     &MaxTyy, FormeCellule},
    {"T12", true, &SnapshotMaxTxy, {"Record T12_max Snapshots", "Record Txy MaxImage", "Record T12 MaxImage"},
     &MaxTxy, FormeNoeud},
    {"Curl", true, &SnapshotMaxCurl, {"Record Curl_max Snapshots", "Record Curl MaxImage"}, &MaxCurl,
     FormeNoeudInterieur},
    {"Div", true, &SnapshotMaxDiv, {"Record Div_max Snapshots", "Record Div MaxImage"}, &MaxDiv, FormeCellule},
};
const int NbGrandeurs = sizeof Grandeurs / sizeof Grandeurs[0];

bool MaximaActifs() {
  for (const Grandeur& g : Grandeurs)
    if (g.maximum && *g.interrupteur != 0) return true;
  return false;
}
