// The thread team of a run: the program runs as the one image it was started
// as, with the user's thread and wait settings and the processors it was
// given; the step's threads wait on a barrier of its own (bounded spin, then
// sleep) and give the same bytes on any team and under any wait setting; a
// small grid runs on one thread unless the user set OMP_NUM_THREADS.
#include <gtest/gtest.h>
#include <omp.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/attente.h"
#include "grid/grid.h"
#include "harness.h"
#include "run/equipe.h"
#include "step/step.h"
#include "test_sorties_outils.h"

using namespace harness;
using namespace sorties_tests;

namespace {

// The simulator started with exactly the given thread settings (every other
// one removed from the environment), the probe preloaded into it.
Resultat LancerSonde(const std::string& rep, const std::string& journal, const std::string& reglages,
                     const std::vector<std::string>& arguments) {
  // The probe appends: a log left by an earlier run under the same process
  // number (a test directory of a former suite) would show two images.
  fs::remove(journal);
  const std::string prefixe = "env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT -u OMP_NUM_THREADS " + reglages +
                              " WAVE2D_PROBE_LOG='" + journal + "' LD_PRELOAD='" WAVE2D_THREAD_PROBE
                              "' ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\"";
  std::vector<std::string> args = {rep};
  args.insert(args.end(), arguments.begin(), arguments.end());
  return Lancer(args, "", prefixe);
}

std::string Journal(const std::string& chemin) {
  const std::vector<char> octets = LireFichier(chemin);
  return std::string(octets.begin(), octets.end());
}

// An x by y water tank with absorbing layers 8 cells thick on every edge, a
// line of velocity emitters across the middle rows (where two threads share
// the rows), a T11 emitter, a receiver line and `plus` (more keys),
// `duree` microseconds.
std::string Cuve(const std::string& nom, int x, int y, const std::string& duree, const std::string& plus = "") {
  const std::string rep = NouveauRepertoire(nom);
  EcrireCarte(rep + "Geometry.map2D", x, y);
  EcrireTexte(rep + "Parameters.ini2D",
              Cle("Vmax    ", "1.5") + Cle("Grid Step", "0.1") + Cle("Simulation Length", duree) + Bords("0") +
                  Cle("PML Thickness", "8") + Cle("Signals Refresh Period", "0") +
                  Cle("Nb of V1 Emitters Array", "1") + "1 2.0 0.3 0.5\nX\n" + std::to_string(x / 2 - 1) +
                  " 10\n10 1 1 0 0\n0 0\n" + Cle("Nb of T11 Emitters Array", "1") + "1 2.0 0.3 0.5\nX\n" +
                  std::to_string(x / 3) + " 20\n1 1 1 0 0\n0 0\n" + RecepteurSonde() + plus);
  return rep;
}

// The processors this test may use, as the probe writes them ("0,1").
std::string ProcesseursPermis() {
  cpu_set_t permis;
  if (sched_getaffinity(0, sizeof permis, &permis) != 0) return "";
  std::string liste;
  for (int c = 0; c < CPU_SETSIZE; c++)
    if (CPU_ISSET(c, &permis)) liste += (liste.empty() ? "" : ",") + std::to_string(c);
  return liste;
}

// The probe's lines that start with `debut`, without it.
std::vector<std::string> Lignes(const std::string& journal, const std::string& debut) {
  std::istringstream lu(journal);
  std::vector<std::string> lignes;
  std::string ligne;
  while (std::getline(lu, ligne))
    if (ligne.rfind(debut, 0) == 0) lignes.push_back(ligne.substr(debut.size()));
  return lignes;
}

}  // namespace

