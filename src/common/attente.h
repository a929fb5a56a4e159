// How the threads of the time loop wait for one another: inside a parallel
// region on a barrier of the program's own, and at the end of every region
// of the time loop on it too, so that the OpenMP runtime's closing wait finds
// every thread already there.  The runtime reads how long its own waits spin
// once, when the program loads; the program's barrier follows the same
// settings with the same meaning, and without them spins a bounded time.
#pragma once

#include <omp.h>

#include <atomic>

// Rounds a waiting thread spins before it sleeps, from the user's settings
// with the OpenMP runtime's documented meaning: GOMP_SPINCOUNT (a count, with
// an optional k, M, G or T suffix, or "infinite"); else OMP_WAIT_POLICY,
// "active" spinning (as good as) for ever and "passive" sleeping at once;
// else the time step's own bound, ToursAttente.  When the team is larger
// than the processors the process may use, at most 100 rounds (1,000 under
// OMP_WAIT_POLICY=active, none under passive), as the runtime does.  Read
// once.
long long ToursAttenteEquipe(int equipe);

// 10,000 rounds of about 15 ns: some 150 microseconds, which covers the
// waits of a step on a quiet machine (a few microseconds) many times over,
// and gives the processor back soon when the thread waited for is off its
// processor on a busy one: a spinning waiter there holds the processor the
// other needs, and a run on two threads took several times as long as on one.
constexpr long long ToursAttente = 10000;

// A barrier for the threads of one parallel region: each spins a bounded
// number of rounds, then sleeps on a futex until the last one arrives.  Made
// to be crossed many times in a row by the same team.
class Barriere {
 public:
  // Returns once all `equipe` threads have called it (at once for a team of
  // one); `tours` rounds of spinning before sleeping.
  void Attendre(int equipe, long long tours);

 private:
  std::atomic<int> arrivees_{0};
  std::atomic<int> generation_{0};  // the futex word: one more at each crossing
  std::atomic<int> dormeurs_{0};
};

// Inside a parallel region of the time loop, called by every thread of the
// team: returns once all of them have called it (one barrier shared by the
// regions, which never run at the same time).  Outside a region: at once.
void AttenteEquipe();

// Work shared by the team (worksharing loops without their closing wait),
// then a wait of the team.  Inside a parallel region (the time loop's), every
// thread of its team runs it; elsewhere a region of its own does, when
// `parallele`, else the calling thread alone.
template <class Travail> void EnEquipe(bool parallele, const Travail& travail) {
  if (omp_get_level() > 0) {
    travail();
    AttenteEquipe();
    return;
  }
#pragma omp parallel if (parallele)
  {
    travail();
    AttenteEquipe();
  }
}

// Work of the team's first thread alone (writes, serial updates), the others
// waiting until it is done.
template <class Travail> void ParLePremier(const Travail& travail) {
  if (omp_get_thread_num() == 0) travail();
  AttenteEquipe();
}
