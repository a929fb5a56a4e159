// Start-up, marker files, command-line forms and the console lines, run end to
// end on small run directories.
#include <gtest/gtest.h>

#include <regex>

#include "harness.h"

using namespace harness;

namespace {

// A run directory with a 4 x 3 water map and the given parameter lines.
std::string Repertoire(const std::string& nom, const std::string& parametres = "") {
  std::string rep = NouveauRepertoire(nom);
  EcrireTexte(rep + "Parameters.ini2D", parametres);
  EcrireCarte(rep + "Geometry.map2D", 4, 3);
  return rep;
}

int Occurrences(const std::string& texte, const std::string& motif) {
  int n = 0;
  for (size_t p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1)) n++;
  return n;
}

}  // namespace

TEST(Startup, NoArgumentWritesTheVersionFileInTheCurrentDirectory) {
  std::string rep = NouveauRepertoire("version");
  Resultat r = Lancer({}, rep);
  EXPECT_EQ(r.statut, 1);
  auto contenu = LireFichier(rep + "2D.2012.04.26.ver");
  EXPECT_EQ(std::string(contenu.begin(), contenu.end()), "2D.2012.04.26");
}

TEST(Startup, NormalRunPrintsStartAndEndLinesAndWritesTheVersionFile) {
  std::string rep = Repertoire("normal", Cle("Xm Boundary", "1") + Cle("Xp Boundary", "1") +
                                             Cle("Ym Boundary", "1") + Cle("Yp Boundary", "1"));
  Resultat r = Lancer({rep});
  ASSERT_EQ(r.statut, 0) << r.sortie;
  std::regex attendu("^Running " + rep +
                     "\nStarted on : [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n"
                     "\nEnded on   : .*\nTotal computation time: +\\d+h +\\d+min +\\d+sec \n$");
  EXPECT_TRUE(std::regex_match(r.sortie, attendu)) << r.sortie;
  auto version = LireFichier(rep + "2D.2012.04.26.ver");
  EXPECT_EQ(version.size(), 13u);
  EXPECT_FALSE(Existe(rep + "done"));
  EXPECT_FALSE(Existe(rep + "skip"));
}

TEST(Startup, DirectoryWithoutTrailingSlashIsAPrefix) {
  std::string rep = Repertoire("prefixe");
  std::string sansBarre = rep.substr(0, rep.size() - 1);
  EcrireTexte(sansBarre + "Parameters.ini2D", Cle("Xm Boundary", "1"));
  EcrireCarte(sansBarre + "Geometry.map2D", 2, 2);
  Resultat r = Lancer({sansBarre});
  EXPECT_EQ(r.statut, 0) << r.sortie;
  EXPECT_TRUE(Existe(sansBarre + "2D.2012.04.26.ver"));
  EXPECT_FALSE(Existe(rep + "2D.2012.04.26.ver"));
}

TEST(Startup, FailuresPrintTheirLineAndExitWithStatusOne) {
  struct Cas {
    const char* nom;
    std::string parametres;
    bool carte;
    std::string message;
  };
  const Cas cas[] = {
      {"sans_parametres", "", true, "Parameters.ini2D NOT FOUND ...\n"},
      {"sans_carte", "x\n", false, "Problem opening map file: File not found...\n"},
      {"photoac_absente", Cle("Photoacoustic Map", "/nonexistent/pa.map2D"), true,
       "Problem with the photoacoustic map:file not found...\n"},
      {"vmax_nul", Cle("Vmax    ", "0"), true, "Error: Vmax, Grid Step and CFL Coefficient must be positive\n"},
      {"pas_negatif", Cle("Grid Step", "-0.1"), true, "Error: Vmax, Grid Step and CFL Coefficient must be positive\n"},
      {"cfl_nan", Cle("CFL Coefficient", "nan"), true, "Error: Vmax, Grid Step and CFL Coefficient must be positive\n"},
      {"duree_enorme", Cle("Simulation Length", "1e12"), true, "Error: simulation length too large\n"},
      {"pml_nulle", Cle("PML Thickness", "0"), true,
       "Error: PML Thickness must be at least 1 when an edge is absorbing\n"},
      {"pml_negative", Cle("PML Thickness", "-3") + Cle("Xm Boundary", "1") + Cle("Xp Boundary", "1") +
                           Cle("Ym Boundary", "1") + Cle("Yp Boundary", "1"),
       true, "Error: PML Thickness must be at least 1 when an edge is absorbing\n"},
      {"pml_enorme", Cle("PML Thickness", "1500000000"), true, "Error: PML Thickness too large\n"},
      {"sous_echantillonnage", Cle("Receivers Downsampling", "0"), true,
       "Error: record periods and downsampling must give at least one step\n"},
      {"periode_negative", Cle("Snapshots Record Period", "-5"), true,
       "Error: record periods and downsampling must give at least one step\n"},
      {"periode_nan", Cle("Signals Refresh Period", "nan"), true, "Error: invalid record period\n"},
  };
  for (const Cas& c : cas) {
    std::string rep = NouveauRepertoire(c.nom);
    if (!c.parametres.empty()) EcrireTexte(rep + "Parameters.ini2D", c.parametres);
    if (c.carte) EcrireCarte(rep + "Geometry.map2D", 4, 3);
    Resultat r = Lancer({rep});
    EXPECT_EQ(r.statut, 1) << c.nom;
    EXPECT_EQ(r.sortie, c.message) << c.nom;
  }
}