// Each line: the settings of a run on a grid large enough for a team.  The
// probe sees one program image, started with exactly the environment it was
// given, and at the end every thread may still run on every processor the
// run was given (nothing asked to place the threads).
TEST(Threads, RunsAsOneImageWithTheUsersSettingsAndProcessors) {
  const char* const reglages[] = {
      "",
      "OMP_NUM_THREADS=2",
      "OMP_NUM_THREADS=1",
      "OMP_WAIT_POLICY=active",
      "OMP_WAIT_POLICY=passive OMP_NUM_THREADS=2",
      "GOMP_SPINCOUNT=50",
  };
  const std::string permis = ProcesseursPermis();
  int k = 0;
  for (const std::string reglage : reglages) {
    SCOPED_TRACE(reglage);
    const std::string nom = "reglage_" + std::to_string(k++);
    const std::string rep = Cuve(nom, 64, 64, "3");
    const std::string journal = rep + "../" + nom + ".log";
    const Resultat r = LancerSonde(rep, journal, reglage, {});
    ASSERT_EQ(r.statut, 0) << r.sortie;
    auto valeur = [&](const std::string& nom) {
      const size_t p = reglage.find(nom + "=");
      if (p == std::string::npos) return std::string("-");
      const size_t debut = p + nom.size() + 1;
      return reglage.substr(debut, reglage.find(' ', debut) - debut);
    };
    const std::string lu = Journal(journal);
    EXPECT_EQ(Lignes(lu, "start "), std::vector<std::string>{"GOMP_SPINCOUNT=" + valeur("GOMP_SPINCOUNT") +
                                                             " OMP_WAIT_POLICY=" + valeur("OMP_WAIT_POLICY")})
        << lu;
    const std::vector<std::string> cpus = Lignes(lu, "cpus ");
    EXPECT_FALSE(cpus.empty()) << lu;
    for (const std::string& c : cpus) EXPECT_EQ(c, permis) << lu;
  }
}

// Threads placed by the user stay where the runtime puts them: two threads
// bound to places of their own cover two processors between them (a program
// image started again would have found its main thread bound to one, and put
// the whole team there).
TEST(Threads, PlacedThreadsKeepTheirOwnPlaces) {
  const std::string permis = ProcesseursPermis();
  if (std::count(permis.begin(), permis.end(), ',') < 1) GTEST_SKIP() << "one processor: nothing to place";
  for (const char* reglage :
       {"OMP_NUM_THREADS=2 OMP_PROC_BIND=close", "OMP_NUM_THREADS=2 OMP_PROC_BIND=spread OMP_PLACES=threads"}) {
    SCOPED_TRACE(reglage);
    const std::string rep = Cuve("place", 64, 64, "3");
    const Resultat r = LancerSonde(rep, rep + "../place.log", reglage, {});
    ASSERT_EQ(r.statut, 0) << r.sortie;
    const std::string lu = Journal(rep + "../place.log");
    std::set<std::string> couverts;
    const std::vector<std::string> cpus = Lignes(lu, "cpus ");
    for (const std::string& c : cpus) {
      std::istringstream liste(c);
      for (std::string n; std::getline(liste, n, ',');) couverts.insert(n);
    }
    EXPECT_GE(cpus.size(), 2u) << lu;
    EXPECT_EQ(couverts.size(), 2u) << lu;
  }
}

