// A wrong run never passes as done: a blow-up that has not overflowed yet
// stops the run, settings that can only amplify are refused with the check
// naming their line, a receiver file linked to the parameter file is a
// collision, the check's warnings reach standard error at run time (and
// nothing else changes), inputs shorter or longer than their headers are
// named, and a live run holds a lock on its "skip" file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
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

// Steel with a viscosity a little beyond what the time step carries (0.06
// GPa us in every coefficient): the fields grow by about a fifth a step, past
// 1e25 at step 383 and still finite (about 1e34) at the last step, 505; the
// run, which ended with "done" while only non-finite values were caught,
// stops at the check of step 383.
TEST(RunHealth, BlowUpIsCaughtBeforeItOverflows) {
  const std::string acierVisqueux = Cle("Absorption Type", "1") + "Starts Materials List\n"
                                    "0 7.8 262.4 262.4 102.6 79.9 0.06 0.06 0.06 0.06 0 0\nEnds Materials List\n";
  const std::string rep = Dossier(
      "explosion", TexteParametres("6", acierVisqueux + Cle("Vmax    ", "5.9") + Cle("Is done file created", "1")));
  const ResultatSepare r = LancerSepare(WAVE2D_EXE, {rep});
  EXPECT_EQ(r.statut, 1);
  EXPECT_NE(r.sortie.find("Error: unstable simulation at step 383 (fields not finite or beyond 1e25): Vmax must be "
                          "at least the fastest wave speed of the medium, and every input must be finite\n"),
            std::string::npos)
      << r.sortie;
  EXPECT_FALSE(Existe(rep + "done"));
  EXPECT_FALSE(Existe(rep + "probe_V1.rcv2D"));
}

// Water with a viscosity a little beyond what the time step carries
// (L (DeltaT^2 lambda(C) + 2 DeltaT lambda(X)) about 1.008 H^2), driven by a
// short burst: the fields grow some twenty-fold every 64 steps once the burst
// is over, from values of 1, and would end a longer run far from any
// physical value without ever reaching 1e25 if the run were shorter.  The
// run stops at the first check where they passed 1000 times the largest
// field seen while the burst acted, with the likely cause on standard error.
TEST(RunHealth, GrowthWithNoSourceActingStopsTheRun) {
  const std::string eauVisqueuse = Cle("Absorption Type", "1") + "Starts Materials List\n"
                                   "0 1 2.25 2.25 2.25 0 0.0015 0.0015 0.0015 0 0 0\nEnds Materials List\n";
  std::string parametres = TexteParametres("60", eauVisqueuse + Cle("Is done file created", "1"));
  // The burst's Gaussian envelope (bandwidth 2) is exactly 0 from about 17 us.
  parametres.replace(parametres.find("1 0.5 3.0 0.5\n"), 14, "1 0.5 3.0 2\n");
  const std::string rep = Dossier("croissance", parametres);
  const ResultatSepare r = LancerSepare(WAVE2D_EXE, {rep});
  EXPECT_EQ(r.statut, 1);
  const std::string message = "(fields grew more than 1000-fold with no source acting)\n";
  EXPECT_NE(r.sortie.find("Error: unstable simulation at step "), std::string::npos) << r.sortie;
  EXPECT_NE(r.sortie.find(message), std::string::npos) << r.sortie;
  EXPECT_EQ(r.sortie.find("beyond 1e25"), std::string::npos) << r.sortie;
  EXPECT_NE(r.erreurs.find("Likely cause: the viscous attenuation of material 0"), std::string::npos) << r.erreurs;
  EXPECT_FALSE(Existe(rep + "done"));
  EXPECT_FALSE(Existe(rep + "probe_V1.rcv2D"));
  // The step is a check step, after the burst.
  const size_t debut = r.sortie.find("at step ") + 8;
  const int n = std::stoi(r.sortie.substr(debut));
  EXPECT_EQ(n % 64, 63);
  EXPECT_GT(n, 17 / 0.0467);
}

