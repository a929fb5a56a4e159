// A wrong run never passes as done: a blow-up that has not overflowed yet
// stops the run, settings that can only amplify are refused with the check
// naming their line, a receiver file linked to the parameter file is a
// collision, the check's warnings reach standard error at run time (and
// nothing else changes), inputs shorter or longer than their headers are
// named, and a live run holds a lock on its "skip" file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

using namespace harness;

namespace {

std::string Bords(const std::string& code) {
  std::string t;
  for (const char* b : {"Xm", "Xp", "Ym", "Yp"}) t += Cle(std::string(b) + " Boundary", code);
  return t;
}

// A 30 x 30 tank of plain edges driven on V1 at 0.5 MHz (15 cells per shortest
// wavelength at the top of the band in water), with a V1 receiver line.
std::string TexteParametres(const std::string& duree, const std::string& plus = "") {
  return Cle("Vmax    ", "1.5") + Cle("Grid Step", "0.1") + Cle("Simulation Length", duree) + Bords("1") +
         Cle("Record V1_max Snapshots", "1") + Cle("Nb of V1 Emitters Array", "1") +
         "1 0.5 3.0 0.5\nX\n10 10\n10 1 1 0 0\n0 0\n" + Cle("Nb of V1 Receivers Array", "1") +
         "probe\nX\n20 0\n30 1 1\n" + plus;
}

std::string Dossier(const std::string& nom, const std::string& parametres) {
  const std::string rep = NouveauRepertoire(nom);
  EcrireCarte(rep + "Geometry.map2D", 30, 30);
  EcrireTexte(rep + "Parameters.ini2D", parametres);
  return rep;
}

const std::string Acier = "Starts Materials List\n0 7.8 262.4 262.4 102.6 79.9\nEnds Materials List\n";

}  // namespace

// Steel (P 5.8 mm/us) under Vmax 5.7: the fields grow slowly past 1e25; the
// run of 489 steps, which ended with "done" while only non-finite values were
// caught, stops at the check of step 383.
TEST(RunHealth, BlowUpIsCaughtBeforeItOverflows) {
  const std::string rep =
      Dossier("explosion", TexteParametres("6", Acier + Cle("Vmax    ", "5.7") + Cle("Is done file created", "1")));
  const ResultatSepare r = LancerSepare(WAVE2D_EXE, {rep});
  EXPECT_EQ(r.statut, 1);
  EXPECT_NE(r.sortie.find("Error: unstable simulation at step 383 (fields not finite or beyond 1e25): Vmax must be "
                          "at least the fastest wave speed of the medium, and every input must be finite\n"),
            std::string::npos)
      << r.sortie;
  EXPECT_FALSE(Existe(rep + "done"));
  EXPECT_FALSE(Existe(rep + "probe_V1.rcv2D"));
}

// Settings that can only amplify, and more selected snapshots than steps, are
// refused while reading, before anything is printed or allocated for them;
// the check stops on the same message and names the line with a fix.
TEST(RunHealth, SettingsThatAmplifyAreRefusedWithTheirLine) {
  struct Cas {
    const char* nom;
    std::string plus;
    std::string message;
    int ligne;        // of the check's error (0: none)
    std::string fix;  // part of the check's fix
  };
  const Cas cas[] = {
      {"efficacite_negative", Cle("PML Efficiency", "-20"), "Error: PML Efficiency must not be negative\n", 20,
       "(the default) or another value of 0 or more"},
      {"efficacite_nan", Cle("Attenuation coeff.in PML", "nan"), "Error: PML Efficiency must not be negative\n", 20,
       "0 or more"},
      {"viscosite_negative",
       Cle("Absorption Type", "1") + "Starts Materials List\n1 1 2.25 2.25 2.25 0 0 0 0 0 0 0\n"
                                     "3 1 2.25 2.25 2.25 0 0 -0.01 0 0 0 0\nEnds Materials List\n",
       "Error: the attenuation of material 3 would amplify the waves\n", 23, "X11, X22, X12 and X33"},
      {"produit_negatif",
       Cle("Absorption Type", "2") + "Starts Materials List\n259 1 2.25 2.25 2.25 0 0 0 0 0 -2 0.5\n"
                                     "Ends Materials List\n",
       "Error: the attenuation of material 3 would amplify the waves\n", 22, "the same sign"},
      {"instantanes_en_trop", Cle("Number of selected Snapshots", "100000000") + "0.1\n0.2\n",
       "Error: more selected snapshots than time steps\n", 20, "list at most 22 times"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string rep = Dossier(std::string("refus_") + c.nom, TexteParametres("1", c.plus));
    const ResultatSepare r = LancerSepare(WAVE2D_EXE, {rep});
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie, c.message);  // no step of the list printed
    const Resultat v = LancerProgramme(WAVE2D_CHECK_EXE, {rep});
    EXPECT_EQ(v.statut, 1);
    EXPECT_NE(v.sortie.find(c.message), std::string::npos) << v.sortie;
    EXPECT_NE(v.sortie.find("Parameters.ini2D:" + std::to_string(c.ligne) + ": error: "), std::string::npos)
        << v.sortie;
    EXPECT_NE(v.sortie.find(c.fix), std::string::npos) << v.sortie;
  }
  // The limit is the step count itself: as many snapshots as steps run.
  const std::string rep = Dossier("instantanes_limite", TexteParametres("1", Cle("Number of selected Snapshots", "22") +
                                                                           "0.05\n"));
  EXPECT_EQ(LancerSepare(WAVE2D_EXE, {rep}, "WAVE2D_NO_WARNINGS=1").statut, 0);
}

