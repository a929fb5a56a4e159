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

#include "grid/grid.h"
#include "input/input.h"
#include "input/input_internal.h"
#include "common/common.h"

double Vmax, H;
double Duree, CoeffDeltaT;
int ConditionBordXm, ConditionBordXp, ConditionBordYm, ConditionBordYp;
double CoeffPML;
int W;
double VmaxPML;
int TypePML = 0;
double ReflexionCPML = 160.0;
double AlphaCPML = -1.0;
double KappaCPML = 1.0;
double RatioMPML = 0.0;
int SourceType;
double DeltaT, DeltaTsurH;
int IndiceTempsMax, IndiceTempsImage, IndiceTempsRecepteurs;

double PeriodImage, PeriodRecepteurs;
int IndiceTempsAffichageTempsRestant;
int NumberSelectedSnapshots;
int* SnapshotsTimeSelection = nullptr;

static void LiberationSelection() {
  std::free(SnapshotsTimeSelection);
  SnapshotsTimeSelection = nullptr;
}
static const bool LiberationInscrite = InscriptionLiberation(LiberationSelection);
int IsSkipFileCreated, IsDoneFileCreated, Is_TR_mode_with_initial_condition;
int RcvDwnSmplng;
char ImageFolder[500];
int FoundImageFolder;

void (*ObservateurCle)(const char* cle, const void* cible, long debut, long fin) = nullptr;

// Offset of the value field: the 32nd character of a key line.
constexpr std::size_t ColonneValeur = 31;