// A ring of pressure converging on its centre, with no source at all: the
// field at the focus reaches several times the ring's, which a growth rule
// with too small a margin would take for an instability.  The run goes to
// its end and writes "done".
TEST(RunHealth, AFocusingRingWithNoSourceRunsToItsEnd) {
  const int n = 200;
  std::vector<float> anneau(static_cast<size_t>(n) * n);
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++) {
      const double r = std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0);
      anneau[static_cast<size_t>(x) * n + y] = static_cast<float>(-std::exp(-(r - 89) * (r - 89) / 8.0));
    }
  const std::string rep = NouveauRepertoire("anneau");
  EcrireCarte(rep + "Geometry.map2D", n, n);
  EcrireEtatInitial(rep + "Txx0.snp2D", n, n, anneau);
  EcrireEtatInitial(rep + "T220.snp2D", n, n, anneau);
  EcrireTexte(rep + "Parameters.ini2D", Cle("Vmax    ", "1.5") + Cle("Grid Step", "0.1") +
                                            Cle("Simulation Length", "8") + Bords("1") +
                                            Cle("Record T22_max Snapshots", "1") + Cle("Is done file created", "1"));
  const ResultatSepare r = LancerSepare(WAVE2D_EXE, {rep});
  EXPECT_EQ(r.statut, 0) << r.sortie;
  EXPECT_TRUE(Existe(rep + "done"));
  // The focus: the largest |Tyy| of the run, at the centre, well above the ring's 1.
  const Snp2D maximum = LireSnp2D(rep + "MaxT22.snp2D");
  const Maximum m = PositionMaximum(maximum);
  EXPECT_GT(m.valeur, 4.0f);
  EXPECT_NEAR(m.x, n / 2, 2);
  EXPECT_NEAR(m.y, n / 2, 2);
}

