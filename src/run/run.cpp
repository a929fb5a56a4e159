// Start-up from the command line and the run directory, the time loop and
// the end of the run.
#include "run/run.h"

#include <fcntl.h>
#include <omp.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <string>

#include "grid/grandeurs.h"
#include "grid/grid.h"
#include "input/input.h"
#include "common/attente.h"
#include "pml/pml.h"
#include "recording/recording.h"
#include "run/equipe.h"
#include "solver/solver.h"
#include "step/step.h"
#include "sources/sources.h"

Deroulement deroulement;

static const char* const Version = "2D.2012.04.26";

// Best-effort marker or version file: a failure to create it is not an error.
static void FichierMarqueur(const char* chemin, const char* contenu) {
  std::FILE* f = std::fopen(chemin, "w");
  if (f == nullptr) return;
  std::fputs(contenu, f);
  std::fclose(f);
}

static std::FILE* OuvertureRepertoire(const char* nom, const char* mode) {
  char chemin[TailleChemin];
  ConstruireChemin(chemin, sizeof chemin, parametres.Repertoire, nom);
  return std::fopen(chemin, mode);
}

// The geometry map stays open from its header to the loading of its cells.

static void OuvertureCarte() {
  std::FILE* p = OuvertureEntree(parametres.NomParametres);
  char nomCarte[TailleChemin] = "";
  if (p != nullptr) {
    LectureReglage(p, *ReglageNomme("Map"), nomCarte, sizeof nomCarte);
    std::fclose(p);
  }
  if (nomCarte[0] != '\0')
    std::strcpy(parametres.NomCarte, nomCarte);
  else
    ConstruireChemin(parametres.NomCarte, sizeof parametres.NomCarte, parametres.Repertoire, "carte.map2D");
  deroulement.FichierCarte = OuvertureEntree(parametres.NomCarte);
  if (deroulement.FichierCarte == nullptr) {
    ConstruireChemin(parametres.NomCarte, sizeof parametres.NomCarte, parametres.Repertoire, "Geometry.map2D");
    deroulement.FichierCarte = OuvertureEntree(parametres.NomCarte);
  }
  if (deroulement.FichierCarte == nullptr) ArretSurErreur("Problem opening map file: File not found...\n");
  grille.X = grille.Y = 0;
  LectureEntier32(deroulement.FichierCarte, &grille.X);
  LectureEntier32(deroulement.FichierCarte, &grille.Y);
  if (grille.X <= 0 || grille.Y <= 0 || (static_cast<long long>(grille.X) + 1) * (static_cast<long long>(grille.Y) + 1) >= 2147483648LL)
    ArretSurErreur("Error: invalid grid size in map file\n");
}


static void VerificationCartePhotoAc() {
  std::FILE* p = OuvertureEntree(parametres.NomParametres);
  parametres.NomCartePhotoAc[0] = '\0';
  if (p != nullptr) {
    LectureReglage(p, *ReglageNomme("Photoacoustic map"), parametres.NomCartePhotoAc, sizeof parametres.NomCartePhotoAc);
    std::fclose(p);
  }
  parametres.ModePhotoAc = 0;
  if (parametres.NomCartePhotoAc[0] == '\0') return;
  std::FILE* f = OuvertureEntree(parametres.NomCartePhotoAc);
  if (f == nullptr) ArretSurErreur("Problem with the photoacoustic map:file not found...\n");
  LectureEntier32(f, &milieu.XPhotoAc);
  LectureEntier32(f, &milieu.YPhotoAc);
  std::fclose(f);
  if (milieu.XPhotoAc != grille.X || milieu.YPhotoAc != grille.Y)
    ArretSurErreur("Error: sizes of the photoacoustic map and medium map do not match!\n");
  parametres.ModePhotoAc = 1;
}

