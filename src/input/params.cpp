// Parameter file: the key-scanning rule, the general keys, the derived time
// step and step counts, the recording switches and the snapshot schedule.
//
// A key line holds the key somewhere in its first 31 characters and its value
// from the 32nd character on.  Every key is scanned over the whole file in a
// fixed order; every matching line is applied, so the last readable line wins,
// and of two aliases the one scanned later wins.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "grid/grid.h"
#include "input/input.h"
#include "input/input_internal.h"
#include "input/reglages.h"
#include "common/common.h"
#include "common/stencils.h"


const VueEtat& EtatRun() {
  static const VueEtat etat{grille, milieu, parametres};
  return etat;
}

static void LiberationSelection() {
  std::free(parametres.SnapshotsTimeSelection);
  parametres.SnapshotsTimeSelection = nullptr;
}
static const bool LiberationInscrite = InscriptionLiberation(LiberationSelection);


const char* ChampValeur(const char* ligne) {
  return std::strlen(ligne) > static_cast<std::size_t>(ColonneValeur) ? ligne + ColonneValeur : nullptr;
}

void LectureLigne(std::FILE* f, char* ligne) {
  if (std::fgets(ligne, TailleLigne, f) == nullptr) ligne[0] = '\0';
}

void LectureCleEntier(std::FILE* f, const char* cle, int* valeur) {
  PourChaqueLigneCle(f, cle, [&](const char* ligne) {
    const char* champ = ChampValeur(ligne);
    int v;
    if (champ != nullptr && std::sscanf(champ, "%i", &v) == 1) *valeur = v;
  }, valeur);
}

void LectureCleReel(std::FILE* f, const char* cle, double* valeur) {
  PourChaqueLigneCle(f, cle, [&](const char* ligne) {
    const char* champ = ChampValeur(ligne);
    double v;
    if (champ != nullptr && std::sscanf(champ, "%lf", &v) == 1) *valeur = v;
  }, valeur);
}

int LectureCleMot(std::FILE* f, const char* cle, char* mot, int taille) {
  int lignes = 0;
  PourChaqueLigneCle(f, cle, [&](const char* ligne) {
    lignes++;
    const char* champ = ChampValeur(ligne);
    char v[TailleLigne];
    if (champ == nullptr || std::sscanf(champ, "%499s", v) != 1) return;
    if (std::strlen(v) >= static_cast<std::size_t>(taille)) ArretSurErreur("Error: path too long: %.60s\n", v);
    std::strcpy(mot, v);
  }, mot);
  return lignes;
}

static void ValeursParDefaut() {
  ReglagesParDefaut();
  parametres.NumberSelectedSnapshots = 0;
  std::free(parametres.SnapshotsTimeSelection);
  parametres.SnapshotsTimeSelection = nullptr;
  for (int k = 0; k < NbGrandeurs; k++) Grandeurs[k].interrupteur = 0;
  parametres.FoundImageFolder = 0;
  ListesBarrettesAZero();
}

// Number of steps in a period: trunc(periode/DeltaT + 1).  A period too long
// for the counter (or a frequency of 0) simply never comes during the run.
static int PasDePeriode(double periode) {
  const double pas = periode / parametres.DeltaT + 1.0;
  if (std::isnan(pas)) ArretSurErreur("Error: invalid record period\n");
  return TronqueEntier(pas);
}

