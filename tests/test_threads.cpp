// The thread team of a run: idle threads spin briefly and then sleep unless
// the user chose how they wait (the program executes itself once more with
// that setting, keeping its arguments, its output and its files), and a small
// grid runs on one thread unless the user set OMP_NUM_THREADS.
#include <gtest/gtest.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

// The console text with the run directory and every digit (dates, times)
// masked.
std::string Masquer(std::string texte, const std::string& rep) {
  for (size_t p = texte.find(rep); p != std::string::npos; p = texte.find(rep)) texte.replace(p, rep.size(), "DIR/");
  return std::regex_replace(texte, std::regex("[0-9]"), "#");
}

// A 30 x 30 water tank with a receiver line and a maximum map, 0.5 us.
std::string Bac(const std::string& nom) { return DossierSorties(nom, "0.5"); }

}  // namespace

// Each line: the settings, then the probe's start lines (one per program
// image; two when the program executed itself again).
TEST(Threads, UnsetWaitPolicyIsBoundedOnceAndTheUsersSettingsWin) {
  const std::string debut = "start GOMP_SPINCOUNT=- OMP_WAIT_POLICY=-\n";
  const std::string borne = std::string("start ") + AttenteBornee + " OMP_WAIT_POLICY=-\n";
  struct Cas {
    const char* reglages;
    std::string departs;
  };
  const Cas cas[] = {
      {"", debut + borne},
      {"OMP_NUM_THREADS=2", debut + borne},
      {"OMP_NUM_THREADS=1", debut},
      {"OMP_WAIT_POLICY=active", "start GOMP_SPINCOUNT=- OMP_WAIT_POLICY=active\n"},
      {"OMP_WAIT_POLICY=passive OMP_NUM_THREADS=2", "start GOMP_SPINCOUNT=- OMP_WAIT_POLICY=passive\n"},
      {"GOMP_SPINCOUNT=50", "start GOMP_SPINCOUNT=50 OMP_WAIT_POLICY=-\n"},
  };
  int k = 0;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.reglages);
    const std::string rep = Bac("reglage_" + std::to_string(k++));
    const std::string journal = rep + "probe.log";
    const Resultat r = LancerSonde(rep, journal, c.reglages, {});
    ASSERT_EQ(r.statut, 0) << r.sortie;
    std::istringstream lu(Journal(journal));
    std::string departs, ligne;
    while (std::getline(lu, ligne))
      if (ligne.rfind("start", 0) == 0) departs += ligne + "\n";
    EXPECT_EQ(departs, c.departs);
  }
}

// The program that executed itself again writes the same bytes and the same
// console lines as the one that did not, with all its arguments (the third
// one asks for the progress lines).
TEST(Threads, ExecutingItselfAgainKeepsArgumentsConsoleAndFiles) {
  const std::string relance = Bac("relance");
  const std::string directe = Bac("directe");
  const Resultat a = LancerSonde(relance, relance + "../relance.log", "OMP_NUM_THREADS=2", {"1"});
  const Resultat b = LancerSonde(directe, directe + "../directe.log", "OMP_NUM_THREADS=2 OMP_WAIT_POLICY=passive", {"1"});
  ASSERT_EQ(a.statut, 0) << a.sortie;
  ASSERT_EQ(b.statut, 0) << b.sortie;
  ASSERT_EQ(Journal(relance + "../relance.log").find("start", 1) != std::string::npos, true);
  EXPECT_NE(a.sortie.find("Running " + relance), std::string::npos) << a.sortie;
  EXPECT_EQ(Masquer(a.sortie, relance), Masquer(b.sortie, directe));
  int fichiers = 0;
  for (const auto& e : fs::directory_iterator(directe)) {
    const std::string nom = e.path().filename().string();
    SCOPED_TRACE(nom);
    EXPECT_EQ(LireFichier(relance + nom), LireFichier(directe + nom));
    fichiers++;
  }
  EXPECT_GE(fichiers, 5);  // parameters, map, version, receiver file, maximum map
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
    std::string lu = Journal(rep + "../probe_" + std::to_string(k) + ".log");
    lu = lu.substr(lu.rfind("start"));
    lu = lu.substr(lu.find('\n') + 1);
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
