// What a run leaves behind when things go wrong: a write that fails keeps the
// previous complete file, a file-size limit is an error like a full disk, a
// stale "done" does not survive, colliding outputs are refused, unstable or
// oversized runs stop with a message, and only regular files are read as
// inputs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"
#include "test_sorties_outils.h"

using namespace harness;
using namespace sorties_tests;

namespace {

// The disk-full shim preloaded into the run (sanitizer builds accept it
// ahead of their runtime).
std::string DisquePlein(const std::string& chemin, int ouverture) {
  return "WAVE2D_FULL_PATH='" + chemin + "' WAVE2D_FULL_AT=" + std::to_string(ouverture) +
         " LD_PRELOAD='" WAVE2D_DISK_FULL "' ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\"";
}

const char* const Instable =
    "Error: unstable simulation at step %i (fields not finite or beyond 1e25): Vmax must be at least the fastest "
    "wave speed of the medium, and every input must be finite\n";

// The line a stopped run printed last.
std::string DerniereLigne(const std::string& sortie) {
  const size_t debut = sortie.rfind('\n', sortie.size() >= 2 ? sortie.size() - 2 : 0);
  return debut == std::string::npos ? sortie : sortie.substr(debut + 1);
}

std::string MessageInstable(int pas) {
  char texte[256];
  std::snprintf(texte, sizeof texte, Instable, pas);
  return texte;
}

// The disk fills up during the third rewrite of the receiver file (and, in
// the second case, of the maximum map): the run stops with the writer's
// message, the file keeps the complete second version and no temporary file
// is left.
TEST(OutputSafety, FailedRewriteKeepsThePreviousCompleteFile) {
  const std::string rep = DossierSorties("reecriture_ratee", "1.0");
  const Resultat r = Lancer({rep}, "", DisquePlein("probe_V1.rcv2D", 3));
  ASSERT_EQ(r.statut, 1) << r.sortie;
  EXPECT_EQ(DerniereLigne(r.sortie), "Problem writing receiver file " + rep + "probe_V1.rcv2D\n");
  const std::string complet = DossierSorties("reecriture_complete", "1.0");
  ASSERT_EQ(Lancer({complet}).statut, 0);
  EXPECT_EQ(LireFichier(rep + "probe_V1.rcv2D"), VersionRecepteur(LireFichier(complet + "probe_V1.rcv2D"), 2));
  EXPECT_FALSE(Existe(rep + "probe_V1.rcv2D.part"));

  const std::string carte = DossierSorties("carte_ratee", "1.0");
  const Resultat rc = Lancer({carte}, "", DisquePlein("MaxV1.snp2D", 3));
  ASSERT_EQ(rc.statut, 1) << rc.sortie;
  EXPECT_EQ(DerniereLigne(rc.sortie), "Problem with directory ImageData\n");
  EXPECT_EQ(LireSnp2D(carte + "MaxV1.snp2D").valeurs.size(), 31u * 30u);
  EXPECT_FALSE(Existe(carte + "MaxV1.snp2D.part"));
}

// A "done" left by an earlier run is removed before the first step, so a run
// that then stops does not pass for finished; a run that completes writes it.
TEST(OutputSafety, StaleDoneIsRemovedAtStartUp) {
  const std::string rep = DossierSorties("done_perime", "1.0", RecepteurSonde(), Cle("Is done file created", "1"));
  EcrireTexte(rep + "done", "");
  const Resultat r = Lancer({rep}, "", DisquePlein("probe_V1.rcv2D", 2));
  ASSERT_EQ(r.statut, 1) << r.sortie;
  EXPECT_FALSE(Existe(rep + "done"));
  ASSERT_EQ(Lancer({rep}).statut, 0);
  EXPECT_TRUE(Existe(rep + "done"));
}

// Under a file-size limit the write fails (the signal is ignored): the run
// reports it like a full disk, and leaves neither a cut map nor a temporary file.
TEST(OutputSafety, FileSizeLimitIsReportedLikeAFullDisk) {
  const std::string rep = DossierSorties("limite_taille", "1.0", "");
  const Resultat r = Lancer({rep}, "", "ulimit -f 2;");
  EXPECT_EQ(r.statut, 1) << r.sortie;
  EXPECT_EQ(DerniereLigne(r.sortie), "Problem with directory ImageData\n");
  EXPECT_FALSE(Existe(rep + "MaxV1.snp2D"));
  EXPECT_FALSE(Existe(rep + "MaxV1.snp2D.part"));
}

// Receiver files that would overwrite each other or an input are refused
// before the first step; the input stays intact.  Different components of one
// name are different files.
TEST(OutputSafety, CollidingOutputsAreRefused) {
  struct Cas {
    const char* nom;
    std::string recepteurs;
    std::string plus;
    std::string message;  // after the run directory; empty: the run completes
  };
  const std::string entree = NouveauRepertoire("collisions_entrees");
  const std::vector<double> traces(40, 0.5);
  EcrireRcv2D(entree + "in_V1.rcv2D", 'X', 2, 5, 4, 3, 2, 20, traces);
  EcrireSignal(entree + "sig_V2.rcv2D", {0.0, 1.0, 0.0});
  const Cas cas[] = {
      {"meme_nom", Cle("Nb of V1 Receivers Array", "2") + "probe\nX\n20 0\n30 1 1\nprobe\nX\n21 0\n30 1 1\n", "",
       "Error: two outputs of this run would be written to @probe_V1.rcv2D\n"},
      {"meme_dossier", Cle("Nb of V1 Receivers Array", "2") + "probe\nX\n20 0\n30 1 1\n./probe\nX\n21 0\n30 1 1\n",
       "", "Error: two outputs of this run would be written to @./probe_V1.rcv2D\n"},
      {"source_lue",
       Cle("Nb of V1 Receivers Array", "1") + "../collisions_entrees/in\nX\n20 0\n30 1 1\n",
       Cle("Nb of V1 Array Source Files", "1") + entree + "in_V1.rcv2D\n",
       "Error: output would overwrite an input of this run: @../collisions_entrees/in_V1.rcv2D\n"},
      {"signal_lu", Cle("Nb of V2 Receivers Array", "1") + "../collisions_entrees/sig\nX\n20 0\n30 1 1\n",
       Cle("Nb of V2 Emitters Array", "1") + "0 " + entree + "sig_V2.rcv2D\nX\n3 3\n1 1 1 0 0\n0 0\n",
       "Error: output would overwrite an input of this run: @../collisions_entrees/sig_V2.rcv2D\n"},
      {"composantes", RecepteurSonde() + Cle("Nb of V2 Receivers Array", "1") + "probe\nX\n20 0\n30 1 1\n", "", ""},
  };
  const std::vector<char> source = LireFichier(entree + "in_V1.rcv2D"), signal = LireFichier(entree + "sig_V2.rcv2D");
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string rep = DossierSorties(c.nom, "0.5", c.recepteurs, c.plus);
    const Resultat r = Lancer({rep});
    if (c.message.empty()) {
      EXPECT_EQ(r.statut, 0) << r.sortie;
      EXPECT_TRUE(Existe(rep + "probe_V1.rcv2D") && Existe(rep + "probe_V2.rcv2D"));
      continue;
    }
    std::string attendu = c.message;
    attendu.replace(attendu.find('@'), 1, rep);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie, attendu);
    EXPECT_FALSE(Existe(rep + "MaxV1.snp2D"));  // nothing written
  }
  EXPECT_EQ(LireFichier(entree + "in_V1.rcv2D"), source);
  EXPECT_EQ(LireFichier(entree + "sig_V2.rcv2D"), signal);
}

