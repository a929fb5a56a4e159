// The thread team of a run.
//
// The time step shares its rows among the threads and waits for all of them
// several times a step.  On a quiet machine the wait is a few microseconds;
// on a machine doing something else (a build, a second run) the thread
// waited for is often off its processor for a whole time slice, and a waiter
// that spun on (GCC's OpenMP runtime spins some 4 ms by default) would hold
// the processor it needs: the step's own barrier spins a bounded time, then
// sleeps (step/attente.h).  Where the team still loses to one thread, the
// time loop sees it and drops to one.
#include "run/equipe.h"

#include <omp.h>

#include <chrono>
#include <cstdlib>

#include "grid/grid.h"
#include "input/input.h"
#include "run/run.h"

namespace {

using Horloge = std::chrono::steady_clock;

bool adaptative = false;
int equipePleine = 1;  // threads of the full team

// The window being timed: its team, the steps timed so far and their
// seconds, and how long it lasts (at least 4 steps in any case).  The steps
// that wrote files are also counted apart: a write takes as long on any team
// and, when it comes once in a while, would favour whichever window missed
// it, so a window's time per step is that of the steps without a write when
// it has 4 of them.
struct Fenetre {
  int threads = 0;
  double amorce = 0.0;  // seconds left before the timing starts
  double duree = 0.0;
  int pas = 0;
  double secondes = 0.0;
  int pasCalcul = 0;  // steps that wrote nothing
  double secondesCalcul = 0.0;
};
Fenetre fenetre;
Horloge::time_point debutPas;  // start of the previous step
int imagesAvant = 0;           // NumeroImage at its start
bool essai = true;             // the window is a trial (else a run on the winner)
int gagnante = 0;              // threads of the faster team once known (0: not yet)
double parPasGagnante = 0.0;   // its seconds per step, last measured
double parPasPremier = 0.0;    // the first trial's seconds per step
double parPasUn = 0.0;         // the second's, on one thread
double dureeCourse = 0.0;      // length of the last run on the winner

// The team the time loop is to run on: applied at once outside a parallel
// region, else by the time loop once it has left its region.
int equipeVoulue = 0;

// A window on a new team starts with Amorce seconds untimed: the threads
// that a larger team wakes take a while to find processors of their own.
void Ouvrir(int threads, double duree, double amorce) {
  fenetre = Fenetre();
  if (threads != equipeVoulue) {
    equipeVoulue = threads;
    fenetre.amorce = amorce;
  }
  if (omp_get_level() == 0) AppliquerEquipe();
  fenetre.threads = threads;
  fenetre.duree = duree;
}

int Autre(int threads) { return threads == 1 ? equipePleine : 1; }

// The faster of two teams timed at a and b seconds per step; one thread
// must be faster by Marge to win, so that when they are about as fast (the
// timings of a shared machine are noisy) every core is used.
int Plus(int ta, double a, int tb, double b) {
  const double ea = ta == 1 ? a * (1.0 + Marge) : a;
  const double eb = tb == 1 ? b * (1.0 + Marge) : b;
  return ea < eb ? ta : tb;
}

}  // namespace

void EquipeSelonGrille() {
  adaptative = false;
  if (std::getenv("OMP_NUM_THREADS") != nullptr) return;
  if (static_cast<long long>(grille.X) * grille.Y < SeuilEquipe) {
    omp_set_num_threads(1);
    return;
  }
  equipePleine = omp_get_max_threads();
  adaptative = equipePleine > 1;
  equipeVoulue = equipePleine;
  fenetre = Fenetre();
  imagesAvant = deroulement.NumeroImage;
  essai = true;
  gagnante = 0;
  parPasPremier = 0.0;
  parPasUn = 0.0;
  dureeCourse = DureeCourse / 4;
}

bool EquipeAChanger() { return adaptative && equipeVoulue != omp_get_max_threads(); }

void AppliquerEquipe() {
  if (!adaptative) return;
  if (equipeVoulue != omp_get_max_threads()) omp_set_num_threads(equipeVoulue);
}

