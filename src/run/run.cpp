// Start-up from the command line and the run directory, the time loop and
// the end of the run.
#include "run/run.h"

#include <fcntl.h>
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
#include <string>

#include "grid/grid.h"
#include "input/input.h"
#include "common/attente.h"
#include "pml/pml.h"
#include "recording/recording.h"
#include "run/equipe.h"
#include "solver/solver.h"
#include "step/step.h"
#include "sources/sources.h"

std::time_t TempsDebut = 0;
int NumeroImage = 0;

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
  ConstruireChemin(chemin, sizeof chemin, Repertoire, nom);
  return std::fopen(chemin, mode);
}

// The geometry map stays open from its header to the loading of its cells.
std::FILE* FichierCarte = nullptr;
char NomParametres[TailleChemin];
char NomCarte[TailleChemin];

static void OuvertureCarte() {
  std::FILE* p = OuvertureEntree(NomParametres);
  char nomCarte[TailleChemin] = "";
  if (p != nullptr) {
    LectureCleMot(p, "Carte map2D file name", nomCarte, sizeof nomCarte);
    std::fclose(p);
  }
  if (nomCarte[0] != '\0')
    std::strcpy(NomCarte, nomCarte);
  else
    ConstruireChemin(NomCarte, sizeof NomCarte, Repertoire, "carte.map2D");
  FichierCarte = OuvertureEntree(NomCarte);
  if (FichierCarte == nullptr) {
    ConstruireChemin(NomCarte, sizeof NomCarte, Repertoire, "Geometry.map2D");
    FichierCarte = OuvertureEntree(NomCarte);
  }
  if (FichierCarte == nullptr) ArretSurErreur("Problem opening map file: File not found...\n");
  X = Y = 0;
  LectureEntier32(FichierCarte, &X);
  LectureEntier32(FichierCarte, &Y);
  if (X <= 0 || Y <= 0 || (static_cast<long long>(X) + 1) * (static_cast<long long>(Y) + 1) >= 2147483648LL)
    ArretSurErreur("Error: invalid grid size in map file\n");
}

char NomCartePhotoAc[TailleChemin];

static void VerificationCartePhotoAc() {
  std::FILE* p = OuvertureEntree(NomParametres);
  NomCartePhotoAc[0] = '\0';
  if (p != nullptr) {
    LectureCleMot(p, "Photoacoustic Map", NomCartePhotoAc, sizeof NomCartePhotoAc);
    std::fclose(p);
  }
  ModePhotoAc = 0;
  if (NomCartePhotoAc[0] == '\0') return;
  std::FILE* f = OuvertureEntree(NomCartePhotoAc);
  if (f == nullptr) ArretSurErreur("Problem with the photoacoustic map:file not found...\n");
  LectureEntier32(f, &XPhotoAc);
  LectureEntier32(f, &YPhotoAc);
  std::fclose(f);
  if (XPhotoAc != X || YPhotoAc != Y)
    ArretSurErreur("Error: sizes of the photoacoustic map and medium map do not match!\n");
  ModePhotoAc = 1;
}

// Cells missing from a short map keep material 0.
static void ChargementCartes() {
  const std::size_t n = static_cast<std::size_t>(X) * static_cast<std::size_t>(Y);
  std::size_t lus = std::fread(Carte, 1, n, FichierCarte);
  std::fclose(FichierCarte);
  FichierCarte = nullptr;
  if (ModePhotoAc != 1) return;
  std::FILE* f = OuvertureEntree(NomCartePhotoAc);
  if (f == nullptr) return;
  LectureEntier32(f, &XPhotoAc);
  LectureEntier32(f, &YPhotoAc);
  lus = std::fread(CartePhotoAc, 1, n, f);
  (void)lus;
  std::fclose(f);
}