// A receiver file that is a link to the parameter file is the parameter file.
TEST(RunHealth, ReceiverFileLinkedToAnInputIsACollision) {
  const std::string rep = Dossier("lien_parametres", TexteParametres("1"));
  fs::create_symlink("Parameters.ini2D", rep + "probe_V1.rcv2D");
  const std::vector<char> avant = LireFichier(rep + "Parameters.ini2D");
  const ResultatSepare r = LancerSepare(WAVE2D_EXE, {rep});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "Error: output would overwrite an input of this run: " + rep + "probe_V1.rcv2D\n");
  EXPECT_EQ(LireFichier(rep + "Parameters.ini2D"), avant);
  const Resultat v = LancerProgramme(WAVE2D_CHECK_EXE, {rep});
  EXPECT_EQ(v.statut, 2);
  EXPECT_NE(v.sortie.find("Parameters.ini2D:16: warning: the receiver file " + rep +
                          "probe_V1.rcv2D would overwrite the parameter file of this run"),
            std::string::npos)
      << v.sortie;
}

// At run time the check's warnings go to standard error, word for word with
// their lines and fixes; standard output and every output file are those of
// the run with the warnings silenced.
TEST(RunWarnings, CheckWarningsOnStandardErrorOnly) {
  const std::string texte = TexteParametres("1") + "Simulation Lenght             2\n" +
                            Cle("Nb of V2 Receivers Array", "1") + "flat\nX\n5 0\n4 0 1\n";
  const std::string avec = Dossier("avertis", texte), sans = Dossier("silencieux", texte);
  const ResultatSepare r = LancerSepare(WAVE2D_EXE, {avec});
  const ResultatSepare s = LancerSepare(WAVE2D_EXE, {sans}, "WAVE2D_NO_WARNINGS=1");
  ASSERT_EQ(r.statut, 0) << r.sortie << r.erreurs;
  ASSERT_EQ(s.statut, 0);
  EXPECT_EQ(s.erreurs, "");
  // stdout differs only in its directory and clock lines.
  auto SansHorloge = [](std::string t, const std::string& rep) {
    std::string u;
    std::istringstream in(t);
    std::string ligne;
    while (std::getline(in, ligne))
      if (ligne.find(" on ") == std::string::npos && ligne.find("time") == std::string::npos &&
          ligne.find(rep) == std::string::npos)
        u += ligne + "\n";
    return u;
  };
  EXPECT_EQ(SansHorloge(r.sortie, avec), SansHorloge(s.sortie, sans));
  for (const char* f : {"probe_V1.rcv2D", "flat_V2.rcv2D", "MaxV1.snp2D"})
    EXPECT_EQ(LireFichier(avec + f), LireFichier(sans + f)) << f;

  // The same warnings as the check, line for line.
  const Resultat v = LancerProgramme(WAVE2D_CHECK_EXE, {avec});
  EXPECT_EQ(v.statut, 2);
  std::string attendu;
  std::istringstream in(v.sortie);
  std::string ligne;
  while (std::getline(in, ligne))
    if (ligne.find(": warning: ") != std::string::npos || ligne.rfind("    fix: ", 0) == 0) attendu += ligne + "\n";
  EXPECT_NE(attendu.find("Parameters.ini2D:20: warning: \"Simulation Lenght\" is not a key"), std::string::npos)
      << attendu;
  EXPECT_NE(attendu.find("Parameters.ini2D:22: warning: the 4 elements of this receiver array have pitch 0"),
            std::string::npos)
      << attendu;
  EXPECT_EQ(r.erreurs.substr(0, attendu.size()), attendu);
  EXPECT_NE(r.erreurs.find("2 warnings"), std::string::npos) << r.erreurs;
}