// A final path that is a link: the target is replaced and the link stays.  A
// link to a device: written in place, the device is never replaced.
TEST(OutputSafety, LinksAreFollowedAndDevicesWrittenInPlace) {
  const std::string rep = DossierSorties("liens", "0.5");
  const std::string ailleurs = NouveauRepertoire("liens_cible");
  fs::create_symlink(ailleurs + "trace.rcv2D", rep + "probe_V1.rcv2D");
  fs::create_symlink("/dev/null", rep + "MaxV1.snp2D");
  const Resultat r = Lancer({rep});
  ASSERT_EQ(r.statut, 0) << r.sortie;
  EXPECT_TRUE(fs::is_symlink(rep + "probe_V1.rcv2D"));
  EXPECT_EQ(LireRcv2D(ailleurs + "trace.rcv2D").nbElements, 30);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_symlink(rep + "MaxV1.snp2D"));
  EXPECT_FALSE(Existe(ailleurs + "trace.rcv2D.part"));
  EXPECT_FALSE(Existe("/dev/null.part"));
}

// Runs whose fields stop being finite end with the health message and status
// 1: no final receiver file, no "done".  The check falls every 64 steps and
// after the last step.  (A Vmax below the speed of the medium no longer gets
// here: it is refused before the first step, RunHealth.StepBeyondTheStability-
// LimitIsRefused.)
TEST(RunHealth, NonFiniteFieldsStopTheRun) {
  struct Cas {
    const char* nom;
    std::string duree;
    std::string plus;
    int pas;  // step named in the message; -1: any
  };
  const std::string materiau = "Starts Materials List\n0 %s 2.25 2.25 2.25 0\nEnds Materials List\n";
  auto Materiau = [&](const std::string& rho) {
    std::string m = materiau;
    return m.replace(m.find("%s"), 2, rho);
  };
  const Cas cas[] = {
      {"densite_nulle", "5", Materiau("0"), 63},
      {"densite_nan", "1", Materiau("nan"), 21},
      {"signal_nan", "5", Cle("Nb of V2 Emitters Array", "1") + "-1 nan.sig\nX\n3 3\n1 1 1 0 0\n0 0\n", 63},
      {"champ_initial_nan", "5", "", 63},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string rep = DossierSorties(c.nom, c.duree, "", c.plus + Cle("Is done file created", "1"));
    EcrireSignal(rep + "nan.sig", {0.0, std::nan(""), 1.0});
    if (std::string(c.nom) == "champ_initial_nan") {
      std::vector<char> v;
      for (int32_t d : {31, 30}) Ajouter(v, d);
      for (double d : {0.0, 0.1, 0.05}) Ajouter(v, d);
      for (int k = 0; k < 31 * 30; k++) Ajouter(v, k == 400 ? std::nanf("") : 0.0f);
      EcrireOctets(rep + "Vx0.snp2D", v);
    }
    const Resultat r = Lancer({rep});
    EXPECT_EQ(r.statut, 1);
    if (c.pas >= 0) {
      EXPECT_EQ(DerniereLigne(r.sortie), MessageInstable(c.pas));
    } else {
      EXPECT_NE(r.sortie.find("Error: unstable simulation at step "), std::string::npos) << r.sortie;
    }
    EXPECT_FALSE(Existe(rep + "done"));
    EXPECT_TRUE(Existe(rep + "MaxV1.snp2D"));  // written before the stop, and left as it was
  }
}

