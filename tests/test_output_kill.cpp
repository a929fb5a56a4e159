// Runs interrupted for real: killed with SIGKILL at random moments, or
// stopped by a disk that fills up.  Whatever is left on disk must be files
// that a complete run wrote at some refresh, never cut ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "harness.h"
#include "test_sorties_outils.h"

extern char** environ;

using namespace harness;
using namespace sorties_tests;

namespace {

// Ten microseconds of simulated time: about 215 steps, each rewriting the
// receiver file (52 kB), the maximum map and one snapshot.
const char* const DureeEssai = "10";

pid_t Demarrer(const std::string& rep) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string exe = WAVE2D_EXE, argument = rep;
  char* argv[] = {exe.data(), argument.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST(Interruptions, KilledRunsLeaveOnlyCompleteFiles) {
  const Reference ref = ExecutionReference("tuee_reference", DureeEssai);
  ASSERT_GT(ref.nbPas, 200);
  // How long a whole run takes here, to spread the kills over it.
  const std::string essai = DossierSorties("tuee_duree", DureeEssai, RecepteurSonde(), Cle("Record V1 Snapshots", "1"));
  const auto debut = std::chrono::steady_clock::now();
  ASSERT_EQ(Lancer({essai}).statut, 0);
  const long long duree =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - debut).count();

  std::mt19937 aleatoire(std::random_device{}());
  std::uniform_int_distribution<long long> instant(0, duree);
  int verifies = 0;
  for (int k = 0; k < 20; k++) {
    SCOPED_TRACE("kill " + std::to_string(k));
    const std::string rep = DossierSorties("tuee_" + std::to_string(k), DureeEssai, RecepteurSonde(),
                                           Cle("Record V1 Snapshots", "1") + Cle("Is done file created", "1"));
    EcrireTexte(rep + "done", "");  // left by an earlier run
    const pid_t pid = Demarrer(rep);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(instant(aleatoire)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const int sorties = VerifierSorties(rep, ref);
    verifies += sorties;
    // Once it has begun its steps (the stale "done" is removed before the
    // first one), "done" means the run wrote its last receiver file.
    if (sorties > 0 && Existe(rep + "done")) {
      EXPECT_EQ(LireFichier(rep + "probe_V1.rcv2D"), ref.recepteur);
    }
  }
  EXPECT_GT(verifies, 0);
}

// A small tmpfs, in a mount namespace of its own, fills up during the run.
// The run stops with the message of the writer that failed; every output
// left is complete, the receiver file among them.
TEST(Interruptions, FullDiskLeavesOnlyCompleteFiles) {
  const std::string base = NouveauRepertoire("disque_plein_tmpfs");
  const std::string point = base + "tmpfs", resultat = base + "resultat/";
  fs::create_directories(point);
  fs::create_directories(resultat);
  const std::string essai = "unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs " + point + "' 2>&1";
  if (std::system(essai.c_str()) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs in a private mount namespace here (needs root and unshare)";

  const Reference ref = ExecutionReference("plein_reference", DureeEssai);
  const std::string source = DossierSorties("plein_source", DureeEssai, RecepteurSonde(), Cle("Record V1 Snapshots", "1"));
  // 512 kB: room for the inputs, the receiver file and its replacement, and
  // about a hundred snapshots.
  const std::string script = "mount -t tmpfs -o size=512k tmpfs '" + point + "' && cp -a '" + source + ".' '" +
                             point + "/' && '" WAVE2D_EXE "' '" + point + "/' > '" + resultat +
                             "sortie.txt'; echo \\$? > '" + resultat + "statut.txt'; cp -a '" + point + "/.' '" +
                             resultat + "'";
  ASSERT_EQ(std::system(("unshare -m sh -c \"" + script + "\"").c_str()), 0);
  const std::vector<char> statut = LireFichier(resultat + "statut.txt");
  EXPECT_EQ(std::stoi(std::string(statut.begin(), statut.end())), 1);
  const std::vector<char> sortie = LireFichier(resultat + "sortie.txt");
  const std::string texte(sortie.begin(), sortie.end());
  const bool recepteur = texte.find("Problem writing receiver file " + point + "/probe_V1.rcv2D\n") != std::string::npos;
  const bool image = texte.find("Problem with directory ImageData\n") != std::string::npos;
  EXPECT_TRUE(recepteur || image) << texte;
  EXPECT_TRUE(Existe(resultat + "probe_V1.rcv2D"));
  EXPECT_TRUE(Existe(resultat + "MaxV1.snp2D"));
  EXPECT_GT(VerifierSorties(resultat, ref), 2);
}

}  // namespace