TEST(Startup, InvalidMapHeaderIsRefused) {
  // Sizes at the limits of a 32-bit integer must be refused without any
  // arithmetic on them overflowing on the way out.
  for (auto taille : {std::pair<int, int>{0, 3}, {3, -1}, {70000, 70000}, {2147483647, 0}, {0, 2147483647},
                      {2147483647, 2147483647}, {-2147483647 - 1, 5}}) {
    std::string rep = Repertoire("carte_invalide");
    std::vector<char> entete;  // the header alone: the cells are never read
    Ajouter(entete, static_cast<int32_t>(taille.first));
    Ajouter(entete, static_cast<int32_t>(taille.second));
    EcrireOctets(rep + "Geometry.map2D", entete);
    Resultat r = Lancer({rep});
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie, "Error: invalid grid size in map file\n");
  }
}

TEST(Startup, PhotoacousticMapMustMatchTheGeometryMap) {
  std::string rep = Repertoire("photoac_taille");
  EcrireCarte(rep + "pa.map2D", 4, 4);
  EcrireTexte(rep + "Parameters.ini2D", Cle("Photoacoustic Map", rep + "pa.map2D"));
  Resultat r = Lancer({rep});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "Error: sizes of the photoacoustic map and medium map do not match!\n");
}

TEST(Startup, PathsThatDoNotFitAreRefused) {
  std::string longue(520, 'a');
  Resultat r = Lancer({"/tmp/" + longue + "/"});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "Error: path too long: /tmp/" + longue.substr(0, 55) + "\n");
}

TEST(Startup, MapLookupOrder) {
  // Without a configured name "carte.map2D" comes first (here an invalid one).
  std::string rep = Repertoire("ordre_cartes", "x\n");
  EcrireCarte(rep + "carte.map2D", 0, 0);
  EXPECT_EQ(Lancer({rep}).sortie, "Error: invalid grid size in map file\n");
  // A configured name that does not open falls back to "Geometry.map2D", not "carte.map2D".
  EcrireTexte(rep + "Parameters.ini2D", Cle("Carte map2D file name", rep + "absente.map2D"));
  EXPECT_EQ(Lancer({rep}).statut, 0);
  // A blank value leaves the default names in force.
  EcrireTexte(rep + "Parameters.ini2D", Cle("Carte map2D file name", ""));
  EXPECT_EQ(Lancer({rep}).sortie, "Error: invalid grid size in map file\n");
  // A configured name that opens is used as written.
  EcrireCarte(rep + "autre.map2D", 2, 2);
  EcrireTexte(rep + "Parameters.ini2D", Cle("Carte map2D file name", rep + "autre.map2D"));
  EXPECT_EQ(Lancer({rep}).statut, 0);
}

