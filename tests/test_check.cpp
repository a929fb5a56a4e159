// wave2d-check on small run directories: each silent mistake of a parameter
// file is flagged with its line and a fix; a clean case passes, a case the
// reader refuses fails; the directory is left as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <ostream>
#include <set>
#include <sstream>

#include "harness.h"

using harness::Cle;

namespace {

// A water tank of 20 x 20 cells driven by a pressure source (the same array
// on T11 and T22) at 0.5 MHz, 30 cells per wavelength, and one V2 receiver.
std::vector<std::string> CleanLines() {
  auto key = [](const std::string& k, const std::string& v) { return Cle(k, v).substr(0, Cle(k, v).size() - 1); };
  return {
      "Small water tank for the checks",   // 1
      key("Vmax    ", "1.5"),               // 2
      key("Grid Step", "0.1"),              // 3
      key("Simulation Length", "1"),        // 4
      key("PML Thickness", "5"),            // 5
      "Starts Materials List",              // 6
      "0 1.0 2.25 2.25 2.25 0",             // 7
      "Ends Materials List",                // 8
      key("Nb of T11 Emitters Array", "1"), // 9
      "1 0.5 1.0 0.5",                      // 10
      "2",                                  // 11
      "2 10",                               // 12
      "4 2 1 0 0",                          // 13
      "0 0",                                // 14
      key("Nb of T22 Emitters Array", "1"), // 15
      "1 0.5 1.0 0.5",                      // 16
      "2",                                  // 17
      "2 10",                               // 18
      "4 2 1 0 0",                          // 19
      "0 0",                                // 20
      key("Nb of V2 Receivers Array", "1"), // 21
      "rx",                                 // 22
      "2",                                  // 23
      "2 5",                                // 24
      "4 2 1",                              // 25
  };
}

struct Case {
  const char* name;
  std::function<void(std::vector<std::string>&, const std::string& dir)> change;
  int status;
  int line;          // of the warning
  std::string text;  // part of the warning
  std::string fix;   // part of its fix
};

// Test listings show the case by its name, not as bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string Padded(const std::string& key, std::size_t column, const std::string& value) {
  return key + std::string(column - 1 - key.size(), ' ') + value;
}