// H / (sqrt 2 Vmax) for the second-order stencil; a wider stencil's limit is
// smaller by the sum of the magnitudes of its coefficients.
static void CalculPasDeTemps() {
  const StencilSpatial* stencil = StencilDOrdre(parametres.OrdreSpatial);
  if (stencil == nullptr)
    ArretSurErreur("Error: Spatial Order %i is not available: 2, 4, 6 or 8\n", parametres.OrdreSpatial);
  if (stencil->rayon == 1)
    parametres.DeltaT = (parametres.CoeffDeltaT * parametres.H) / (1.4142135623730951 * parametres.Vmax);
  else
    parametres.DeltaT =
        (parametres.CoeffDeltaT * parametres.H) / (1.4142135623730951 * parametres.Vmax * stencil->sommeModules);
  parametres.DeltaTsurH = parametres.DeltaT / parametres.H;
  if (!(parametres.Vmax > 0.0) || !(parametres.H > 0.0) || !(parametres.CoeffDeltaT > 0.0) || !std::isfinite(parametres.DeltaT) || !(parametres.DeltaT > 0.0))
    ArretSurErreur("Error: Vmax, Grid Step and CFL Coefficient must be positive\n");
  const double pas = parametres.Duree / parametres.DeltaT + 1.0;
  if (!std::isfinite(pas) || pas > 2147483647.0) ArretSurErreur("Error: simulation length too large\n");
  parametres.IndiceTempsMax = TronqueEntier(pas);
  parametres.IndiceTempsImage = PasDePeriode(parametres.PeriodImage);
  parametres.IndiceTempsRecepteurs = PasDePeriode(parametres.PeriodRecepteurs);
}

// Each line with the key gives a count and is followed by that many times
// (us, separated by any white space), stored as the nearest step.
static void LectureInstantanesSelectionnes(std::FILE* f) {
  PourChaqueLigneCle(f, CleInstantanesSelectionnes, [&](const char* ligne) {
    const char* champ = ChampValeur(ligne);
    int n;
    if (champ != nullptr && std::sscanf(champ, "%i", &n) == 1) parametres.NumberSelectedSnapshots = n;
    // A negative count means no list: the periodic schedule stays in force.
    if (parametres.NumberSelectedSnapshots < 0) parametres.NumberSelectedSnapshots = 0;
    // More snapshots than steps cannot all be taken: refused before the list
    // takes memory or prints a step.
    if (parametres.NumberSelectedSnapshots > parametres.IndiceTempsMax) ArretSurErreur("Error: more selected snapshots than time steps\n");
    std::free(parametres.SnapshotsTimeSelection);
    parametres.SnapshotsTimeSelection = AllocationTableau<int>(parametres.NumberSelectedSnapshots);
    double t = 0.0;
    for (int k = 0; k < parametres.NumberSelectedSnapshots; k++) {
      double lu;
      if (std::fscanf(f, "%lf", &lu) == 1) t = lu;
      parametres.SnapshotsTimeSelection[k] = TronqueEntier(std::floor(t / parametres.DeltaT + 0.5));
      std::printf("%i \n", parametres.SnapshotsTimeSelection[k]);
    }
  }, &parametres.NumberSelectedSnapshots);
}

static void VerificationCouches() {
  const bool absorbant =
      parametres.ConditionBordXm == 0 || parametres.ConditionBordXp == 0 || parametres.ConditionBordYm == 0 || parametres.ConditionBordYp == 0;
  if (parametres.W < 0 || (parametres.W == 0 && absorbant))
    ArretSurErreur("Error: PML Thickness must be at least 1 when an edge is absorbing\n");
  const long long w = parametres.W, n = (grille.X > grille.Y ? grille.X : grille.Y) + 1LL;
  const long long limite = 2147483648LL;
  if (2 * w + 1 >= limite || w + 1 >= limite || (absorbant && ((w + 1) * n >= limite || (w + 1) * (w + 1) >= limite)))
    ArretSurErreur("Error: PML Thickness too large\n");
  if (parametres.TypePML != 0 && parametres.TypePML != 1) ArretSurErreur("Error: PML Type must be 0 (split) or 1 (convolutional)\n");
  if (!(parametres.ReflexionCPML >= 0.0) || !std::isfinite(parametres.ReflexionCPML))
    ArretSurErreur("Error: CPML Reflection must be a level of 0 dB or more\n");
  if (!(parametres.KappaCPML >= 1.0) || !std::isfinite(parametres.KappaCPML)) ArretSurErreur("Error: CPML Kappa must be at least 1\n");
  if (std::isnan(parametres.AlphaCPML) || !std::isfinite(parametres.AlphaCPML))
    ArretSurErreur("Error: CPML Alpha must be a finite number of 1/us\n");
  if (!(parametres.RatioMPML >= 0.0) || !std::isfinite(parametres.RatioMPML))
    ArretSurErreur("Error: MPML Ratio must not be negative\n");
  // Damping along a layer beyond the damping across it turns the layer into
  // a wall that grows what it holds (1000 and more grow within 2,000 steps).
  if (parametres.RatioMPML > 1.0) ArretSurErreur("Error: MPML Ratio must not be above 1\n");
}