// Binary inputs shorter or longer than their headers say are named by the
// check (status 2) and on the run's standard error; the run reads them as
// before.
TEST(RunWarnings, ShortAndLongInputsAreNamed) {
  struct Cas {
    const char* nom;
    std::string plus;
    std::string avertissement;
  };
  const Cas cas[] = {
      {"carte_courte", "", "the map @Geometry.map2D is shorter than its header says: it holds 450 of the 900 cells "
                           "announced, and the run puts material 0 in place of the 450 missing cells"},
      {"champ_court", "", "the initial field @Vx0.snp2D is shorter than its header says: it holds 750 of the 930 "
                          "values announced, and the run puts 0 in place of the 180 missing values"},
      {"signal_long", Cle("Nb of V2 Emitters Array", "1") + "-1 sig\nX\n3 3\n1 1 1 0 0\n0 0\n",
       "the signal file @sig is 8 bytes longer than its header says (2 samples): the run never reads them"},
      {"source_courte", Cle("Nb of V2 Array Source Files", "1") + "@src_V2.rcv2D\n",
       "the array source file @src_V2.rcv2D is shorter than its header says: it holds 5 of the 8 samples announced, "
       "and the run puts 0 in place of the 3 missing samples"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string rep = NouveauRepertoire(std::string("entree_") + c.nom);
    std::string plus = c.plus;
    if (plus.find('@') != std::string::npos) plus.replace(plus.find('@'), 1, rep);
    EcrireTexte(rep + "Parameters.ini2D", TexteParametres("1", plus));
    EcrireCarte(rep + "Geometry.map2D", 30, 30);
    if (std::string(c.nom) == "carte_courte") fs::resize_file(rep + "Geometry.map2D", 8 + 450);
    if (std::string(c.nom) == "champ_court") {
      std::vector<char> v;
      for (int32_t d : {31, 30}) Ajouter(v, d);
      for (double d : {0.0, 0.1, 0.05}) Ajouter(v, d);
      for (int k = 0; k < 750; k++) Ajouter(v, 0.0f);
      EcrireOctets(rep + "Vx0.snp2D", v);
    }
    EcrireSignal(rep + "sig", {0.0, 1.0, 0.5}, 2);
    EcrireRcv2D(rep + "src_V2.rcv2D", 'X', 2, 5, 4, 3, 1, 4, {0.1, 0.2, 0.3, 0.4, 0.5});
    std::string attendu = c.avertissement;
    attendu.replace(attendu.find('@'), 1, rep);

    const Resultat v = LancerProgramme(WAVE2D_CHECK_EXE, {rep});
    EXPECT_EQ(v.statut, 2);
    EXPECT_NE(v.sortie.find(attendu), std::string::npos) << v.sortie;
    const ResultatSepare r = LancerSepare(WAVE2D_EXE, {rep});
    EXPECT_EQ(r.statut, 0) << r.sortie;
    EXPECT_NE(r.erreurs.find(attendu), std::string::npos) << r.erreurs;
    EXPECT_EQ(r.sortie.find("warning"), std::string::npos);
  }
}

// The run holds an exclusive lock on its "skip" for as long as it lives; the
// kernel releases it when the run is killed.  A trial of one step still
// leaves the directory free.
TEST(LiveRuns, SkipIsLockedWhileTheRunLives) {
  const std::string rep = Dossier("verrou", TexteParametres("100000", Cle("Is skip file created", "1") +
                                                                       Cle("Receivers Downsampling", "1000")));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("WAVE2D_NO_WARNINGS", "1", 1);
    ::execl(WAVE2D_EXE, WAVE2D_EXE, rep.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int k = 0; k < 600 && !Existe(rep + "skip"); k++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(Existe(rep + "skip"));
  const std::string essai = "flock -n '" + rep + "skip' true";
  EXPECT_NE(std::system(essai.c_str()), 0) << "skip is not locked while the run lives";
  // A second run on the same directory stops at once.
  EXPECT_EQ(Lancer({rep}).sortie, "skip file found...\n");
  ::kill(pid, SIGKILL);
  int statut = 0;
  ::waitpid(pid, &statut, 0);
  EXPECT_TRUE(WIFSIGNALED(statut));
  EXPECT_EQ(std::system(essai.c_str()), 0) << "skip stays locked after the run was killed";
  for (const auto& e : fs::directory_iterator(rep))
    EXPECT_EQ(e.path().filename().string().rfind("skip.", 0), std::string::npos) << e.path();

  // The check tells a live run from a dead one.
  const Resultat v = LancerProgramme(WAVE2D_CHECK_EXE, {rep});
  EXPECT_NE(v.sortie.find(rep + "skip is left by a run that is no longer running"), std::string::npos) << v.sortie;

  // A single-step trial removes its skip again.
  fs::remove(rep + "skip");
  const Resultat t = Lancer({rep, "1", "1"});
  EXPECT_EQ(t.statut, 1);
  EXPECT_FALSE(Existe(rep + "skip"));
}