const Case Cases[] = {
    {"Clean", [](auto&, auto&) {}, 0, 0, "", ""},
    {"ValueOneColumnEarly",
     [](auto& l, auto&) { l[3] = Padded("Simulation Length", 31, "20"); },
     2, 4, "starts at column 31, before column 32: the reader reads only \"0\"",
     "\"" + Padded("Simulation Length", 32, "20") + "\""},
    {"Tab", [](auto& l, auto&) { l[3] = "Simulation Length\t\t\t2"; }, 2, 4, "a tab stands before column 32",
     "\"" + Padded("Simulation Length", 32, "2") + "\""},
    {"WrongCase", [](auto& l, auto&) { l[2] = Padded("Grid step", 32, "0.1"); }, 2, 3,
     "\"Grid step\" is not read: keys are case-sensitive", "\"" + Padded("Grid Step", 32, "0.1") + "\""},
    {"Misspelled", [](auto& l, auto&) { l[3] = Padded("Simulation Lenght", 32, "1"); }, 2, 4,
     "\"Simulation Lenght\" is not a key", "did you mean \"Simulation Length\"?"},
    {"VmaxWithoutItsFourSpaces", [](auto& l, auto&) { l[1] = "Vmax 1.5"; }, 2, 2,
     "the key is \"Vmax\" followed by four spaces", "\"" + Padded("Vmax", 32, "1.5") + "\""},
    {"VmaxInPmlMisspelled", [](auto& l, auto&) { l.push_back(Padded("Vmax in PLM", 32, "1.5")); }, 2, 26,
     "\"Vmax in PLM\" is not a key", "did you mean \"Vmax in PML\"?"},
    {"ShortMaterialLine", [](auto& l, auto&) { l[6] = "0 1.0 2.25 2.25 2.25"; }, 2, 7,
     "gives 5 of its 6 values and is skipped whole", "give the 6 values"},
    {"TwelveValuesNeeded", [](auto& l, auto&) { l.push_back(Cle("Absorption Type", "2")); }, 2, 7,
     "gives 6 of its 12 values", "or set \"Absorption Type\" to 0"},
    {"RepeatedCountKey",
     [](auto& l, auto&) {
       for (int k = 14; k < 20; k++) l.push_back(l[static_cast<std::size_t>(k)]);
     },
     2, 15, "the list declared here by \"Nb of T22 Emitters Array\" is discarded: line 26",
     "declare all of them under one count line"},
    // Long lines: the near miss is still found before a million characters of
    // numbers, and a long line of free text is no key at all.  (Their cost is
    // linear in the line's length: a 5 MB line adds a fraction of a second.)
    {"NearMissBeforeManyNumbers",
     [](auto& l, auto&) {
       std::string numbers;
       for (int k = 0; k < 500000; k++) numbers += k % 2 ? " 7" : " 1.5";
       l[3] = "Simulation Lenght 20" + numbers;
     },
     2, 4, "\"Simulation Lenght\" is not a key", "did you mean \"Simulation Length\"? Write \"" +
                                                  Padded("Simulation Length", 32, "20") + "\""},
    {"LongFreeLine", [](auto& l, auto&) { l.push_back(std::string(1000000, 'a') + " Grid  Step"); }, 0, 0, "", ""},
    {"WrongCaseAtTheStartOfALongLine",
     [](auto& l, auto&) { l[3] = Padded("Simulation length", 32, "20") + std::string(1000000, ' ') + "x"; }, 2, 4,
     "\"Simulation length\" is not read: keys are case-sensitive", "\"Simulation Length"},
    {"VmaxBelowTheStabilityLimit", [](auto& l, auto&) { l[1] = Padded("Vmax    ", 32, "1.2"); }, 1, 2,
     "Error: the time step is beyond the stability limit of material 0: Vmax must be at least 1.485",
     "\"" + Padded("Vmax", 32, "1.485") + "\" or more"},
    {"FewCellsPerWavelength", [](auto& l, auto&) { l[15] = "1 2.0 1.0 0.5"; }, 2, 16,
     "at 3 MHz, the top of the band of this 2 MHz signal, the shortest wavelength, 0.5 mm (1.5 mm/us in material 0), "
     "spans only 5 cells",
     "\"Grid Step\" 0.0333 or less (15 cells per wavelength), or a centre frequency of 0.667 MHz"},
    {"TenCellsPerWavelengthPass", [](auto& l, auto&) { l[15] = "1 1.0 1.0 0.5"; }, 0, 0, "", ""},
    {"ReceiverPitchZero", [](auto& l, auto&) { l[24] = "4 0 1"; }, 2, 22,
     "the 4 elements of this receiver array have pitch 0: they all fall on the same cells, from (2, 5)",
     "give the pitch in cells"},
    {"NegativeReceiverCount",
     [](auto& l, auto&) {
       l[22] = "A";
       l[24] = "-3 2 1";
     },
     2, 22, "the receiver array rx has -3 elements: it records nothing", "give the number of elements"},
    {"NoKeyRecognised", [](auto& l, auto&) { l = {"A tank of water", "x = 20 mm, y = 20 mm"}; }, 2, 1,
     "no line of this file holds a key the reader knows", "padded with spaces to 31 characters"},
    {"MissingImagesFolder",
     [](auto& l, auto&) {
       l.push_back(Cle("Record T22 Snapshots", "1"));
       l.push_back(Cle("Images Folder", "images/"));
     },
     2, 27, "images/ does not exist", "mkdir -p"},
    {"TimeReversalWithoutFields", [](auto& l, auto&) { l.push_back(Cle("Time Reversal mode", "1")); }, 2, 26,
     "none of the initial fields", "\"" + Padded("Time Reversal mode", 32, "0") + "\""},
    {"FluidDrivenByOneNormalStress", [](auto& l, auto&) { l.erase(l.begin() + 8, l.begin() + 14); }, 2, 10,
     "drives T22 alone in a fluid", "drive T11 with the same array as well"},
    {"ReceiversWithTheSameName",
     [](auto& l, auto&) {
       l[20] = Cle("Nb of V2 Receivers Array", "2");
       for (int k = 21; k < 25; k++) l.push_back(l[static_cast<std::size_t>(k)]);
     },
     2, 26, "is also written by the receiver array at line 22", "give one of the two arrays another name"},
    {"ReceiverOverwritesAnInput",
     [](auto& l, auto& dir) {
       harness::EcrireSignal(dir + "rx_V2.rcv2D", {1.0});
       l[9] = "-1 rx_V2.rcv2D";
     },
     2, 22, "would overwrite a signal file of this run", "give the receiver array another name"},
    {"MaterialsListWithoutItsEnd", [](auto& l, auto&) { l[7] = "End Materials List"; }, 2, 6,
     "has no \"Ends Materials List\" line", "end the list with a line \"Ends Materials List\""},
    // Becache, Fauqueux and Joly's unstable orthotropic solid: (C12 + C33)^2 = 90.25 > (C11 - C33)(C22 - C33) = 36.
    // Isotropic solids never trip the anisotropy condition (an equality for
    // them), nor does a slight anisotropy that stays bounded.
    {"IsotropicSolidAgainstALayer",
     [](auto& l, auto&) {
       l[1] = Padded("Vmax    ", 32, "6.4");
       l[6] = "0 2.7 107.2 107.2 55.4 25.9";
     },
     0, 0, "", ""},
    {"SlightlyAnisotropicSolidAgainstALayer",
     [](auto& l, auto&) {
       l[1] = Padded("Vmax    ", 32, "6.4");
       l[6] = "0 2.7 107.2 107.2 57.4 25.9";
     },
     0, 0, "", ""},
    {"ViscosityBeyondTheStepsLimit",
     [](auto& l, auto&) {
       l[6] = "0 1.0 2.25 2.25 2.25 0 0.1 0 0 0 1 0";
       l.push_back(Padded("Absorption Type", 32, "1"));
     },
     2, 7, "beyond the limit of the explicit time step", "lower the viscosities"},
    {"FreeEdgeBesideASplitLayer",
     [](auto& l, auto&) {
       l[1] = Padded("Vmax    ", 32, "6.4");
       l[3] = Padded("Simulation Length", 32, "10");
       l[6] = "0 2.7 107.2 107.2 55.4 25.9";
       l.push_back(Padded("Xm Boundary", 32, "2"));
       l.push_back(Padded("Xp Boundary", 32, "2"));
     },
     2, 26, "meets a split-field layer in a solid", "PML Type                       1"},
    {"AnisotropicSolidReachingALayer",
     [](auto& l, auto&) {
       l[1] = Padded("Vmax    ", 32, "4.5");
       l[6] = "0 1.0 4.0 20.0 7.5 2.0";
     },
     2, 7, "anisotropic beyond the stability condition of perfectly matched layers", "MPML Ratio                     0.3"},
    {"ArrayOutsideTheGrid", [](auto& l, auto&) { l[11] = "2 30"; }, 1, 9,
     "Pb on emitters array T11 number 1\nwhile reading what follows \"Nb of T11 Emitters Array\"", ""},
    {"MissingArraySourceFile",
     [](auto& l, auto&) {
       l.push_back(Cle("Nb of V2 Array Source Files", "1"));
       l.push_back("nothere_V2.rcv2D");
     },
     1, 27, "ArraySourceFile NOT FOUND...\n", "the array source file \"nothere_V2.rcv2D\" is missing"},
    {"ArrayOutsideTheGridExplained", [](auto& l, auto&) { l[11] = "2 30"; }, 1, 10,
     "Parameters.ini2D:10: error: the emitter array 1 of this T11 list does not fit: its last cell, (8, 30), is "
     "outside the T11 field of 20 x 20 cells\n    fix: cells run from 0 to 19 along x and from 0 to 19 along y",
     ""},
};

