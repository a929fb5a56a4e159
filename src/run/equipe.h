// The thread team of a run: how its idle threads wait, and how many threads
// the time loop uses.
#pragma once

// The threads of the time step wait for one another with the step's own
// barrier (step/attente.h): a bounded spin, then sleep, unless the user set
// OMP_WAIT_POLICY or GOMP_SPINCOUNT.  The program runs as the one image it
// was started as and never changes the processors it may use.

// Grids of fewer cells than this run on one thread when the user did not set
// OMP_NUM_THREADS: below it the waits of the team cost more than the work it
// shares, even on a quiet machine.
constexpr long long SeuilEquipe = 1 << 12;

// Once the grid size is known (X, Y), when the user did not set
// OMP_NUM_THREADS: one thread below SeuilEquipe cells; from it on, the time
// loop chooses between one thread and every processor as it goes (ChoixEquipe).
void EquipeSelonGrille();
// At the start of step n of the time loop.  Times a few steps on each team
// (DureeEssai seconds, and 4 steps at least; at the start the full team,
// one thread, the full team again; a trial already twice as slow as the
// other team after 4 steps ends there), runs on the faster one (one
// thread only when faster by Marge than the faster of the team's two),
// first for DureeCourse/2 seconds, then twice as long each time up to
// DureeCourse, times the other again, and so on: on a quiet machine the
// team of every processor wins, on a machine
// whose processors are taken by other work one thread does, and a run
// follows the machine as it changes.  The thread count never changes the
// results.
//
// Called inside the time loop's parallel region (by its first thread), the
// choice of a new team waits for the loop to leave the region: EquipeAChanger
// says so, and AppliquerEquipe, outside any region, sets the team.
void ChoixEquipe(int n);
bool EquipeAChanger();
void AppliquerEquipe();
constexpr double DureeEssai = 0.03;
constexpr double DureeCourse = 2.0;
constexpr double Marge = 0.1;
// Seconds of a window on a new team left untimed (twice that at the start).
constexpr double Amorce = 0.015;