void ChoixEquipe(int n) {
  if (!adaptative) return;
  const Horloge::time_point maintenant = Horloge::now();
  // Step n-1 wrote snapshots or the receiver files.
  const bool ecriture =
      deroulement.NumeroImage != imagesAvant || (n > 0 && parametres.IndiceTempsRecepteurs > 0 && n % parametres.IndiceTempsRecepteurs == 0);
  const double duree = std::chrono::duration<double>(maintenant - debutPas).count();
  debutPas = maintenant;
  imagesAvant = deroulement.NumeroImage;
  // Step 0 starts the team and warms the caches: timing starts after it.
  if (n <= 1) {
    if (n == 1) {
      Ouvrir(equipePleine, DureeEssai, 0.0);
      fenetre.amorce = 2 * Amorce;
    }
    return;
  }
  if (fenetre.amorce > 0.0) {
    fenetre.amorce -= duree;
    return;
  }
  fenetre.pas++;
  fenetre.secondes += duree;
  if (!ecriture) {
    fenetre.pasCalcul++;
    fenetre.secondesCalcul += duree;
  }
  // A trial whose steps (those without a write) already take more than twice
  // the other team's last timing is not timed to its end: the choice would be
  // the same, and its steps are the slowest of the run, those of a team that
  // other work holds up.
  const double autre = !essai ? 0.0
                       : gagnante != 0 ? parPasGagnante
                       : parPasUn > 0.0 ? parPasUn
                                        : parPasPremier;
  const bool perdu =
      autre > 0.0 && fenetre.pasCalcul >= 4 && fenetre.secondesCalcul > 2.0 * autre * fenetre.pasCalcul;
  if (!perdu && (fenetre.secondes < fenetre.duree || fenetre.pas < 4)) return;
  const double parPas = fenetre.pasCalcul >= 4 ? fenetre.secondesCalcul / fenetre.pasCalcul
                                              : fenetre.secondes / fenetre.pas;
  // The first trials: the full team, one thread, the full team again, and
  // one thread against the faster of the two around it.  A shared machine
  // only ever adds time to a window, and more often to a team's (a hiccup of
  // any of its processors holds up all of them): against the mean of the
  // two, one slow team window on a quiet machine chose one thread in about
  // one run in ten (400 x 400 cells, 2 cores), for a second or more at half
  // speed; against the faster, one in twenty-four.  A step that grows or
  // shrinks as the run goes on (sources that stop) favours the team, as the
  // margin does; a busy machine slows both team windows, and one thread
  // still wins there.
  if (gagnante == 0 && parPasPremier == 0.0) {
    parPasPremier = parPas;
    Ouvrir(1, DureeEssai, Amorce);
    return;
  }
  if (gagnante == 0 && parPasUn == 0.0) {
    parPasUn = parPas;
    Ouvrir(equipePleine, DureeEssai, Amorce);
    return;
  }
  if (gagnante == 0) {
    const double equipe = parPasPremier < parPas ? parPasPremier : parPas;
    gagnante = Plus(1, parPasUn, equipePleine, equipe);
    parPasGagnante = gagnante == 1 ? parPasUn : equipe;
  } else if (essai) {
    // The other team, timed again, against the winner's last run.
    if (Plus(fenetre.threads, parPas, gagnante, parPasGagnante) == fenetre.threads) {
      gagnante = fenetre.threads;
      parPasGagnante = parPas;
    }
  } else {
    parPasGagnante = parPas;
    essai = true;
    Ouvrir(Autre(gagnante), DureeEssai, Amorce);
    return;
  }
  essai = false;
  // The runs on the winner grow to DureeCourse, so that a choice made on a
  // few noisy steps at the start is soon timed again.
  dureeCourse = dureeCourse * 2 < DureeCourse ? dureeCourse * 2 : DureeCourse;
  Ouvrir(gagnante, dureeCourse, Amorce);
}