struct Warning {
  int line;
  std::string text, fix;
};

// The warnings of the output: "FILE:LINE: warning: TEXT" then "    fix: FIX".
std::vector<Warning> Warnings(const std::string& output) {
  std::vector<Warning> warnings;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t mark = line.find(": warning: ");
    if (mark != std::string::npos) {
      // "FILE: warning: TEXT" when the warning has no line.
      const std::size_t colon = line.rfind(':', mark - 1);
      const std::string number = colon == std::string::npos ? "" : line.substr(colon + 1, mark - colon - 1);
      const bool numbered = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
      warnings.push_back({numbered ? std::stoi(number) : 0, line.substr(mark + 11), ""});
    } else if (line.rfind("    fix: ", 0) == 0 && !warnings.empty()) {
      warnings.back().fix = line.substr(9);
    }
  }
  return warnings;
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : harness::fs::recursive_directory_iterator(dir)) names.insert(entry.path().string());
  return names;
}

class Check : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(Check, FlagsTheLineWithAFix) {
  const Case& c = GetParam();
  const std::string dir = harness::NouveauRepertoire(std::string("check_") + c.name);
  std::vector<std::string> lines = CleanLines();
  c.change(lines, dir);
  std::string text;
  for (const std::string& l : lines) text += l.back() == '\n' ? l : l + "\n";
  harness::EcrireTexte(dir + "Parameters.ini2D", text);
  harness::EcrireCarte(dir + "Geometry.map2D", 20, 20);
  const std::set<std::string> before = Listing(dir);