void LectureEntrees() {
  CreationTablesMateriaux();

  std::FILE* p = OuvertureParametres(NomParametres);
  if (p == nullptr) ArretSurErreur("Parameters.ini2D NOT FOUND ...\n");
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
  ConstruireChemin(chemin, sizeof chemin, Repertoire, "skip");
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

void (*AvantLectureEntrees)() = nullptr;
void (*AvantPremierPas)() = nullptr;

void Demarrage(int argc, char** argv) {
  // A file-size limit then fails the write (EFBIG), reported like a full disk,
  // instead of killing the run without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  std::memset(Repertoire, 0, sizeof Repertoire);
  std::memset(NomParametres, 0, sizeof NomParametres);
  if (argc < 2) {
    char nom[TailleChemin];
    ConstruireChemin(nom, sizeof nom, Version, ".ver");
    FichierMarqueur(nom, Version);
    ArretSansMessage();
  }
  if (std::strlen(argv[1]) >= sizeof Repertoire) ArretSurErreur("Error: path too long: %.60s\n", argv[1]);
  std::strcpy(Repertoire, argv[1]);
  TempsDebut = std::time(nullptr);

  std::FILE* skip = OuvertureRepertoire("skip", "rb");
  if (skip != nullptr) {
    std::fclose(skip);
    ArretSurErreur("skip file found...\n");
  }
  {
    char nom[TailleChemin];
    ConstruireChemin(nom, sizeof nom, Repertoire, Version, ".ver");
    FichierMarqueur(nom, Version);
  }
  if (AvantLectureEntrees != nullptr) AvantLectureEntrees();
  LectureEntrees();
  EquipeSelonGrille();
  if (argc >= 3 && IndiceTempsAffichageTempsRestant < 1)
    ArretSurErreur("Error: record periods and downsampling must give at least one step\n");
  VerificationCollisions();

  VerificationMemoire();
  AllocationGrilles();
  ChargementCartes();
  ChargementConditionsInitiales();
  if (IsSkipFileCreated != 0) CreationSkip();
  // A "done" left by an earlier run must not mark this one finished before it is.
  if (IsDoneFileCreated != 0) {
    char chemin[TailleChemin];
    ConstruireChemin(chemin, sizeof chemin, Repertoire, "done");
    std::remove(chemin);
  }
  NumeroImage = 0;
  DemarrageRetournementTemporel();
  if (AvantPremierPas != nullptr) AvantPremierPas();

  std::printf("Running %s\n", Repertoire);
  AffichageStartTime();
}

static bool InstantSnapshot(int n) {
  if (NumberSelectedSnapshots != 0)
    return NumeroImage < NumberSelectedSnapshots && SnapshotsTimeSelection[NumeroImage] == n;
  return (n + 1) % IndiceTempsImage == 0;
}

namespace {

// The step's computations on the team, up to the stress sources; returns
// whether they are still to be applied, on the first thread alone, when
// nothing on the team comes after them before the writes.
bool CalculPas() {
  if (TypeAbsorption == 1) ParLePremier(SauvegardeVitesseOld);
  CalculPasVitessesContraintes(SourcesVitessesPresentes() ? SourcesVitessesLignes : nullptr);
  if (TypeAbsorption == 1) CalculViscosite();
  const bool deplacements = (SnapshotUx != 0 && Ux != nullptr) || (SnapshotUy != 0 && Uy != nullptr);
  if (!deplacements && !MaximaActifs()) return true;
  ParLePremier(SourcesPas);
  ComputeDisplacement();
  if (MaximaActifs()) UpdateMaxSnapshot();
  return false;
}

// The writes of step n, on the first thread.
void EcrituresPas(int n) {
  if (n % RcvDwnSmplng == 0) MAJBarretteRecepteurs();
  if (InstantSnapshot(n)) {
    NumeroImage++;
    SauvegardeSnapshot(NumeroImage);
    RecordMaxSnapshot();
  }
  if ((n + 1) % IndiceTempsRecepteurs == 0) SauvegardeRecepteurs();
}

}  // namespace

void SourcesPas() {
  if (ModePhotoAc == 1) SourcesPhotoAc();
  SourcesContraintes();
}

void PasDeTemps() {
  const int n = IndiceTemps;
  const bool sources = CalculPas();
  ParLePremier([n, sources] {
    if (sources) SourcesPas();
    EcrituresPas(n);
  });
}

namespace {

// The steps from IndiceTemps on, taken by every thread of the team (the
// first one alone for the sources, the writes, the console and the choice of
// the team), until the last step or until the time loop chooses another team.
// The first thread alone changes IndiceTemps, between two waits of the team.
void PasEnEquipe(bool progression, bool pasUnique) {
  static bool autreEquipe = false;
  ParLePremier(PreparationPas);
  for (;;) {
    const int n = IndiceTemps;
    if (n >= IndiceTempsMax) return;
    const bool sources = CalculPas();
    ParLePremier([n, sources, progression, pasUnique] {
      if (sources) SourcesPas();
      EcrituresPas(n);
      if (progression) {
        if (n % IndiceTempsAffichageTempsRestant == 0) AffichageTempsRestant();
        if (pasUnique) {
          // Trial of a single step: free the directory again for the real run.
          if (IsSkipFileCreated != 0) {
            char chemin[TailleChemin];
            ConstruireChemin(chemin, sizeof chemin, Repertoire, "skip");
            std::remove(chemin);
          }
          ArretSansMessage();
        }
      }
      IndiceTemps = n + 1;
      autreEquipe = false;
      if (n + 1 < IndiceTempsMax) {
        ChoixEquipe(n + 1);
        autreEquipe = EquipeAChanger();
      }
    });
    VerificationStabilite(n);
    if (autreEquipe) return;
  }
}

}  // namespace

// One parallel region for as long as the team stays the same: its threads
// wait for one another on the program's own barrier, and the runtime's waits
// come only at a change of team.
void BoucleTemporelle(int nbArguments) {
  const bool progression = nbArguments >= 3;
  const bool pasUnique = nbArguments == 4;
  IndiceTemps = 0;
  if (IndiceTempsMax > 0) ChoixEquipe(0);
  while (IndiceTemps < IndiceTempsMax) {
    AppliquerEquipe();
#pragma omp parallel if (static_cast<long long>(X) * Y >= SeuilParallele)
    PasEnEquipe(progression, pasUnique);
  }
}

int FinDeCalcul() {
  RecordMaxSnapshot();
  AffichageEndTime();
  AffichageDureeSimul();
  SauvegardeRecepteurs();
  LiberationMemoire();
  if (IsDoneFileCreated != 0) {
    char chemin[TailleChemin];
    ConstruireChemin(chemin, sizeof chemin, Repertoire, "done");
    FichierMarqueur(chemin, "");
  }
  return 0;
}