// A time step beyond the stability limit of a material of the map is refused
// once the map is loaded, before anything runs: DeltaT^2 lambda / rho <= H^2,
// lambda the larger eigenvalue of [[C11 + C33, C12 + C33], [C12 + C33, C22 +
// C33]], the grid's fastest mode.  The limits below are bracketed within the
// message's six digits, and an anisotropic solid is judged by that mode, not
// by its P speeds (which would accept "aniso_b" and refuse "aniso_ad_passe").
// The check tool stops on the same message, with the line and a Vmax that runs.
TEST(RunHealth, StepBeyondTheStabilityLimitIsRefused) {
  struct Cas {
    const char* nom;
    std::string plus;            // after the tank's keys (a later "Vmax" wins)
    std::vector<uint8_t> carte;  // 30 x 30 cells (shorter: a short map); empty: all material 0
    std::string message;         // empty: the run goes
    std::string fixe;            // the check's fix, for a refusal
  };
  const std::string aluminium = "Starts Materials List\n0 2.7 107.2 107.2 55.4 25.9\nEnds Materials List\n";
  auto Vmax = [](const std::string& v) { return Cle("Vmax    ", v); };
  auto Refus = [](int m, const std::string& v) {
    return "Error: the time step is beyond the stability limit of material " + std::to_string(m) +
           ": Vmax must be at least " + v + "\n";
  };
  // Water everywhere but material 3 (aluminium) and material 5 (steel).
  const std::string melange = "Starts Materials List\n3 2.7 107.2 107.2 55.4 25.9\n5 7.8 262.4 262.4 102.6 79.9\n"
                              "Ends Materials List\n";
  std::vector<uint8_t> deux(900, 0);
  deux[100] = 5;
  deux[700] = 3;
  const Cas cas[] = {
      // The case of a run that ended "done" with traces of 5.6e22.
      {"aluminium", aluminium + Vmax("6.237") + Cle("Simulation Length", "25"), {}, Refus(0, "6.23808"), "6.239"},
      {"aluminium_en_dessous", aluminium + Vmax("6.2380"), {}, Refus(0, "6.23808"), "6.239"},
      {"aluminium_au_dessus", aluminium + Vmax("6.2381"), {}, "", ""},
      // Exactly at the limit with CFL 0.9, where DeltaT^2 lambda / rho lands one
      // rounding above H^2: within the tolerance, it runs.
      {"aluminium_a_la_limite", aluminium + Cle("CFL Coefficient", "0.9") + Vmax("5.670978751503129"), {}, "", ""},
      {"acier", Acier + Vmax("5.7"), {}, Refus(0, "5.74209"), "5.743"},
      {"eau", Vmax("0.5"), {}, Refus(0, "1.485"), "1.485"},
      // C12 + C33 = 10 couples the two directions: lambda = 22 > 2 C11.
      {"aniso_b", "Starts Materials List\n0 1 10 10 8 2\nEnds Materials List\n" + Vmax("3.28"), {},
       Refus(0, "3.28346"), "3.284"},
      {"aniso_b_passe", "Starts Materials List\n0 1 10 10 8 2\nEnds Materials List\n" + Vmax("3.2835"), {}, "", ""},
      // C11 != C22: lambda = 18 + sqrt(5^2 + 8^2), below 2 max(C11, C22).
      {"aniso_ad", "Starts Materials List\n0 2 20 10 5 3\nEnds Materials List\n" + Vmax("2.5926"), {},
       Refus(0, "2.59268"), "2.593"},
      {"aniso_ad_passe", "Starts Materials List\n0 2 20 10 5 3\nEnds Materials List\n" + Vmax("2.5927"), {}, "", ""},
      // Only the materials of the map count, the lowest index first; a short
      // map leaves material 0 in its missing cells.
      {"absent_de_la_carte", "Starts Materials List\n7 2.7 107.2 107.2 55.4 25.9\nEnds Materials List\n", {}, "", ""},
      {"deux_materiaux", melange, deux, Refus(3, "6.23808"), "6.239"},
      {"carte_courte", "Starts Materials List\n1 1 2.25 2.25 2.25 0\nEnds Materials List\n" + aluminium,
       std::vector<uint8_t>(899, 1), Refus(0, "6.23808"), "6.239"},
      {"carte_pleine", "Starts Materials List\n1 1 2.25 2.25 2.25 0\nEnds Materials List\n" + aluminium,
       std::vector<uint8_t>(900, 1), "", ""},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string rep = Dossier(std::string("limite_") + c.nom,
                                    TexteParametres("1", c.plus + Cle("Is skip file created", "1") +
                                                        Cle("Is done file created", "1")));
    if (!c.carte.empty()) {
      std::vector<char> carte;
      for (int32_t d : {30, 30}) Ajouter(carte, d);
      carte.insert(carte.end(), c.carte.begin(), c.carte.end());
      EcrireOctets(rep + "Geometry.map2D", carte);
    }
    const ResultatSepare r = LancerSepare(WAVE2D_EXE, {rep});
    const Resultat v = LancerProgramme(WAVE2D_CHECK_EXE, {rep});
    if (c.message.empty()) {
      EXPECT_EQ(r.statut, 0) << r.sortie;
      EXPECT_TRUE(Existe(rep + "done"));
      EXPECT_NE(v.statut, 1) << v.sortie;
      EXPECT_EQ(v.sortie.find("below the fastest wave speed"), std::string::npos) << v.sortie;
      continue;
    }
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie, c.message);  // not a step, not a start line
    EXPECT_EQ(r.erreurs, "");
    for (const char* f : {"skip", "done", "probe_V1.rcv2D", "MaxV1.snp2D"}) EXPECT_FALSE(Existe(rep + f)) << f;
    EXPECT_EQ(v.statut, 1);
    EXPECT_NE(v.sortie.find("The run would stop while reading its inputs:\n  " + c.message), std::string::npos)
        << v.sortie;
    EXPECT_NE(v.sortie.find(": error: with Vmax "), std::string::npos) << v.sortie;
    EXPECT_NE(v.sortie.find("    fix: set \"" + Vmax(c.fixe).substr(0, 31 + c.fixe.size()) + "\" or more"),
              std::string::npos)
        << v.sortie;
  }
}