  const harness::Resultat r = harness::LancerProgramme(WAVE2D_CHECK_EXE, {dir});
  EXPECT_EQ(r.statut, c.status) << r.sortie;
  EXPECT_EQ(Listing(dir), before) << "the check wrote into the run directory";
  if (c.status == 0) {
    EXPECT_NE(r.sortie.find("20 x 20 cells, H = 0.1 mm"), std::string::npos) << r.sortie;
    EXPECT_NE(r.sortie.find("No warnings."), std::string::npos) << r.sortie;
  } else if (c.status == 1) {
    EXPECT_NE(r.sortie.find(c.text), std::string::npos) << r.sortie;
    EXPECT_NE(r.sortie.find("Parameters.ini2D:" + std::to_string(c.line)), std::string::npos) << r.sortie;
    EXPECT_NE(r.sortie.find(c.fix), std::string::npos) << r.sortie;
  } else {
    bool found = false;
    for (const Warning& w : Warnings(r.sortie))
      found = found || (w.line == c.line && w.text.find(c.text) != std::string::npos &&
                        w.fix.find(c.fix) != std::string::npos);
    EXPECT_TRUE(found) << "no warning at line " << c.line << " with \"" << c.text << "\" and fix \"" << c.fix
                       << "\" in:\n" << r.sortie;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Check, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CheckTool, MissingParameterFileIsAnError) {
  const std::string dir = harness::NouveauRepertoire("check_empty");
  const harness::Resultat r = harness::LancerProgramme(WAVE2D_CHECK_EXE, {dir});
  EXPECT_EQ(r.statut, 1);
  EXPECT_NE(r.sortie.find("NOT FOUND"), std::string::npos) << r.sortie;
  EXPECT_TRUE(harness::fs::is_empty(dir));
}

TEST(CheckTool, SummaryGivesSpeedsStepsAndLayers) {
  const std::string dir = harness::NouveauRepertoire("check_summary");
  std::vector<std::string> lines = CleanLines();
  lines[1] = Padded("Vmax    ", 32, "6.4");
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  text += "Starts Materials List\n1 2.7 107.2 107.2 55.4 25.9\nEnds Materials List\n" + Cle("Yp Boundary", "2");
  harness::EcrireTexte(dir + "Parameters.ini2D", text);
  std::vector<uint8_t> map(400, 0);
  for (int k = 0; k < 20; k++) map[static_cast<size_t>(k)] = 1;  // the column x = 0 is aluminium
  harness::EcrireCarte(dir + "Geometry.map2D", 20, 20, map);
  const harness::Resultat r = harness::LancerProgramme(WAVE2D_CHECK_EXE, {dir});
  EXPECT_EQ(r.statut, 0) << r.sortie;
  for (const char* expected : {"Steps           92, for 1 us", "edges Xm:PML Xp:PML Ym:PML Yp:2",
                               "split-field PML (PML Type 0): efficiency 80 dB, Vmax in PML 1.5 mm/us",
                               "    0      380        1        1.5          0",
                               "    1       20      2.7      6.301      3.097"})
    EXPECT_NE(r.sortie.find(expected), std::string::npos) << expected << " not in:\n" << r.sortie;
}

// A run directory given without its "/": every name is appended to it as it
// stands.  When no file answers to those names the check says why the
// parameter file is missing; when some do, it warns.
TEST(CheckTool, DirectoryWithoutItsSlash) {
  const std::string dir = harness::NouveauRepertoire("check_slash");
  const std::string bare = dir.substr(0, dir.size() - 1);
  harness::EcrireTexte(dir + "Parameters.ini2D", Cle("Simulation Length", "1"));
  harness::EcrireCarte(dir + "Geometry.map2D", 20, 20);
  harness::Resultat r = harness::LancerProgramme(WAVE2D_CHECK_EXE, {bare});
  EXPECT_EQ(r.statut, 1);
  EXPECT_NE(r.sortie.find(bare + ": error: neither " + bare + "Parametres.ini2D nor " + bare +
                          "Parameters.ini2D is a regular file: " + bare + " is a folder, given without its \"/\"\n"
                          "    fix: write " + dir + "\n"),
            std::string::npos)
      << r.sortie;
  harness::EcrireTexte(bare + "Parameters.ini2D", Cle("Simulation Length", "1"));
  harness::EcrireCarte(bare + "Geometry.map2D", 20, 20);
  r = harness::LancerProgramme(WAVE2D_CHECK_EXE, {bare});
  harness::fs::remove(bare + "Parameters.ini2D");
  harness::fs::remove(bare + "Geometry.map2D");
  EXPECT_EQ(r.statut, 2);
  std::vector<Warning> warnings = Warnings(r.sortie);
  ASSERT_EQ(warnings.size(), 1u) << r.sortie;
  EXPECT_EQ(warnings[0].line, 0);
  EXPECT_EQ(warnings[0].text.rfind("the run directory " + bare + " is a folder but does not end with \"/\"", 0), 0u)
      << r.sortie;
  EXPECT_EQ(warnings[0].fix, "write " + dir);
}

// The convolutional layer's values in force: its reflection, the frequency
// shift from the lowest emitter frequency (0.5 MHz), or the one set.
TEST(CheckTool, SummaryGivesTheConvolutionalLayersValues) {
  for (const bool alpha : {false, true}) {
    const std::string dir = harness::NouveauRepertoire(alpha ? "check_cpml_alpha" : "check_cpml");
    std::string text;
    for (const std::string& l : CleanLines()) text += l + "\n";
    text += Cle("PML Type", "1");
    if (alpha) text += Cle("CPML Alpha", "2.5") + Cle("CPML Kappa", "3");
    harness::EcrireTexte(dir + "Parameters.ini2D", text);
    harness::EcrireCarte(dir + "Geometry.map2D", 20, 20);
    const harness::Resultat r = harness::LancerProgramme(WAVE2D_CHECK_EXE, {dir});
    EXPECT_EQ(r.statut, 0) << r.sortie;
    const char* expected = alpha ? "convolutional PML (PML Type 1): reflection 160 dB, alpha 2.5 /us (CPML Alpha), kappa 3"
                                 : "convolutional PML (PML Type 1): reflection 160 dB, alpha 1.571 /us (pi x 0.5 MHz, "
                                   "the lowest emitter frequency), kappa 1";
    EXPECT_NE(r.sortie.find(expected), std::string::npos) << expected << " not in:\n" << r.sortie;
  }
}

// --json: the same findings as one object, for programs.  Its summary holds
// the text summary's lines, its warnings the text warnings' lines, texts and
// fixes; an error stop gives the run's message with its line and cause; the
// exit status is the text mode's.
TEST(CheckTool, JsonOutputHoldsWhatTheTextSays) {
  const std::string dir = harness::NouveauRepertoire("check_json");
  harness::EcrireCarte(dir + "Geometry.map2D", 20, 20);
  harness::EcrireTexte(dir + "Parameters.ini2D",
                       Cle("Simulation Length", "1") + Cle("PML Thickness", "5") + Cle("Grid Step", "0.1mm"));
  const harness::Resultat texte = harness::LancerProgramme(WAVE2D_CHECK_EXE, {dir});
  const harness::Resultat json = harness::LancerProgramme(WAVE2D_CHECK_EXE, {"--json", dir});
  EXPECT_EQ(texte.statut, 2);
  EXPECT_EQ(json.statut, 2);
  EXPECT_EQ(json.sortie.rfind("{\"directory\": \"" + dir + "\", \"parameter_file\": \"" + dir +
                                  "Parameters.ini2D\", \"status\": 2, \"summary\": [\"Parameter file  " + dir +
                                  "Parameters.ini2D\", \"Map             ",
                              0),
            0u)
      << json.sortie;
  EXPECT_NE(json.sortie.find("\"error\": null, \"warnings\": [{\"line\": 3, \"text\": \"the value of \\\"Grid Step\\\" is "
                             "\\\"0.1mm\\\": the run uses 0.10000000000000001 and ignores the rest\", \"fix\": \"write "
                             "the number alone: \\\"Grid Step                      0.10000000000000001\\\"\"}]}\n"),
            std::string::npos)
      << json.sortie;
  EXPECT_NE(texte.sortie.find("Parameters.ini2D:3: warning: the value of \"Grid Step\" is \"0.1mm\""), std::string::npos)
      << texte.sortie;

  harness::EcrireTexte(dir + "Parameters.ini2D", Cle("Spatial Order", "3"));
  const harness::Resultat arret = harness::LancerProgramme(WAVE2D_CHECK_EXE, {"--json", dir});
  EXPECT_EQ(arret.statut, 1);
  EXPECT_NE(arret.sortie.find("\"status\": 1, \"summary\": [], \"reader\": [], \"error\": {\"message\": \"Error: Spatial "
                              "Order 3 is not available: 2, 4, 6 or 8\", \"line\": "),
            std::string::npos)
      << arret.sortie;
  EXPECT_EQ(std::count(arret.sortie.begin(), arret.sortie.end(), '\n'), 1) << arret.sortie;
}
