// The settings table and its reader (see reglages.h).
#include "input/reglages.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <limits>

#include "common/common.h"
#include "grid/grandeurs.h"
#include "input/input.h"
#include "input/input_internal.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr Conversion E = Conversion::Entier, R = Conversion::Reel, F = Conversion::Frequence, M = Conversion::Mot;

}  // namespace

// In scan order within each stage.
const Reglage Reglages[] = {
    {"Map", Etape::Fichiers, {{"Carte map2D file name", M}}, nullptr, TailleChemin, 0, -Inf, false, Inf, "",
     "geometry map file (default: carte.map2D, then Geometry.map2D in the run directory)"},
    {"Photoacoustic map", Etape::Fichiers, {{"Photoacoustic Map", M}}, nullptr, TailleChemin, 0, -Inf, false, Inf, "",
     "photoacoustic map file; present and valid: photoacoustic mode"},
    {"Photoacoustic signal", Etape::Fichiers, {{"Photoacoustic Signal", M}}, nullptr, TailleLigne, 0, -Inf, false,
     Inf, "", "signal file of the photoacoustic source"},

    {"Vmax", Etape::Temps, {{"Vmax    ", R}}, &parametres.Vmax, 0, 1.5, 0, true, Inf, "mm/us",
     "largest wave speed of the medium, sets the time step"},
    {"Grid Step", Etape::Temps, {{"Grid Step", R}}, &parametres.H, 0, 0.1, 0, true, Inf, "mm", "cell size H"},
    {"Absorption Type", Etape::Temps, {{"Absorption Type", E}}, &parametres.TypeAbsorption, 0, 0, 0, false, 2, "",
     "0 none, 1 viscous (Kelvin-Voigt), 2 per-step attenuation factors"},
    {"Simulation Length", Etape::Temps, {{"Simulation Length", R}}, &parametres.Duree, 0, 0.0, -Inf, false, Inf, "us",
     "simulated duration"},
    {"CFL Coefficient", Etape::Temps, {{"DeltaT Coefficient", R}, {"CFL Coefficient", R}}, &parametres.CoeffDeltaT, 0, 0.99, 0,
     true, Inf, "", "fraction of the stability limit used as the time step"},
    {"Spatial Order", Etape::Temps, {{"Spatial Order", E}}, &parametres.OrdreSpatial, 0, 2, 2, false, 8, "",
     "order of the spatial stencil: 2, 4, 6 or 8 (4 reaches the accuracy of 2 with far fewer cells)", true,
     "2, 4, 6 or 8"},
    {"Snapshots Record Period", Etape::Temps,
     {{"Snapshots Record Period", R}, {"Image Record Period", R}, {"Data Record Frequency", F}}, &parametres.PeriodImage, 0,
     1.0, -Inf, false, Inf, "us", "time between snapshots (a frequency key gives 1/period)"},
    {"Signals Refresh Period", Etape::Temps, {{"Signals Refresh Period", R}, {"Receivers Record Frequency", F}},
     &parametres.PeriodRecepteurs, 0, 100.0, -Inf, false, Inf, "us",
     "time between rewrites of the receiver files (a frequency key gives 1/period)"},
    {"Time information step period", Etape::Temps, {{"Time information step period", E}},
     &parametres.IndiceTempsAffichageTempsRestant, 0, 1, 1, false, Inf, "steps", "steps between progress lines"},

    {"Xm Boundary", Etape::Couches, {{"Xm Boundary", E}, {"X1_low Boundary", E}}, &parametres.ConditionBordXm, 0, 0, 0, false,
     4, "", "condition of the x = 0 edge: 0 absorbing, 1 symmetric, 2 free, 3 rigid, 4 antisymmetric"},
    {"Xp Boundary", Etape::Couches, {{"Xp Boundary", E}, {"X1_high Boundary", E}}, &parametres.ConditionBordXp, 0, 0, 0,
     false, 4, "", "condition of the x = X edge"},
    {"Ym Boundary", Etape::Couches, {{"Ym Boundary", E}, {"X2_low Boundary", E}}, &parametres.ConditionBordYm, 0, 0, 0, false,
     4, "", "condition of the y = 0 edge"},
    {"Yp Boundary", Etape::Couches, {{"Yp Boundary", E}, {"X2_high Boundary", E}}, &parametres.ConditionBordYp, 0, 0, 0,
     false, 4, "", "condition of the y = Y edge"},
    {"PML Efficiency", Etape::Couches, {{"Attenuation coeff.in PML", R}, {"PML Efficiency", R}}, &parametres.CoeffPML, 0,
     80.0, 0, false, Inf, "", "strength of the split absorbing layers"},
    {"PML Thickness", Etape::Couches, {{"PML Width W", E}, {"PML Thickness", E}}, &parametres.W, 0, 40, 0, false, Inf,
     "cells", "thickness of the absorbing layers"},
    {"Vmax in PML", Etape::Couches, {{"Vmax in PML", R}}, &parametres.VmaxPML, 0, 1.5, -Inf, false, Inf, "mm/us",
     "wave speed that scales the layer profile"},
    {"PML Type", Etape::Couches, {{"PML Type", E}}, &parametres.TypePML, 0, 0, 0, false, 1, "",
     "0 split-field layer, 1 convolutional layer (C-PML)", true, "0 (split) or 1 (convolutional)"},
    {"CPML Reflection", Etape::Couches, {{"CPML Reflection", R}}, &parametres.ReflexionCPML, 0, 160.0, 0, false, Inf, "dB",
     "C-PML: theoretical echo level at normal incidence", true, "a finite level of 0 dB or more"},
    {"CPML Alpha", Etape::Couches, {{"CPML Alpha", R}}, &parametres.AlphaCPML, 0, -1.0, -Inf, false, Inf, "1/us",
     "C-PML: frequency shift at the map's side of the layer; negative: pi times the lowest signal frequency", true,
     "a finite number of 1/us"},
    {"CPML Kappa", Etape::Couches, {{"CPML Kappa", R}}, &parametres.KappaCPML, 0, 1.0, 1, false, Inf, "",
     "C-PML: largest coordinate stretch, at the outer side", true, "a finite number of 1 or more"},
    {"MPML Ratio", Etape::Couches, {{"MPML Ratio", R}}, &parametres.RatioMPML, 0, 0.0, 0, false, 1, "",
     "C-PML: damping along the layer as a fraction of the damping across, in solids beyond the anisotropy "
     "condition (0: none)", true, "a finite number from 0 to 1"},

    {"Is skip file created", Etape::Marqueurs, {{"Is skip file created", E}}, &parametres.IsSkipFileCreated, 0, 0, -Inf,
     false, Inf, "", "non-zero: create the skip marker, and stop when it exists"},
    {"Is done file created", Etape::Marqueurs, {{"Is done file created", E}}, &parametres.IsDoneFileCreated, 0, 0, -Inf,
     false, Inf, "", "non-zero: create the done marker at the end of the run"},
    {"Time Reversal mode", Etape::Marqueurs, {{"Time Reversal mode", E}}, &parametres.Is_TR_mode_with_initial_condition, 0,
     0, -Inf, false, Inf, "", "non-zero: start from the initial-field files, in time-reversal mode"},

    {"Receivers Downsampling", Etape::Sorties, {{"Receivers Downsampling", E}}, &parametres.RcvDwnSmplng, 0, 1, 1, false,
     Inf, "steps", "steps between kept receiver samples"},
    {"Images Folder", Etape::Sorties, {{"Images Folder", M}}, parametres.ImageFolder, sizeof parametres.ImageFolder, 0, -Inf, false,
     Inf, "", "folder of the snapshots and maximum maps, inside the run directory"},

    {"Type of Source", Etape::Sources, {{"Type of Source", E}}, &parametres.SourceType, 0, 1, -Inf, false, Inf, "",
     "1 sources add to the field, 2 sources impose it, other values switch array sources off"},
};
const int NbReglages = sizeof Reglages / sizeof Reglages[0];