// Settings that can only amplify, and more selected snapshots than steps, are
// refused while reading, before anything is printed or allocated for them;
// the check stops on the same message and names the line with a fix.
// One limit, one rounding: at the smallest Vmax the run accepts (found from
// the rule DeltaT^2 lambda / rho <= H^2 (1 + 1e-9), then one ulp on each
// side), the run and the check give the same verdict: the check stops on
// the run's error exactly when the run refuses, and warns of nothing else.
TEST(RunHealth, CheckAndRunAgreeAtTheStabilityLimitToOneUlp) {
  const double c11 = 107.2, c33 = 25.9, c12 = 55.4, rho = 2.7, cfl = 0.9, h = 0.1;
  const double a = c11 + c33, b = c12 + c33, lambda = (a + a) / 2 + std::sqrt(0.0 + b * b);
  auto accepte = [&](double vmax) {
    const double dt = (cfl * h) / (1.4142135623730951 * vmax);
    return !(dt * dt * lambda * (1.0 / rho) > h * h * (1 + 1e-9));
  };
  // The smallest accepted Vmax, from a value just above the limit.
  double v = cfl * std::sqrt(lambda / rho / 2 / (1 + 1e-9));
  while (!accepte(v)) v = std::nextafter(v, 10.0);
  while (accepte(std::nextafter(v, 0.0))) v = std::nextafter(v, 0.0);
  const double valeurs[] = {std::nextafter(v, 0.0), v, std::nextafter(v, 10.0)};
  for (double vmax : valeurs) {
    char texte[40];
    std::snprintf(texte, sizeof texte, "%.17g", vmax);
    SCOPED_TRACE(texte);
    const std::string rep = Dossier("ulp", TexteParametres("0.2", "Starts Materials List\n0 2.7 107.2 107.2 55.4 25.9\n"
                                                                  "Ends Materials List\n" +
                                                                  Cle("CFL Coefficient", "0.9") + Cle("Vmax    ", texte)));
    const ResultatSepare r = LancerSepare(WAVE2D_EXE, {rep});
    const Resultat verification = LancerProgramme(WAVE2D_CHECK_EXE, {rep});
    EXPECT_EQ(r.statut, accepte(vmax) ? 0 : 1) << r.sortie;
    EXPECT_EQ(verification.statut == 1, !accepte(vmax)) << r.sortie << verification.sortie;
    if (accepte(vmax)) {
      EXPECT_EQ(verification.sortie.find("below the fastest wave speed"), std::string::npos) << verification.sortie;
    }
  }
}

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
// Every file the run writes is compared with its inputs and with the files
// written before it, once links are resolved: a receiver file, a snapshot
// or a maximum map that is a link to an input would overwrite it, and two
// outputs that are one file would overwrite each other.  The run is refused
// before its first step, the input intact, and the check names the line of
// what writes the file.
TEST(RunHealth, OutputLinkedToAnInputOrAnotherOutputIsACollision) {
  struct Cas {
    const char* nom;
    const char* lien;   // the output made a link ...
    const char* cible;  // ... to this file of the run directory
    const char* message;
    std::string avertissement;  // the check's, after "Parameters.ini2D:"
  };
  const Cas cas[] = {
      {"recepteur", "probe_V1.rcv2D", "Parameters.ini2D", "Error: output would overwrite an input of this run: ",
       "16: warning: the receiver file %s would overwrite the parameter file of this run"},
      {"snapshot", "T22_002.snp2D", "Parameters.ini2D", "Error: output would overwrite an input of this run: ",
       "20: warning: the snapshot %s would overwrite the parameter file of this run"},
      {"carte_max", "MaxV1.snp2D", "Geometry.map2D", "Error: output would overwrite an input of this run: ",
       "8: warning: the maximum map %s would overwrite the map of this run"},
      {"deux_sorties", "MaxV1.snp2D", "probe_V1.rcv2D", "Error: two outputs of this run would be written to ",
       "8: warning: the maximum map %s is also written by the receiver array at line 16"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string rep = Dossier(std::string("lien_") + c.nom,
                                    TexteParametres("1", Cle("Record T22 Snapshots", "1") +
                                                             Cle("Snapshots Record Period", "0.2")));
    fs::create_symlink(c.cible, rep + c.lien);
    const std::vector<char> avant = LireFichier(rep + "Parameters.ini2D");
    const std::vector<char> carte = LireFichier(rep + "Geometry.map2D");
    const ResultatSepare r = LancerSepare(WAVE2D_EXE, {rep});
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie, c.message + rep + c.lien + "\n");
    EXPECT_EQ(LireFichier(rep + "Parameters.ini2D"), avant);
    EXPECT_EQ(LireFichier(rep + "Geometry.map2D"), carte);
    const Resultat v = LancerProgramme(WAVE2D_CHECK_EXE, {rep});
    EXPECT_EQ(v.statut, 2);
    char attendu[600];
    std::snprintf(attendu, sizeof attendu, c.avertissement.c_str(), (rep + c.lien).c_str());
    EXPECT_NE(v.sortie.find(std::string("Parameters.ini2D:") + attendu), std::string::npos) << v.sortie;
  }
}