// The files of a run on one thread, and of the same run on teams of 2 and 3
// under every way of waiting: the step's barrier sleeping at once, after a
// short spin, or spinning only; on a grid whose step takes the two half
// steps and on one that sweeps the rows once; with the stress sources and
// the receivers taken beside the layers' rows (snapshots now and then), and
// after a maximum map and the displacements shared by the team.
TEST(Threads, EveryTeamAndWaitSettingGivesTheSameBytes) {
  static_assert(364LL * 364 >= 2 * SeuilBalayageParFil, "one sweep on two threads");
  const std::string enregistrements[] = {
      Cle("Snapshots Record Period", "0.4") + Cle("Record V1 Snapshots", "1"),
      Cle("Snapshots Record Period", "0") + Cle("Record V1_max Snapshots", "1") + Cle("Record U1 Snapshots", "1"),
  };
  for (const int cote : {64, 364}) {
    for (const std::string& plus : enregistrements) {
      SCOPED_TRACE(std::to_string(cote) + " x " + std::to_string(cote) + ", " + plus);
      const std::string duree = cote < 100 ? "3" : "1";
      const std::string seul = Cuve("attente_seul", cote, cote, duree, plus);
      const Resultat s = LancerSonde(seul, seul + "../attente.log", "OMP_NUM_THREADS=1", {});
      ASSERT_EQ(s.statut, 0) << s.sortie;
      for (const char* reglage :
           {"OMP_NUM_THREADS=2", "OMP_NUM_THREADS=3", "OMP_NUM_THREADS=2 OMP_WAIT_POLICY=passive",
            "OMP_NUM_THREADS=3 GOMP_SPINCOUNT=0", "OMP_NUM_THREADS=2 GOMP_SPINCOUNT=2k",
            "OMP_NUM_THREADS=2 OMP_WAIT_POLICY=active"}) {
        SCOPED_TRACE(reglage);
        const std::string rep = Cuve("attente_equipe", cote, cote, duree, plus);
        const Resultat e = LancerSonde(rep, rep + "../attente.log", reglage, {});
        ASSERT_EQ(e.statut, 0) << e.sortie;
        int fichiers = 0;
        for (const auto& f : fs::directory_iterator(seul)) {
          const std::string nom = f.path().filename().string();
          SCOPED_TRACE(nom);
          EXPECT_EQ(LireFichier(rep + nom), LireFichier(seul + nom));
          fichiers++;
        }
        EXPECT_GE(fichiers, 5);  // parameters, map, version, receivers, snapshots or maps
      }
    }
  }
}

// The barrier itself: what every thread wrote before a crossing is seen by
// every thread after it, crossing after crossing, whether the waiters spin
// or sleep, on fewer or more threads than processors.
TEST(Threads, BarrierOrdersEveryCrossing) {
  for (const long long tours : {0LL, 50LL, 5000LL}) {
    for (const int equipe : {2, 3, 5}) {
      SCOPED_TRACE(std::to_string(equipe) + " threads, " + std::to_string(tours) + " rounds");
      Barriere barriere;
      const int traversees = 500;
      std::vector<int> ecrits(static_cast<size_t>(equipe), 0);
      std::atomic<int> fautes{0};
      std::vector<std::thread> fils;
      for (int t = 0; t < equipe; t++) {
        fils.emplace_back([&, t] {
          for (int n = 1; n <= traversees; n++) {
            ecrits[static_cast<size_t>(t)] = n;
            barriere.Attendre(equipe, tours);
            for (int u = 0; u < equipe; u++)
              if (ecrits[static_cast<size_t>(u)] != n) fautes++;
            barriere.Attendre(equipe, tours);
          }
        });
      }
      for (std::thread& f : fils) f.join();
      EXPECT_EQ(fautes.load(), 0);
    }
  }
}