// Cells missing from a short map keep material 0.
static void ChargementCartes() {
  const std::size_t n = static_cast<std::size_t>(grille.X) * static_cast<std::size_t>(grille.Y);
  std::size_t lus = std::fread(grille.Carte, 1, n, deroulement.FichierCarte);
  std::fclose(deroulement.FichierCarte);
  deroulement.FichierCarte = nullptr;
  // A time step beyond the limit of a material of the map grows without bound.
  VerificationLimiteStabiliteCarte(grille.Carte, static_cast<long long>(n));
  if (parametres.ModePhotoAc != 1) return;
  std::FILE* f = OuvertureEntree(parametres.NomCartePhotoAc);
  if (f == nullptr) return;
  LectureEntier32(f, &milieu.XPhotoAc);
  LectureEntier32(f, &milieu.YPhotoAc);
  lus = std::fread(grille.CartePhotoAc, 1, n, f);
  (void)lus;
  std::fclose(f);
}

void LectureEntrees() {
  if (const Grandeur* g = GrandeurSansCalcul())
    ArretSurErreur("Error: the quantity %s has neither a stored field nor a computation\n", g->nom);
  CreationTablesMateriaux();

  std::FILE* p = OuvertureParametres(parametres.NomParametres);
  if (p == nullptr) ArretParametresIntrouvables("Parameters.ini2D");
  std::fclose(p);

  OuvertureCarte();
  VerificationCartePhotoAc();
  LectureParametres();
}

// "skip" is created exclusively, so that of two batch processes started on the
// same directory only one runs it, and it stays locked (flock, exclusive) for
// as long as the run lives: the kernel releases the lock however the process
// ends, so a "skip" that can be locked marks a run that is no longer running.
// It is never seen unlocked: a temporary file beside it is created and locked
// first, then linked to the name "skip" (which fails when "skip" exists).
static int DescripteurSkip = -1;

static int CreationVerrouillee(const char* chemin) {
  const int fd = ::open(chemin, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) ::flock(fd, LOCK_EX);  // a new file: nobody else can hold it
  return fd;
}

static void CreationSkip() {
  char chemin[TailleChemin], provisoire[TailleChemin];
  ConstruireChemin(chemin, sizeof chemin, parametres.Repertoire, "skip");
  ConstruireChemin(provisoire, sizeof provisoire, chemin, ".", std::to_string(::getpid()).c_str());
  const int fd = CreationVerrouillee(provisoire);
  if (fd >= 0) {
    const bool lie = ::link(provisoire, chemin) == 0;
    const int erreur = errno;
    ::unlink(provisoire);
    if (lie) {
      DescripteurSkip = fd;
      return;
    }
    ::close(fd);
    if (erreur == EEXIST) ArretSurErreur("skip file found...\n");
  }
  // A file system without hard links: exclusive creation, then the lock.
  DescripteurSkip = CreationVerrouillee(chemin);
  if (DescripteurSkip < 0 && errno == EEXIST) ArretSurErreur("skip file found...\n");
}


void Demarrage(int argc, char** argv) {
  // A file-size limit then fails the write (EFBIG), reported like a full disk,
  // instead of killing the run without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  std::memset(parametres.Repertoire, 0, sizeof parametres.Repertoire);
  std::memset(parametres.NomParametres, 0, sizeof parametres.NomParametres);
  if (argc < 2) {
    char nom[TailleChemin];
    ConstruireChemin(nom, sizeof nom, Version, ".ver");
    FichierMarqueur(nom, Version);
    ArretSansMessage();
  }
  if (std::strlen(argv[1]) >= sizeof parametres.Repertoire) ArretSurErreur("Error: path too long: %.60s\n", argv[1]);
  std::strcpy(parametres.Repertoire, argv[1]);
  deroulement.TempsDebut = std::time(nullptr);

  std::FILE* skip = OuvertureRepertoire("skip", "rb");
  if (skip != nullptr) {
    std::fclose(skip);
    ArretSurErreur("skip file found...\n");
  }
  {
    // Never over the parameter file, whatever the links say.
    char nom[TailleChemin];
    ConstruireChemin(nom, sizeof nom, parametres.Repertoire, Version, ".ver");
    bool parametresVises = false;
    for (const char* p : {"Parametres.ini2D", "Parameters.ini2D"}) {
      const std::string chemin = std::string(parametres.Repertoire) + p;
      struct stat etat;
      if (::stat(chemin.c_str(), &etat) == 0 && MemeFichier(chemin, nom)) parametresVises = true;
    }
    if (!parametresVises) FichierMarqueur(nom, Version);
  }
  if (crochets.AvantLectureEntrees != nullptr) crochets.AvantLectureEntrees();
  LectureEntrees();
  EquipeSelonGrille();
  if (argc >= 3 && parametres.IndiceTempsAffichageTempsRestant < 1)
    ArretSurErreur("Error: record periods and downsampling must give at least one step\n");
  VerificationCollisions();

  VerificationMemoire();
  AllocationGrilles();
  ChargementCartes();
  ChargementConditionsInitiales();
  if (parametres.IsSkipFileCreated != 0) CreationSkip();
  // A "done" left by an earlier run must not mark this one finished before it is.
  if (parametres.IsDoneFileCreated != 0) {
    char chemin[TailleChemin];
    ConstruireChemin(chemin, sizeof chemin, parametres.Repertoire, "done");
    std::remove(chemin);
  }
  deroulement.NumeroImage = 0;
  DemarrageRetournementTemporel();
  if (crochets.AvantPremierPas != nullptr) crochets.AvantPremierPas();

  std::printf("Running %s\n", parametres.Repertoire);
  AffichageStartTime();
}