TEST(Startup, ParametresIsPreferredToParameters) {
  std::string rep = Repertoire("deux_fichiers", Cle("Is done file created", "0"));
  EcrireTexte(rep + "Parametres.ini2D", Cle("Is done file created", "1"));
  ASSERT_EQ(Lancer({rep}).statut, 0);
  EXPECT_TRUE(Existe(rep + "done"));
}

TEST(Startup, SkipMarkerRefusesTheDirectoryBeforeAnythingIsWritten) {
  std::string rep = Repertoire("skip_present");
  EcrireTexte(rep + "skip", "");
  Resultat r = Lancer({rep});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "skip file found...\n");
  EXPECT_FALSE(Existe(rep + "2D.2012.04.26.ver"));
}

TEST(Startup, SkipAndDoneMarkersOfABatch) {
  std::string rep = Repertoire("skip_cree", Cle("Is skip file created", "1") + Cle("Is done file created", "1"));
  ASSERT_EQ(Lancer({rep}).statut, 0);
  EXPECT_TRUE(Existe(rep + "skip"));
  EXPECT_TRUE(Existe(rep + "done"));
  Resultat second = Lancer({rep});
  EXPECT_EQ(second.statut, 1);
  EXPECT_EQ(second.sortie, "skip file found...\n");
}

TEST(Startup, SingleStepModeRunsOneStepAndRemovesItsSkipMarker) {
  std::string rep = Repertoire("pas_unique", Cle("Is skip file created", "1") + Cle("Is done file created", "1") +
                                                 Cle("Simulation Length", "1"));
  Resultat r = Lancer({rep, "a", "b"});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(Occurrences(r.sortie, "Computed: "), 1) << r.sortie;
  EXPECT_NE(r.sortie.find("Step: 0/21   Remaining time: "), std::string::npos) << r.sortie;
  EXPECT_EQ(r.sortie.find("Ended on"), std::string::npos);
  EXPECT_FALSE(Existe(rep + "skip"));
  EXPECT_FALSE(Existe(rep + "done"));
}

TEST(Startup, ProgressLinesFollowTheirPeriodOnlyWhenAsked) {
  // 2 us at the default step: IndiceTempsMax = 43, progress after steps 0, 10, ..., 40.
  std::string rep = Repertoire("progression", Cle("Simulation Length", "2") + Cle("Time information step period", "10"));
  Resultat sans = Lancer({rep});
  EXPECT_EQ(Occurrences(sans.sortie, "Computed: "), 0);
  Resultat avec = Lancer({rep, "x"});
  ASSERT_EQ(avec.statut, 0);
  EXPECT_EQ(Occurrences(avec.sortie, "Computed: "), 5);
  std::regex ligne("\nComputed: 1\\.0/2\\.0 us <--> Step: 21/42   Remaining time: \\d+h \\d+m \\d+s \n");
  EXPECT_FALSE(std::regex_search(avec.sortie, ligne));  // 21 is not a multiple of 10
  std::regex premiere("\nComputed: 0\\.0/2\\.0 us <--> Step: 0/42   Remaining time: 0h 0m \\d+s \n");
  EXPECT_TRUE(std::regex_search(avec.sortie, premiere)) << avec.sortie;
  std::regex derniere("Step: 40/42   Remaining time: 0h 0m \\d+s \nEnded on   : ");
  EXPECT_TRUE(std::regex_search(avec.sortie, derniere)) << avec.sortie;
  // Three or more further arguments behave as one.
  EXPECT_EQ(Occurrences(Lancer({rep, "x", "y", "z"}).sortie, "Computed: "), 5);
  // A progress period below 1 is refused only when progress lines are asked for.
  EcrireTexte(rep + "Parameters.ini2D", Cle("Time information step period", "0"));
  EXPECT_EQ(Lancer({rep}).statut, 0);
  Resultat refuse = Lancer({rep, "x"});
  EXPECT_EQ(refuse.statut, 1);
  EXPECT_EQ(refuse.sortie, "Error: record periods and downsampling must give at least one step\n");
}

TEST(Startup, NegativeSimulationLengthRunsNoStep) {
  std::string rep = Repertoire("duree_negative", Cle("Simulation Length", "-5") + Cle("Is done file created", "1"));
  Resultat r = Lancer({rep, "x"});
  EXPECT_EQ(r.statut, 0) << r.sortie;
  EXPECT_EQ(Occurrences(r.sortie, "Computed: "), 0);
  EXPECT_TRUE(Existe(rep + "done"));
}

