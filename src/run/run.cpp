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
  CreationTablesMateriaux();

  std::FILE* p = OuvertureParametres(parametres.NomParametres);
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
    char nom[TailleChemin];
    ConstruireChemin(nom, sizeof nom, parametres.Repertoire, Version, ".ver");
    FichierMarqueur(nom, Version);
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

void PasDeTemps() {
  const int n = IndiceTemps;
  if (parametres.TypeAbsorption == 1) SauvegardeVitesseOld();
  CalculPasVitessesContraintes(SourcesVitessesPresentes() ? SourcesVitessesLignes : nullptr);
  if (parametres.TypeAbsorption == 1) CalculViscosite();
  if (parametres.ModePhotoAc == 1) SourcesPhotoAc();
  SourcesContraintes();
  ComputeDisplacement();
  if (MaximaActifs()) UpdateMaxSnapshot();
  if (n % parametres.RcvDwnSmplng == 0) MAJBarretteRecepteurs();
  if (InstantImage(n)) {
    deroulement.NumeroImage++;
    SauvegardeSnapshot(deroulement.NumeroImage);
    RecordMaxSnapshot();
  }
  if ((n + 1) % parametres.IndiceTempsRecepteurs == 0) SauvegardeRecepteurs();
}

void BoucleTemporelle(int nbArguments) {
  const bool progression = nbArguments >= 3;
  const bool pasUnique = nbArguments == 4;
  for (IndiceTemps = 0; IndiceTemps < parametres.IndiceTempsMax; IndiceTemps++) {
    ChoixEquipe(IndiceTemps);
    PasDeTemps();
    if (progression) {
      if (IndiceTemps % parametres.IndiceTempsAffichageTempsRestant == 0) AffichageTempsRestant();
      if (pasUnique) {
        // Trial of a single step: free the directory again for the real run.
        if (parametres.IsSkipFileCreated != 0) {
          char chemin[TailleChemin];
          ConstruireChemin(chemin, sizeof chemin, parametres.Repertoire, "skip");
          std::remove(chemin);
        }
        ArretSansMessage();
      }
    }
    VerificationStabilite();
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