static bool InstantImage(int n) {
  if (parametres.NumberSelectedSnapshots != 0)
    return deroulement.NumeroImage < parametres.NumberSelectedSnapshots && parametres.SnapshotsTimeSelection[deroulement.NumeroImage] == n;
  return (n + 1) % parametres.IndiceTempsImage == 0;
}

namespace {

// The time loop's arguments, and the state its first thread keeps between
// the pieces of a step (only that thread reads or writes them inside the
// loop's region, apart from autreEquipe, written between two waits).
bool progressionBoucle = false;
bool pasUniqueBoucle = false;
int pasPremier = 0;
bool autreEquipe = false;

// Whether the step integrates displacements (their snapshots are recorded).
bool Deplacements() { return (Grandeurs[SnapshotUx].interrupteur != 0 && grille.Ux != nullptr) || (Grandeurs[SnapshotUy].interrupteur != 0 && grille.Uy != nullptr); }

// Whether step n ends on a piece of the first thread alone, after the whole
// step: files written, a console line, the single-step trial, any of which
// may end the program (the others must be waiting then).  Read by every
// thread before the first thread changes anything it depends on.
bool FinSeparee(int n) {
  return InstantImage(n) || (n + 1) % parametres.IndiceTempsRecepteurs == 0 ||
         (progressionBoucle && (pasUniqueBoucle || n % parametres.IndiceTempsAffichageTempsRestant == 0));
}

// The first thread's end of step n, once the stress sources are applied:
// the receivers' samples (unless already taken), the files and the console,
// then IndiceTemps and the team of the next step.
void FinDePas(int n, bool echantillons) {
  if (echantillons && n % parametres.RcvDwnSmplng == 0) MAJBarretteRecepteurs();
  if (InstantImage(n)) {
    deroulement.NumeroImage++;
    SauvegardeSnapshot(deroulement.NumeroImage);
    RecordMaxSnapshot();
  }
  if ((n + 1) % parametres.IndiceTempsRecepteurs == 0) SauvegardeRecepteurs();
  if (progressionBoucle) {
    if (n % parametres.IndiceTempsAffichageTempsRestant == 0) AffichageTempsRestant();
    if (pasUniqueBoucle) {
      // Trial of a single step: free the directory again for the real run.
      if (parametres.IsSkipFileCreated != 0) {
        char chemin[TailleChemin];
        ConstruireChemin(chemin, sizeof chemin, parametres.Repertoire, "skip");
        std::remove(chemin);
      }
      ArretSansMessage();
    }
  }
  IndiceTemps = n + 1;
  autreEquipe = false;
  if (n + 1 < parametres.IndiceTempsMax) {
    ChoixEquipe(n + 1);
    autreEquipe = EquipeAChanger();
  }
}

// Beside the stress rows of the layers, on the first thread, once every grid
// node holds its value of the end of the step: the stress sources, the
// receivers' samples, and the rest of the step's end when it writes nothing.
// Memory only: nothing here ends the program.
void PendantCouches() {
  const int n = pasPremier;
  SourcesPas();
  if (n % parametres.RcvDwnSmplng == 0) MAJBarretteRecepteurs();
  if (!FinSeparee(n)) FinDePas(n, false);
}

// Whether the stress sources come right after the step, nothing on the team
// (viscosity, displacements, maximum maps) in between.
bool SourcesApresPas() { return parametres.TypeAbsorption != 1 && !Deplacements() && !MaximaActifs(); }

// Step n on the team.  When the stress sources come right after it, they and
// the receivers' samples are taken beside the layers (PendantCouches), with
// the end of the step when it writes nothing (returns false).  Otherwise the
// team goes on to the viscosity, the displacements and the maximum maps,
// with the stress sources on the first thread before the last two; returns
// true, the end of the step (and the stress sources when nothing came after
// them but the viscosity) still to be done.
bool CalculPas(int n, bool pendant) {
  if (omp_get_thread_num() == 0) pasPremier = n;
  if (parametres.TypeAbsorption == 1) ParLePremier([] { SauvegardeVitesseOld(EtatRun()); });
  CalculPasVitessesContraintes(SourcesVitessesPresentes() ? SourcesVitessesLignes : nullptr,
                               pendant ? PendantCouches : nullptr);
  if (pendant) return false;
  if (parametres.TypeAbsorption == 1) CalculViscosite(EtatRun());
  if (Deplacements() || MaximaActifs()) {
    ParLePremier(SourcesPas);
    ComputeDisplacement(EtatRun());
    if (MaximaActifs()) UpdateMaxSnapshot();
  }
  return true;
}

}  // namespace