// What start-up changes or leaves out is said on standard error, standard
// output keeping its lines: a signal file with no sample, one longer than
// the run (beside the reader's "truncated" line), one sampled at another
// time step than the run's (its sidecar PATH.dt), and selected snapshot
// times beyond the run's end.  The check prints the same warnings.
TEST(Startup, SignalsAndSnapshotTimesTheRunCannotPlayAreWarned) {
  struct Cas {
    const char* nom;
    std::vector<double> echantillons;
    int compte;           // -1: the samples' count; -2: a file of two bytes
    const char* pas;      // the sidecar's time step, or null
    std::string avertissement;
  };
  const Cas cas[] = {
      {"vide", {}, 0, nullptr, "pulse.sig holds no sample (its count is 0): it emits nothing"},
      {"deux_octets", {}, -2, nullptr, "pulse.sig holds no sample (2 bytes long)"},
      {"long", std::vector<double>(100, 1.0), -1, nullptr,
       "pulse.sig holds 100 samples, more than the run's 43 steps: its last 57 samples (2.66 us) are cut"},
      {"autre_pas", std::vector<double>(10, 1.0), -1, "0.05\n",
       "pulse.sig was sampled at DeltaT = 0.05 us (" },
      {"meme_pas", std::vector<double>(10, 1.0), -1, "0.046669047558312138\n", ""},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string rep = NouveauRepertoire(std::string("signal_") + c.nom);
    EcrireCarte(rep + "Geometry.map2D", 30, 30);
    EcrireTexte(rep + "Parameters.ini2D", Cle("Simulation Length", "2") + Cle("PML Thickness", "5") +
                                              Cle("Nb of V1 Emitters Array", "1") + "-1 pulse.sig\nX\n10 10\n2 1 1 0 0\n0 0\n" +
                                              Cle("Number of selected Snapshots", "2") + "0.5 3.0\n" +
                                              Cle("Record T22 Snapshots", "1"));
    if (c.compte == -2)
      EcrireOctets(rep + "pulse.sig", {1, 0});
    else
      EcrireSignal(rep + "pulse.sig", c.echantillons, c.compte);
    if (c.pas != nullptr) EcrireTexte(rep + "pulse.sig.dt", c.pas);
    const ResultatSepare r = LancerSepare(WAVE2D_EXE, {rep});
    EXPECT_EQ(r.statut, 0) << r.sortie;
    if (c.avertissement.empty()) {
      EXPECT_EQ(r.erreurs.find("pulse.sig"), std::string::npos) << r.erreurs;
    } else {
      EXPECT_NE(r.erreurs.find(rep + c.avertissement), std::string::npos) << r.erreurs;
    }
    EXPECT_EQ(r.sortie.find("warning"), std::string::npos) << r.sortie;
    EXPECT_EQ(r.sortie.find("Emission signals will be truncated, as longer than simulation time...\n") != std::string::npos,
              c.echantillons.size() == 100);
    EXPECT_NE(r.erreurs.find("1 selected snapshot time is outside the run, which ends at step 42 (1.96 us): it is "
                             "never written"),
              std::string::npos)
        << r.erreurs;
    const Resultat v = LancerProgramme(WAVE2D_CHECK_EXE, {rep});
    if (!c.avertissement.empty()) {
      EXPECT_NE(v.sortie.find(c.avertissement), std::string::npos) << v.sortie;
    }
  }
}

// A run directory given without its "/": the files are looked for under the
// folder's name followed by theirs, and standard error says so.
TEST(Startup, AFolderGivenWithoutItsSlashIsExplained) {
  const std::string rep = Repertoire("sans_barre");
  const std::string sansBarre = rep.substr(0, rep.size() - 1);
  const ResultatSepare r = LancerSepare(WAVE2D_EXE, {sansBarre});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "Parameters.ini2D NOT FOUND ...\n");
  EXPECT_EQ(r.erreurs, sansBarre + " is a folder, given without its \"/\": its files were looked for as " + sansBarre +
                           "Parameters.ini2D; run wave2d " + sansBarre + "/\n");
}