const Reglage* ReglageNomme(const char* nom) {
  for (const Reglage& r : Reglages)
    if (std::strcmp(r.nom, nom) == 0) return &r;
  return nullptr;
}

void ReglagesParDefaut() {
  for (const Reglage& r : Reglages) {
    if (r.cible == nullptr) continue;
    switch (r.cles[0].conversion) {
      case Conversion::Entier: *static_cast<int*>(r.cible) = static_cast<int>(r.defaut); break;
      case Conversion::Mot: static_cast<char*>(r.cible)[0] = '\0'; break;
      default: *static_cast<double*>(r.cible) = r.defaut; break;
    }
  }
}

namespace {

// A frequency key stores the period: each matching line converts, then inverts.
void LectureCleFrequence(std::FILE* f, const char* cle, double* periode) {
  PourChaqueLigneCle(f, cle, [&](const char* ligne) {
    const char* champ = ChampValeur(ligne);
    double v;
    if (champ != nullptr && std::sscanf(champ, "%lf", &v) == 1) *periode = 1.0 / v;
  }, periode);
}

}  // namespace

namespace {

bool Blancs(const char* p) {
  for (; *p != '\0'; p++)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  return true;
}

// The value field without its line end, for messages.
std::string ValeurLue(const char* champ) {
  std::string v = champ;
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return v;
}

[[noreturn]] void RefusValeur(const Reglage& r, const char* champ) {
  const bool entier = r.cles[0].conversion == Conversion::Entier;
  ArretSurErreur("Error: %s must be %s%s, not \"%.60s\"\n", r.nom, entier ? "a whole number: " : "", r.permis,
                 ValeurLue(champ).c_str());
}

// Every line of the key read whole into the row's target, the last winning.
void LectureCleEntiere(std::FILE* f, const Reglage& r, const CleReglage& c) {
  PourChaqueLigneCle(f, c.texte, [&](const char* ligne) {
    const char* champ = ChampValeur(ligne);
    if (champ == nullptr) return;
    const char* debut = champ;
    while (*debut == ' ' || *debut == '\t') debut++;
    char* fin = nullptr;
    errno = 0;
    if (c.conversion == Conversion::Entier) {
      // Decimal digits only: "010" is ten, not eight.
      const char* chiffres = debut + (*debut == '-' || *debut == '+');
      const long long v = std::strtoll(debut, &fin, 10);
      if (*chiffres < '0' || *chiffres > '9' || fin == debut || !Blancs(fin) || errno == ERANGE || v < INT_MIN ||
          v > INT_MAX)
        RefusValeur(r, champ);
      *static_cast<int*>(r.cible) = static_cast<int>(v);
    } else {
      const double v = std::strtod(debut, &fin);
      if (fin == debut || !Blancs(fin) || !std::isfinite(v)) RefusValeur(r, champ);
      *static_cast<double*>(r.cible) = v;
    }
  }, r.cible);
}

}  // namespace

int LectureReglage(std::FILE* f, const Reglage& r, char* mot, int taille) {
  int lignes = 0;
  for (const CleReglage* c = r.cles; c->texte != nullptr; c++) {
    if (r.valeurEntiere && (c->conversion == Conversion::Entier || c->conversion == Conversion::Reel)) {
      LectureCleEntiere(f, r, *c);
      continue;
    }
    switch (c->conversion) {
      case Conversion::Entier: LectureCleEntier(f, c->texte, static_cast<int*>(r.cible)); break;
      case Conversion::Reel: LectureCleReel(f, c->texte, static_cast<double*>(r.cible)); break;
      case Conversion::Frequence: LectureCleFrequence(f, c->texte, static_cast<double*>(r.cible)); break;
      case Conversion::Mot:
        lignes += mot != nullptr ? LectureCleMot(f, c->texte, mot, taille)
                                 : LectureCleMot(f, c->texte, static_cast<char*>(r.cible), r.taille);
        break;
    }
  }
  return lignes;
}

int LectureReglages(std::FILE* f, Etape etape) {
  int lignes = 0;
  for (const Reglage& r : Reglages)
    if (r.etape == etape) lignes += LectureReglage(f, r);
  return lignes;
}