void SourcesPas() {
  if (parametres.ModePhotoAc == 1) SourcesPhotoAc();
  SourcesContraintes();
}

void PasDeTemps() {
  const int n = IndiceTemps;
  const bool sources = !Deplacements() && !MaximaActifs();
  CalculPas(n, false);
  ParLePremier([n, sources] {
    if (sources) SourcesPas();
    if (n % parametres.RcvDwnSmplng == 0) MAJBarretteRecepteurs();
    if (InstantImage(n)) {
      deroulement.NumeroImage++;
      SauvegardeSnapshot(deroulement.NumeroImage);
      RecordMaxSnapshot();
    }
    if ((n + 1) % parametres.IndiceTempsRecepteurs == 0) SauvegardeRecepteurs();
  });
}

namespace {

// The steps from IndiceTemps on, taken by every thread of the team (the
// first one alone for the sources, the writes, the console and the choice of
// the team), until the last step or until the time loop chooses another team.
// The first thread alone changes IndiceTemps, NumeroImage and the team,
// between two waits of the team.
void PasEnEquipe() {
  ParLePremier(PreparationPas);
  for (;;) {
    const int n = IndiceTemps;
    if (n >= parametres.IndiceTempsMax) return;
    const bool separee = FinSeparee(n);
    const bool pendant = SourcesApresPas();
    const bool sourcesApres = !pendant && !Deplacements() && !MaximaActifs();
    if (CalculPas(n, pendant)) {
      ParLePremier([n, sourcesApres] {
        if (sourcesApres) SourcesPas();
        FinDePas(n, true);
      });
    } else if (separee) {
      ParLePremier([n] { FinDePas(n, false); });
    }
    VerificationStabilite(n);
    if (autreEquipe) return;
  }
}

}  // namespace

// One parallel region for as long as the team stays the same: its threads
// wait for one another on the program's own barrier, and the runtime's waits
// come only at a change of team.
void BoucleTemporelle(int nbArguments) {
  progressionBoucle = nbArguments >= 3;
  pasUniqueBoucle = nbArguments == 4;
  IndiceTemps = 0;
  if (parametres.IndiceTempsMax > 0) ChoixEquipe(0);
  while (IndiceTemps < parametres.IndiceTempsMax) {
    AppliquerEquipe();
#pragma omp parallel if (static_cast<long long>(grille.X) * grille.Y >= SeuilParallele)
    PasEnEquipe();
  }
}

int FinDeCalcul() {
  RecordMaxSnapshot();
  AffichageEndTime();
  AffichageDureeSimul();
  SauvegardeRecepteurs();
  LiberationMemoire();
  if (parametres.IsDoneFileCreated != 0) {
    char chemin[TailleChemin];
    ConstruireChemin(chemin, sizeof chemin, parametres.Repertoire, "done");
    FichierMarqueur(chemin, "");
  }
  return 0;
}