// A map header asking for more memory than the machine has is refused before
// anything is allocated, instead of the run being killed by the system.
TEST(RunHealth, GridLargerThanMemoryIsRefused) {
  const std::string rep = NouveauRepertoire("grille_enorme");
  std::vector<char> carte;
  for (int32_t d : {46339, 46339}) Ajouter(carte, d);
  carte.resize(408, 0);
  EcrireOctets(rep + "Geometry.map2D", carte);
  std::string interrupteurs;
  for (const char* q : {"V", "Ekinetic", "V1", "V2", "T11", "T22", "T12", "Curl", "Div"})
    interrupteurs += Cle(std::string("Record ") + q + "_max Snapshots", "1");
  EcrireTexte(rep + "Parameters.ini2D", Cle("Simulation Length", "1") + Cle("Absorption Type", "1") +
                                            Cle("Record U1 Snapshots", "1") + Cle("Record U2 Snapshots", "1") +
                                            interrupteurs);
  const Resultat r = Lancer({rep}, "", "timeout 120");
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "Error: not enough memory\n");
}

// Inputs that are not regular files count as missing: a directory or a FIFO
// under the first parameter-file name lets the second be read, a device named
// as map falls back to the default map, a FIFO initial field is not read, and
// nothing ever waits on a FIFO.
TEST(InputFiles, OnlyRegularFilesAreRead) {
  struct Cas {
    const char* nom;
    std::string plus;
    int statut;
    std::string message;  // expected last line when the run stops
  };
  const Cas cas[] = {
      {"dossier_parametres", "", 0, ""},
      {"fifo_parametres", "", 0, ""},
      {"seule_fifo_parametres", "", 1, "Parameters.ini2D NOT FOUND ...\n"},
      {"carte_peripherique", Cle("Carte map2D file name", "/dev/zero"), 0, ""},
      {"fifo_champ_initial", "", 0, ""},
      {"fifo_signal", Cle("Nb of V2 Emitters Array", "1") + "-1 fifo.sig\nX\n3 3\n1 1 1 0 0\n0 0\n", 1, "@fifo.sig"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string nom = c.nom;
    const std::string rep = DossierSorties(c.nom, "0.5", RecepteurSonde(), c.plus);
    if (nom == "dossier_parametres") fs::create_directory(rep + "Parametres.ini2D");
    const char* fifo = nom == "fifo_parametres" || nom == "seule_fifo_parametres" ? "Parametres.ini2D"
                       : nom == "fifo_champ_initial"                               ? "Vx0.snp2D"
                       : nom == "fifo_signal"                                      ? "fifo.sig"
                                                                                   : nullptr;
    if (fifo != nullptr) {
      ASSERT_EQ(::mkfifo((rep + fifo).c_str(), 0644), 0);
    }
    if (nom == "seule_fifo_parametres") fs::remove(rep + "Parameters.ini2D");
    const Resultat r = Lancer({rep}, "", "timeout 60");
    EXPECT_EQ(r.statut, c.statut) << r.sortie;
    if (c.statut == 0) {
      EXPECT_EQ(LireRcv2D(rep + "probe_V1.rcv2D").nbElements, 30);  // the parameters were read
    } else if (c.message[0] == '@') {
      EXPECT_EQ(r.sortie, "Problem opening signal file " + rep + "fifo.sig :file not found!\n");
    } else {
      EXPECT_EQ(r.sortie, c.message);
    }
  }
}

}  // namespace