// Below SeuilEquipe cells the run keeps one thread unless OMP_NUM_THREADS
// asks for more; from it on, the time loop also times one thread (the probe
// sees the team change), and the files are those of a run on one thread.
TEST(Threads, SmallGridRunsOnOneThreadAndALargerOneTriesBothTeams) {
  const int cote = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(SeuilEquipe))));
  struct Cas {
    int x, y;
    const char* reglages;
    const char* journal;  // the probe's lines after the start lines
  };
  const Cas cas[] = {
      {30, 30, "", "set 1\nthreads 1\n"},
      {static_cast<int>(SeuilEquipe / 100) - 1, 100, "", "set 1\nthreads 1\n"},
      {30, 30, "OMP_NUM_THREADS=3", "threads 3\n"},
      {cote, cote, "OMP_NUM_THREADS=2", "threads 2\n"},
      {cote, cote, "", nullptr},
      // A share of the fields beyond one core's cache on one thread, not on
      // two: one thread sweeps the rows once, two take the half steps.
      {256, 264, "", nullptr},
  };
  static_assert(256 * 264 >= SeuilBalayageParFil && 256 * 264 < 2 * SeuilBalayageParFil,
                "one sweep on one thread only");
  int k = 0;
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y) + " " + c.reglages);
    const std::string rep = NouveauRepertoire("equipe_" + std::to_string(k++));
    // 0.3 us are 7 steps; 30 us some 700 (each rewrites the receiver file
    // and the maximum map), long enough to time both teams.
    const std::string duree = c.journal != nullptr ? "0.3" : "30";
    EcrireCarte(rep + "Geometry.map2D", c.x, c.y);
    EcrireTexte(rep + "Parameters.ini2D", TexteSorties(duree));
    const Resultat r = LancerSonde(rep, rep + "../probe_" + std::to_string(k) + ".log", c.reglages, {});
    ASSERT_EQ(r.statut, 0) << r.sortie;
    std::string journal = Journal(rep + "../probe_" + std::to_string(k) + ".log");
    journal = journal.substr(journal.rfind("start"));
    std::string lu;
    for (const std::string& l : Lignes(journal.substr(journal.find('\n') + 1), ""))
      if (l.rfind("cpus ", 0) != 0) lu += l + "\n";
    if (c.journal != nullptr) {
      EXPECT_EQ(lu, c.journal);
      continue;
    }
    if (omp_get_num_procs() > 1) {
      EXPECT_EQ(lu.substr(0, 6), "set 1\n") << lu;
    }
    const std::string seul = NouveauRepertoire("equipe_seul");
    EcrireCarte(seul + "Geometry.map2D", c.x, c.y);
    EcrireTexte(seul + "Parameters.ini2D", TexteSorties(duree));
    ASSERT_EQ(LancerSonde(seul, seul + "../probe_seul.log", "OMP_NUM_THREADS=1", {}).statut, 0);
    for (const char* nom : {"probe_V1.rcv2D", "MaxV1.snp2D"}) {
      SCOPED_TRACE(nom);
      EXPECT_EQ(LireFichier(rep + nom), LireFichier(seul + nom));
    }
  }
}

namespace {

// Steps of the time loop that last `rapide` seconds on the team that should
// win and five times as long on the other; returns the share of the steps
// run on the winner.
double PartGagnante(bool equipeGagne, int nbPas) {
  const double rapide = 0.0003;
  int gagnes = 0;
  for (int n = 0; n < nbPas; n++) {
    ChoixEquipe(n);
    const bool equipe = omp_get_max_threads() > 1;
    if (n == 1) {
      EXPECT_TRUE(equipe) << "the first timed steps run on the full team";
    }
    const bool gagne = equipe == equipeGagne;
    gagnes += gagne ? 1 : 0;
    const auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(gagne ? rapide : 5 * rapide);
    while (std::chrono::steady_clock::now() < fin) {
    }
  }
  return static_cast<double>(gagnes) / nbPas;
}

}  // namespace

// The time loop's choice, on steps whose durations depend on the team: most
// steps run on the faster team, whichever it is.
TEST(Threads, TimeLoopSettlesOnTheFasterTeam) {
  if (omp_get_num_procs() < 2) GTEST_SKIP() << "one processor: no team to choose";
  const char* avant = std::getenv("OMP_NUM_THREADS");
  const std::string sauvegarde = avant != nullptr ? avant : "";
  unsetenv("OMP_NUM_THREADS");
  const int xAvant = grille.X, yAvant = grille.Y;
  for (bool equipeGagne : {false, true}) {
    SCOPED_TRACE(equipeGagne ? "the team is faster" : "one thread is faster");
    omp_set_num_threads(omp_get_num_procs());
    grille.X = grille.Y = 400;
    EquipeSelonGrille();
    EXPECT_GE(PartGagnante(equipeGagne, 3000), 0.8);
  }
  grille.X = xAvant;
  grille.Y = yAvant;
  omp_set_num_threads(omp_get_num_procs());
  if (avant != nullptr) setenv("OMP_NUM_THREADS", sauvegarde.c_str(), 1);
}