// The switches of the recorded quantities: for each, its keys in turn, the
// last readable line of the last key present winning.
static void LectureInterrupteurs(std::FILE* f) {
  for (int k = 0; k < NbGrandeurs; k++)
    for (const char* const* cle = Grandeurs[k].cles; *cle != nullptr; cle++)
      LectureCleEntier(f, *cle, &Grandeurs[k].interrupteur);
}

static void VerificationCadences() {
  const bool periodique = parametres.NumberSelectedSnapshots == 0;
  if (parametres.RcvDwnSmplng < 1 || parametres.IndiceTempsRecepteurs < 1 || (periodique && parametres.IndiceTempsImage < 1))
    ArretSurErreur("Error: record periods and downsampling must give at least one step\n");
}

std::FILE* OuvertureParametres(char* chemin) {
  ConstruireChemin(chemin, TailleChemin, parametres.Repertoire, "Parametres.ini2D");
  std::FILE* f = OuvertureEntree(chemin);
  if (f != nullptr) return f;
  ConstruireChemin(chemin, TailleChemin, parametres.Repertoire, "Parameters.ini2D");
  return OuvertureEntree(chemin);
}

void ArretParametresIntrouvables(const char* nom) {
  // The directory's files are its name followed by theirs: a folder given
  // without its "/" is the most common reason, said on standard error.
  const std::size_t n = std::strlen(parametres.Repertoire);
  struct stat etat;
  if (n > 0 && parametres.Repertoire[n - 1] != '/' && ::stat(parametres.Repertoire, &etat) == 0 &&
      S_ISDIR(etat.st_mode))
    EcritureErreurStandard("%s is a folder, given without its \"/\": its files were looked for as %sParameters.ini2D; "
                           "run wave2d %s/\n",
                           parametres.Repertoire, parametres.Repertoire, parametres.Repertoire);
  ArretSurErreur("%s NOT FOUND ...\n", nom);
}

void LectureParametres() {
  char chemin[TailleChemin];
  std::FILE* f = OuvertureParametres(chemin);
  if (f == nullptr) ArretParametresIntrouvables("Parametres.ini2D");

  ValeursParDefaut();

  LectureReglages(f, Etape::Temps);

  CalculPasDeTemps();

  LectureInstantanesSelectionnes(f);

  LectureReglages(f, Etape::Couches);
  // A negative efficiency makes the layers amplify what enters them.
  if (!(parametres.CoeffPML >= 0.0)) ArretSurErreur("Error: PML Efficiency must not be negative\n");
  VerificationCouches();

  LectureListesMateriaux(f);

  LectureReglages(f, Etape::Marqueurs);

  LectureInterrupteurs(f);

  if (LectureReglages(f, Etape::Sorties) > 0) parametres.FoundImageFolder = 1;
  VerificationCadences();

  LectureReglages(f, Etape::Sources);

  LectureListesBarrettes(f);

  if (parametres.ModePhotoAc == 1) {
    LectureListeCoefficientsPhotoAc(f);
    LectureSignalPhotoAc(f);
  }

  std::fclose(f);
}