// The version file, written before the parameter file is read, is not
// written when it would be the parameter file: a link to it, or a run
// directory given without its "/" whose version file name is a link.
TEST(RunHealth, VersionFileNeverReplacesTheParameterFile) {
  const std::string rep = Dossier("lien_version", TexteParametres("1"));
  fs::create_symlink("Parameters.ini2D", rep + "2D.2012.04.26.ver");
  const std::vector<char> avant = LireFichier(rep + "Parameters.ini2D");
  const ResultatSepare r = LancerSepare(WAVE2D_EXE, {rep});
  EXPECT_EQ(r.statut, 0) << r.sortie;
  EXPECT_EQ(LireFichier(rep + "Parameters.ini2D"), avant);
}

namespace {

// Runs the simulator on rep with its standard error on a pipe whose reader has
// already gone (SIGPIPE at its default, as in a shell), its standard output
// into a file; returns the exit status (128 + N when killed by signal N) and
// the standard output.
Resultat LancerErreurFermee(const std::string& rep) {
  const std::string sortie = rep + "../" + fs::path(rep).parent_path().filename().string() + "_stdout";
  int tube[2];
  if (::pipe(tube) != 0) return {-1, ""};
  ::close(tube[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, tube[1], 2);
  posix_spawn_file_actions_addclose(&actions, tube[1]);
  posix_spawn_file_actions_addopen(&actions, 1, sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributs;
  posix_spawnattr_init(&attributs);
  sigset_t defaut;
  sigemptyset(&defaut);
  sigaddset(&defaut, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributs, &defaut);
  posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETSIGDEF);
  std::string programme = WAVE2D_EXE, repertoire = rep;
  char* arguments[] = {programme.data(), repertoire.data(), nullptr};
  pid_t pid = -1;
  const int erreur = ::posix_spawn(&pid, WAVE2D_EXE, &actions, &attributs, arguments, environ);
  ::close(tube[1]);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributs);
  if (erreur != 0) return {-1, ""};
  int statut = 0;
  ::waitpid(pid, &statut, 0);
  const std::vector<char> texte = LireFichier(sortie);
  return {WIFEXITED(statut) ? WEXITSTATUS(statut) : 128 + WTERMSIG(statut), std::string(texte.begin(), texte.end())};
}

// Standard output without the directory and clock lines.
std::string SansHorloge(const std::string& texte, const std::string& rep) {
  std::string u;
  std::istringstream in(texte);
  std::string ligne;
  while (std::getline(in, ligne))
    if (ligne.find(" on ") == std::string::npos && ligne.find("time") == std::string::npos &&
        ligne.find(rep) == std::string::npos)
      u += ligne + "\n";
  return u;
}

}  // namespace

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

// Messages on standard error never stop a run: with standard error on a pipe
// nobody reads (a log reader that has exited), a run with warnings writes the
// same files and standard output as with a working one, and an array that
// does not fit still ends with its one line and status 1 (not SIGPIPE).
TEST(RunWarnings, ClosedStandardErrorStopsNothing) {
  const std::string texte = TexteParametres("1") + "Simulation Lenght             2\n";
  const std::string ferme = Dossier("erreur_fermee", texte), ouvert = Dossier("erreur_ouverte", texte);
  const Resultat r = LancerErreurFermee(ferme);
  const ResultatSepare s = LancerSepare(WAVE2D_EXE, {ouvert});
  ASSERT_EQ(s.statut, 0);
  ASSERT_NE(s.erreurs.find("warning"), std::string::npos) << s.erreurs;  // there are warnings to write
  EXPECT_EQ(r.statut, 0) << r.sortie;
  EXPECT_EQ(SansHorloge(r.sortie, ferme), SansHorloge(s.sortie, ouvert));
  for (const char* f : {"probe_V1.rcv2D", "MaxV1.snp2D"}) {
    ASSERT_TRUE(Existe(ferme + f)) << f;
    EXPECT_EQ(LireFichier(ferme + f), LireFichier(ouvert + f)) << f;
  }

  const std::string dehors = Dossier("erreur_fermee_dehors", TexteParametres("1", Cle("Nb of T22 Receivers Array", "1") +
                                                                                 "sonde\n2\n10 30\n4 2 1\n"));
  const Resultat d = LancerErreurFermee(dehors);
  EXPECT_EQ(d.statut, 1);
  EXPECT_EQ(d.sortie, "Pb on receivers array T22 number 1\n");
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