namespace {

// OMP_WAIT_POLICY and GOMP_SPINCOUNT as given (null: unset).
void ReglagesAttente(const char* politique, const char* compte) {
  if (politique != nullptr) setenv("OMP_WAIT_POLICY", politique, 1); else unsetenv("OMP_WAIT_POLICY");
  if (compte != nullptr) setenv("GOMP_SPINCOUNT", compte, 1); else unsetenv("GOMP_SPINCOUNT");
}

// In a process of its own: the rounds of a team that fits on the processors
// and of one a thread larger, then whether a waiter of that larger team,
// kept waiting 50 ms on the step's barrier, went to sleep (ru_nvcsw: it
// gave up its processor) rather than spun until released.
void ToursDansUnProcessus(int processeurs) {
  std::atomic<int> presents{0}, dormis{0};
#pragma omp parallel num_threads(processeurs + 1)
  {
    if (omp_get_thread_num() == 0) {
      while (presents.load() < omp_get_num_threads() - 1) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      AttenteEquipe();
    } else {
      rusage avant, apres;
      getrusage(RUSAGE_THREAD, &avant);
      presents++;
      AttenteEquipe();
      getrusage(RUSAGE_THREAD, &apres);
      if (apres.ru_nvcsw > avant.ru_nvcsw) dormis++;
    }
  }
  std::fprintf(stderr, "rounds %lld %lld, slept %d\n", ToursAttenteEquipe(processeurs),
               ToursAttenteEquipe(processeurs + 1), dormis.load() > 0 ? 1 : 0);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace

// The step's barrier spins as the user's settings say (GOMP_SPINCOUNT, else
// OMP_WAIT_POLICY, else its own bound) while the team fits on the processors
// the run may use; a team larger than them spins at most 100 rounds (1,000
// under OMP_WAIT_POLICY=active, none under passive), however large the count
// GOMP_SPINCOUNT gives, and fewer when that count is lower, as the OpenMP
// runtime does: a waiter spinning there holds the processor the thread it
// waits for needs.  The settings are read once per process: each line runs in
// a process started afresh (a death test of the "threadsafe" style), on a real
// team one thread larger than the processors.
TEST(Threads, SpinCountCapsTheSpinOfATeamLargerThanTheProcessors) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  cpu_set_t permis;
  ASSERT_EQ(sched_getaffinity(0, sizeof permis, &permis), 0);
  const int processeurs = CPU_COUNT(&permis);
  struct Cas {
    const char *politique, *compte;
    long long tours, surcharge;
  };
  const Cas cas[] = {
      {nullptr, nullptr, ToursAttente, 100},
      {nullptr, "infinite", LLONG_MAX, 100},
      {nullptr, "1M", 1000000, 100},
      {nullptr, "50", 50, 50},
      {nullptr, "0", 0, 0},
      {"active", nullptr, 30000000000LL, 1000},
      {"active", "2k", 2000, 1000},
      {"active", "500", 500, 500},
      {"passive", nullptr, 0, 0},
      {"passive", "1M", 1000000, 0},
  };
  const char* politique = std::getenv("OMP_WAIT_POLICY");
  const char* compte = std::getenv("GOMP_SPINCOUNT");
  const std::string politiqueAvant = politique != nullptr ? politique : "", compteAvant = compte != nullptr ? compte : "";
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string("OMP_WAIT_POLICY=") + (c.politique != nullptr ? c.politique : "-") +
                 " GOMP_SPINCOUNT=" + (c.compte != nullptr ? c.compte : "-"));
    ReglagesAttente(c.politique, c.compte);
    // 1,000 rounds or fewer end long before 50 ms: the waiter sleeps.
    const std::string attendu =
        "^rounds " + std::to_string(c.tours) + " " + std::to_string(c.surcharge) + ", slept 1\n$";
    EXPECT_EXIT(ToursDansUnProcessus(processeurs), ::testing::ExitedWithCode(0), attendu);
  }
  ReglagesAttente(politique != nullptr ? politiqueAvant.c_str() : nullptr, compte != nullptr ? compteAvant.c_str() : nullptr);
  GTEST_FLAG_SET(death_test_style, style);
}