const char* ChampValeur(const char* ligne) {
  return std::strlen(ligne) > ColonneValeur ? ligne + ColonneValeur : nullptr;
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

// A frequency key stores the period: each matching line converts, then inverts.
static void LectureCleFrequence(std::FILE* f, const char* cle, double* periode) {
  PourChaqueLigneCle(f, cle, [&](const char* ligne) {
    const char* champ = ChampValeur(ligne);
    double v;
    if (champ != nullptr && std::sscanf(champ, "%lf", &v) == 1) *periode = 1.0 / v;
  }, periode);
}

static void ValeursParDefaut() {
  Vmax = 1.5;
  H = 0.1;
  TypeAbsorption = 0;
  Duree = 0.0;
  CoeffDeltaT = 0.99;
  ConditionBordXm = ConditionBordXp = ConditionBordYm = ConditionBordYp = 0;
  CoeffPML = 80.0;
  W = 40;
  VmaxPML = 1.5;
  TypePML = 0;
  ReflexionCPML = 160.0;
  AlphaCPML = -1.0;
  KappaCPML = 1.0;
  RatioMPML = 0.0;
  SourceType = 1;
  PeriodImage = 1.0;
  PeriodRecepteurs = 100.0;
  IndiceTempsAffichageTempsRestant = 1;
  NumberSelectedSnapshots = 0;
  std::free(SnapshotsTimeSelection);
  SnapshotsTimeSelection = nullptr;
  IsSkipFileCreated = IsDoneFileCreated = Is_TR_mode_with_initial_condition = 0;
  SnapshotV = SnapshotEc = SnapshotVx = SnapshotVy = SnapshotUx = SnapshotUy = 0;
  SnapshotTxx = SnapshotTyy = SnapshotTxy = SnapshotCurl = SnapshotDiv = 0;
  SnapshotMaxV = SnapshotMaxEc = SnapshotMaxVx = SnapshotMaxVy = 0;
  SnapshotMaxTxx = SnapshotMaxTyy = SnapshotMaxTxy = SnapshotMaxCurl = SnapshotMaxDiv = 0;
  RcvDwnSmplng = 1;
  ImageFolder[0] = '\0';
  FoundImageFolder = 0;
  ListesBarrettesAZero();
}

// Number of steps in a period: trunc(periode/DeltaT + 1).  A period too long
// for the counter (or a frequency of 0) simply never comes during the run.
static int PasDePeriode(double periode) {
  const double pas = periode / DeltaT + 1.0;
  if (std::isnan(pas)) ArretSurErreur("Error: invalid record period\n");
  return TronqueEntier(pas);
}

static void CalculPasDeTemps() {
  DeltaT = (CoeffDeltaT * H) / (1.4142135623730951 * Vmax);
  DeltaTsurH = DeltaT / H;
  if (!(Vmax > 0.0) || !(H > 0.0) || !(CoeffDeltaT > 0.0) || !std::isfinite(DeltaT) || !(DeltaT > 0.0))
    ArretSurErreur("Error: Vmax, Grid Step and CFL Coefficient must be positive\n");
  const double pas = Duree / DeltaT + 1.0;
  if (!std::isfinite(pas) || pas > 2147483647.0) ArretSurErreur("Error: simulation length too large\n");
  IndiceTempsMax = TronqueEntier(pas);
  IndiceTempsImage = PasDePeriode(PeriodImage);
  IndiceTempsRecepteurs = PasDePeriode(PeriodRecepteurs);
}

// Each line with the key gives a count and is followed by that many times
// (us, separated by any white space), stored as the nearest step.
static void LectureSnapshotsSelectionnes(std::FILE* f) {
  PourChaqueLigneCle(f, "Number of selected Snapshots", [&](const char* ligne) {
    const char* champ = ChampValeur(ligne);
    int n;
    if (champ != nullptr && std::sscanf(champ, "%i", &n) == 1) NumberSelectedSnapshots = n;
    // A negative count means no list: the periodic schedule stays in force.
    if (NumberSelectedSnapshots < 0) NumberSelectedSnapshots = 0;
    // More snapshots than steps cannot all be taken: refused before the list
    // takes memory or prints a step.
    if (NumberSelectedSnapshots > IndiceTempsMax) ArretSurErreur("Error: more selected snapshots than time steps\n");
    std::free(SnapshotsTimeSelection);
    SnapshotsTimeSelection = AllocationTableau<int>(NumberSelectedSnapshots);
    double t = 0.0;
    for (int k = 0; k < NumberSelectedSnapshots; k++) {
      double lu;
      if (std::fscanf(f, "%lf", &lu) == 1) t = lu;
      SnapshotsTimeSelection[k] = TronqueEntier(std::floor(t / DeltaT + 0.5));
      std::printf("%i \n", SnapshotsTimeSelection[k]);
    }
  }, &NumberSelectedSnapshots);
}

static void VerificationCouches() {
  const bool absorbant =
      ConditionBordXm == 0 || ConditionBordXp == 0 || ConditionBordYm == 0 || ConditionBordYp == 0;
  if (W < 0 || (W == 0 && absorbant))
    ArretSurErreur("Error: PML Thickness must be at least 1 when an edge is absorbing\n");
  const long long w = W, n = (X > Y ? X : Y) + 1LL;
  const long long limite = 2147483648LL;
  if (2 * w + 1 >= limite || w + 1 >= limite || (absorbant && ((w + 1) * n >= limite || (w + 1) * (w + 1) >= limite)))
    ArretSurErreur("Error: PML Thickness too large\n");
  if (TypePML != 0 && TypePML != 1) ArretSurErreur("Error: PML Type must be 0 (split) or 1 (convolutional)\n");
  if (!(ReflexionCPML >= 0.0) || !std::isfinite(ReflexionCPML))
    ArretSurErreur("Error: CPML Reflection must be a level of 0 dB or more\n");
  if (!(KappaCPML >= 1.0) || !std::isfinite(KappaCPML)) ArretSurErreur("Error: CPML Kappa must be at least 1\n");
  if (std::isnan(AlphaCPML) || !std::isfinite(AlphaCPML))
    ArretSurErreur("Error: CPML Alpha must be a finite number of 1/us\n");
  if (!(RatioMPML >= 0.0) || !std::isfinite(RatioMPML)) ArretSurErreur("Error: MPML Ratio must not be negative\n");
}

// The switches of the recorded quantities: for each, its keys in turn, the
// last readable line of the last key present winning.
static void LectureInterrupteurs(std::FILE* f) {
  for (int k = 0; k < NbGrandeurs; k++)
    for (const char* const* cle = Grandeurs[k].cles; *cle != nullptr; cle++)
      LectureCleEntier(f, *cle, Grandeurs[k].interrupteur);
}

static void VerificationCadences() {
  const bool periodique = NumberSelectedSnapshots == 0;
  if (RcvDwnSmplng < 1 || IndiceTempsRecepteurs < 1 || (periodique && IndiceTempsImage < 1))
    ArretSurErreur("Error: record periods and downsampling must give at least one step\n");
}

std::FILE* OuvertureParametres(char* chemin) {
  ConstruireChemin(chemin, TailleChemin, Repertoire, "Parametres.ini2D");
  std::FILE* f = OuvertureEntree(chemin);
  if (f != nullptr) return f;
  ConstruireChemin(chemin, TailleChemin, Repertoire, "Parameters.ini2D");
  return OuvertureEntree(chemin);
}

void LectureParametres() {
  char chemin[TailleChemin];
  std::FILE* f = OuvertureParametres(chemin);
  if (f == nullptr) ArretSurErreur("Parametres.ini2D NOT FOUND ...\n");

  ValeursParDefaut();

  LectureCleReel(f, "Vmax    ", &Vmax);
  LectureCleReel(f, "Grid Step", &H);
  LectureCleEntier(f, "Absorption Type", &TypeAbsorption);
  LectureCleReel(f, "Simulation Length", &Duree);
  LectureCleReel(f, "DeltaT Coefficient", &CoeffDeltaT);
  LectureCleReel(f, "CFL Coefficient", &CoeffDeltaT);

  LectureCleReel(f, "Snapshots Record Period", &PeriodImage);
  LectureCleReel(f, "Image Record Period", &PeriodImage);
  LectureCleFrequence(f, "Data Record Frequency", &PeriodImage);
  LectureCleReel(f, "Signals Refresh Period", &PeriodRecepteurs);
  LectureCleFrequence(f, "Receivers Record Frequency", &PeriodRecepteurs);
  LectureCleEntier(f, "Time information step period", &IndiceTempsAffichageTempsRestant);

  CalculPasDeTemps();

  LectureSnapshotsSelectionnes(f);

  LectureCleEntier(f, "Xm Boundary", &ConditionBordXm);
  LectureCleEntier(f, "X1_low Boundary", &ConditionBordXm);
  LectureCleEntier(f, "Xp Boundary", &ConditionBordXp);
  LectureCleEntier(f, "X1_high Boundary", &ConditionBordXp);
  LectureCleEntier(f, "Ym Boundary", &ConditionBordYm);
  LectureCleEntier(f, "X2_low Boundary", &ConditionBordYm);
  LectureCleEntier(f, "Yp Boundary", &ConditionBordYp);
  LectureCleEntier(f, "X2_high Boundary", &ConditionBordYp);

  LectureCleReel(f, "Attenuation coeff.in PML", &CoeffPML);
  LectureCleReel(f, "PML Efficiency", &CoeffPML);
  LectureCleEntier(f, "PML Width W", &W);
  LectureCleEntier(f, "PML Thickness", &W);
  LectureCleReel(f, "Vmax in PML", &VmaxPML);
  LectureCleEntier(f, "PML Type", &TypePML);
  LectureCleReel(f, "CPML Reflection", &ReflexionCPML);
  LectureCleReel(f, "CPML Alpha", &AlphaCPML);
  LectureCleReel(f, "CPML Kappa", &KappaCPML);
  LectureCleReel(f, "MPML Ratio", &RatioMPML);
  // A negative efficiency makes the layers amplify what enters them.
  if (!(CoeffPML >= 0.0)) ArretSurErreur("Error: PML Efficiency must not be negative\n");
  VerificationCouches();

  LectureListesMateriaux(f);

  LectureCleEntier(f, "Is skip file created", &IsSkipFileCreated);
  LectureCleEntier(f, "Is done file created", &IsDoneFileCreated);
  LectureCleEntier(f, "Time Reversal mode", &Is_TR_mode_with_initial_condition);

  LectureInterrupteurs(f);

  LectureCleEntier(f, "Receivers Downsampling", &RcvDwnSmplng);
  if (LectureCleMot(f, "Images Folder", ImageFolder, sizeof ImageFolder) > 0) FoundImageFolder = 1;
  VerificationCadences();

  LectureCleEntier(f, "Type of Source", &SourceType);

  LectureListesBarrettes(f);

  if (ModePhotoAc == 1) {
    LectureListeCoefficientsPhotoAc(f);
    LectureSignalPhotoAc(f);
  }

  std::fclose(f);
}
