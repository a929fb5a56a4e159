// The thread team of a run.
//
// The time step shares each kernel's rows among the threads and waits for all
// of them at its end, several times a step.  By default GCC's OpenMP runtime
// lets a waiting thread spin for 300,000 rounds (some 4 ms here) before it
// sleeps.  On a quiet machine the wait is a few microseconds and spinning is
// what keeps it short; on a machine doing something else (a build, a second
// run) the thread waited for is often off its processor for a whole time
// slice while the spinning one holds the processor it needs, and the run takes
// several times as long as on one thread.  A bounded spin covers the waits of
// a quiet machine and gives the processor back soon on a busy one; where the
// team still loses to one thread, the time loop sees it and drops to one.
#include "run/equipe.h"

#include <omp.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "grid/grid.h"

// 10,000 rounds of about 15 ns: measured on a 2-core machine, the shortest
// spin with which the team at 400 x 400 cells is as fast as with the runtime's
// own (unbounded) spin on a quiet machine.
const char* const AttenteBornee = "GOMP_SPINCOUNT=10000";

void RelanceAttenteBornee(char** argv) {
  if (std::getenv("OMP_WAIT_POLICY") != nullptr || std::getenv("GOMP_SPINCOUNT") != nullptr) return;
  const char* threads = std::getenv("OMP_NUM_THREADS");
  if (threads != nullptr && std::strcmp(threads, "1") == 0) return;
  // The variable also keeps the new image from doing this again.
  const char* egal = std::strchr(AttenteBornee, '=');
  const std::string nom(AttenteBornee, egal);
  if (setenv(nom.c_str(), egal + 1, 1) != 0) return;
  execv("/proc/self/exe", argv);
  // No /proc, or the program cannot be executed again: run as started.
  unsetenv(nom.c_str());
}

namespace {

using Horloge = std::chrono::steady_clock;

bool adaptative = false;
int equipePleine = 1;  // threads of the full team

// The window being timed: its team, its first step and start, its length
// (0: a first trial, which lasts at least DureeEssai and 4 steps and fixes
// the length of every later trial).
struct Fenetre {
  int threads = 0;
  int debut = 0;
  int longueur = 0;
  Horloge::time_point depart;
};
Fenetre fenetre;
int longueurEssai = 0;
bool essai = true;            // the window is a trial (else a run on the winner)
int gagnante = 0;             // threads of the faster team once known
double parPasGagnante = 0.0;  // its seconds per step, last measured
double parPasPremier = 0.0;   // the first trial's seconds per step

void Ouvrir(int threads, int n, int longueur) {
  if (threads != omp_get_max_threads()) omp_set_num_threads(threads);
  fenetre.threads = threads;
  fenetre.debut = n;
  fenetre.longueur = longueur;
  fenetre.depart = Horloge::now();
}

int Autre(int threads) { return threads == 1 ? equipePleine : 1; }

}  // namespace

void EquipeSelonGrille() {
  adaptative = false;
  if (std::getenv("OMP_NUM_THREADS") != nullptr) return;
  if (static_cast<long long>(X) * Y < SeuilEquipe) {
    omp_set_num_threads(1);
    return;
  }
  equipePleine = omp_get_max_threads();
  adaptative = equipePleine > 1;
  fenetre = Fenetre();
  longueurEssai = 0;
  essai = true;
  gagnante = 0;
}

void ChoixEquipe(int n) {
  if (!adaptative) return;
  // Step 0 starts the team and warms the caches: timing starts after it.
  if (n <= 1) {
    if (n == 1) Ouvrir(equipePleine, n, 0);
    return;
  }
  const int pas = n - fenetre.debut;
  const double duree = std::chrono::duration<double>(Horloge::now() - fenetre.depart).count();
  if (longueurEssai == 0) {
    // First trial, on the full team: long enough to be timed.
    if (duree < DureeEssai || pas < 4) return;
    longueurEssai = pas;
    parPasPremier = duree / pas;
    Ouvrir(1, n, longueurEssai);
    return;
  }
  if (pas < fenetre.longueur) return;
  const double parPas = duree / pas;
  if (gagnante == 0) {
    // Second trial, on one thread, against the first.
    gagnante = parPas < parPasPremier ? 1 : equipePleine;
    parPasGagnante = parPas < parPasPremier ? parPas : parPasPremier;
  } else if (essai) {
    // The other team, timed again, against the winner's last run.
    if (parPas < parPasGagnante) {
      gagnante = fenetre.threads;
      parPasGagnante = parPas;
    }
  } else {
    parPasGagnante = parPas;
    essai = true;
    Ouvrir(Autre(gagnante), n, longueurEssai);
    return;
  }
  essai = false;
  Ouvrir(gagnante, n, 100 * longueurEssai);
}
