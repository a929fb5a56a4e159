// The parameter reader: the key-scan rule, defaults, aliases, derived step
// counts, recording switches and the materials list, read in-process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "grid/grid.h"
#include "harness.h"
#include "input/input.h"
#include "run/run.h"

using harness::Cle;

namespace {

class ParametresFichier : public ::testing::Test {
 protected:
  // Reads a parameter file made of the given text on a 10 x 10 grid.
  void Lire(const std::string& texte) {
    std::string rep = harness::NouveauRepertoire(::testing::UnitTest::GetInstance()->current_test_info()->name());
    harness::EcrireTexte(rep + "Parameters.ini2D", texte);
    std::strcpy(parametres.Repertoire, rep.c_str());
    grille.X = grille.Y = 10;
    parametres.ModePhotoAc = 0;
    CreationTablesMateriaux();
    LectureParametres();
  }
  void TearDown() override { LiberationMemoire(); }
};

const double DeltaTDefaut = 0.99 * 0.1 / (1.4142135623730951 * 1.5);

}  // namespace

TEST_F(ParametresFichier, DefaultsDescribeOneStepInWater) {
  Lire("no keys here\n");
  EXPECT_EQ(parametres.Vmax, 1.5);
  EXPECT_EQ(parametres.H, 0.1);
  EXPECT_EQ(parametres.DeltaT, DeltaTDefaut);
  EXPECT_EQ(parametres.DeltaTsurH, DeltaTDefaut / 0.1);
  EXPECT_EQ(parametres.IndiceTempsMax, 1);
  EXPECT_EQ(parametres.IndiceTempsImage, 22);
  EXPECT_EQ(parametres.IndiceTempsRecepteurs, 2143);
  EXPECT_EQ(parametres.W, 40);
  EXPECT_EQ(parametres.CoeffPML, 80.0);
  EXPECT_EQ(parametres.VmaxPML, 1.5);
  EXPECT_EQ(parametres.SourceType, 1);
  EXPECT_EQ(parametres.RcvDwnSmplng, 1);
  EXPECT_EQ(parametres.IndiceTempsAffichageTempsRestant, 1);
  EXPECT_EQ(parametres.ConditionBordXm + parametres.ConditionBordXp + parametres.ConditionBordYm + parametres.ConditionBordYp, 0);
  EXPECT_EQ(milieu.TableLegerete[7], 1.0);
  EXPECT_EQ(milieu.TableC12[255], 2.25);
  EXPECT_EQ(milieu.TableQModel[0], 0.0);
}

TEST_F(ParametresFichier, SimulationLengthIsTruncatedToAStepCount) {
  Lire(Cle("Simulation Length", "10"));
  EXPECT_EQ(parametres.IndiceTempsMax, 215);  // 10/DeltaT + 1 lies between 215 and 216
}

TEST_F(ParametresFichier, LaterAliasWinsWhateverTheFileOrder) {
  Lire(Cle("CFL Coefficient", "0.5") + Cle("DeltaT Coefficient", "0.8") + Cle("X1_low Boundary", "3") +
       Cle("Xm Boundary", "2") + Cle("PML Efficiency", "60") + Cle("Attenuation coeff.in PML", "70") +
       Cle("PML Thickness", "12") + Cle("PML Width W", "20") + Cle("X2_high Boundary", "4") +
       Cle("Yp Boundary", "1"));
  EXPECT_EQ(parametres.CoeffDeltaT, 0.5);
  EXPECT_EQ(parametres.ConditionBordXm, 3);
  EXPECT_EQ(parametres.CoeffPML, 60.0);
  EXPECT_EQ(parametres.W, 12);
  EXPECT_EQ(parametres.ConditionBordYp, 4);
}

TEST_F(ParametresFichier, ScanRule) {
  std::string texte;
  texte += Cle("Grid Step", "0.2");
  texte += Cle("Grid Step", "0.05");                   // the last occurrence wins
  texte += Cle("Grid Step", "not a number");           // an unreadable value changes nothing
  texte += "Grid Step          0.3\n";                  // too short for a value field
  texte += Cle("Vmax in PML", "3.0");                  // not "Vmax" followed by four spaces
  texte += Cle("PML Thickness", "010");                // octal
  texte += Cle("xxType of Sourcexx", "0x2");           // key inside a longer word, hexadecimal
  texte += "Absorption Type    7             0\n";     // whatever stands from column 32 is read
  Lire(texte);
  EXPECT_EQ(parametres.H, 0.05);
  EXPECT_EQ(parametres.Vmax, 1.5);
  EXPECT_EQ(parametres.VmaxPML, 3.0);
  EXPECT_EQ(parametres.W, 8);
  EXPECT_EQ(parametres.SourceType, 2);
  EXPECT_EQ(parametres.TypeAbsorption, 0);
}

TEST_F(ParametresFichier, PeriodsAndFrequencies) {
  Lire(Cle("Data Record Frequency", "0.5") + Cle("Snapshots Record Period", "0.1") +
       Cle("Signals Refresh Period", "1.0") + Cle("Time information step period", "25"));
  EXPECT_EQ(parametres.PeriodImage, 2.0);  // the frequency key is scanned later
  EXPECT_EQ(parametres.IndiceTempsImage, static_cast<int>(2.0 / DeltaTDefaut + 1));
  EXPECT_EQ(parametres.IndiceTempsRecepteurs, 22);
  EXPECT_EQ(parametres.IndiceTempsAffichageTempsRestant, 25);
}

TEST_F(ParametresFichier, FrequencyZeroNeverComes) {
  Lire(Cle("Receivers Record Frequency", "0"));
  EXPECT_EQ(parametres.IndiceTempsRecepteurs, 2147483647);
}

TEST_F(ParametresFichier, SelectedSnapshotTimesAreNearestStepsPrintedAsRead) {
  testing::internal::CaptureStdout();
  Lire(Cle("Number of selected Snapshots", "4") + "1.0\n0.5 2.0\nnot-a-time\n" + Cle("Grid Step", "0.1") +
       Cle("Simulation Length", "5"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "21 \n11 \n43 \n43 \n");
  ASSERT_EQ(parametres.NumberSelectedSnapshots, 4);
  EXPECT_EQ(parametres.SnapshotsTimeSelection[0], 21);
  EXPECT_EQ(parametres.SnapshotsTimeSelection[1], 11);
  EXPECT_EQ(parametres.SnapshotsTimeSelection[3], 43);  // an unreadable time repeats the previous one
}

TEST_F(ParametresFichier, NegativeSnapshotCountKeepsThePeriodicSchedule) {
  Lire(Cle("Number of selected Snapshots", "-2") + "1.0\n");
  EXPECT_EQ(parametres.NumberSelectedSnapshots, 0);
}

TEST_F(ParametresFichier, RecordSwitchesFollowTheirScanOrder) {
  Lire(Cle("Record V1 Snapshots", "1") + Cle("Record Vx Images", "0") + Cle("Record T22 Snapshots", "2") +
       Cle("Record Tyy Data", "0") + Cle("Record Curl Images", "5") + Cle("Record V2 MaxImage", "3") +
       Cle("Record Div_max Snapshots", "1") + Cle("Record Div MaxImage", "0") + Cle("Record U2 Snapshots", "1"));
  EXPECT_EQ(Grandeurs[SnapshotVx].interrupteur, 1);
  EXPECT_EQ(Grandeurs[SnapshotTyy].interrupteur, 0);  // "Record Tyy Data" is scanned last of its three keys
  EXPECT_EQ(Grandeurs[SnapshotCurl].interrupteur, 5);
  EXPECT_EQ(Grandeurs[SnapshotMaxVy].interrupteur, 3);
  EXPECT_EQ(Grandeurs[SnapshotMaxDiv].interrupteur, 0);
  EXPECT_EQ(Grandeurs[SnapshotUy].interrupteur, 1);
  EXPECT_EQ(Grandeurs[SnapshotUx].interrupteur, 0);
}

TEST_F(ParametresFichier, ImagesFolderAndDownsampling) {
  Lire(Cle("Images Folder", "") + Cle("Receivers Downsampling", "3"));
  EXPECT_EQ(parametres.FoundImageFolder, 1);
  EXPECT_STREQ(parametres.ImageFolder, "");
  EXPECT_EQ(parametres.RcvDwnSmplng, 3);
  LiberationMemoire();
  Lire(Cle("Images Folder", "img/"));
  EXPECT_STREQ(parametres.ImageFolder, "img/");
}

TEST_F(ParametresFichier, MaterialsListsWithoutAttenuation) {
  Lire("5 9.0 9 9 9 9\n"  // outside any list: ignored
       "Starts Materials List\n"
       "257 2.0 10 11 12 3\n"
       "6 4.0 1 2\n"       // too short: stores nothing
       "Ends Materials List\n"
       "7 8.0 1 1 1 1\n"
       "-- Starts Materials List --\n"
       "-1 0.5 20 21 22 23\n"
       "1 4.0 10 11 12 3 Ends Materials List\n"
       "8 1.0 1 1 1 1\n");
  EXPECT_EQ(milieu.TableLegerete[1], 0.5);
  EXPECT_EQ(milieu.TableC11[1], 10.0);
  EXPECT_EQ(milieu.TableC22[1], 11.0);
  EXPECT_EQ(milieu.TableC12[1], 12.0);
  EXPECT_EQ(milieu.TableC33[1], 3.0);
  EXPECT_EQ(milieu.TableQModel[1], 1.0);
  EXPECT_EQ(milieu.TableX33[1], 0.0);
  EXPECT_EQ(milieu.TableLegerete[255], 2.0);
  EXPECT_EQ(milieu.TableC33[255], 23.0);
  for (int m : {5, 6, 7, 8}) {
    EXPECT_EQ(milieu.TableLegerete[m], 1.0) << m;
    EXPECT_EQ(milieu.TableC11[m], 2.25) << m;
    EXPECT_EQ(milieu.TableQModel[m], 0.0) << m;
  }
}

TEST_F(ParametresFichier, MaterialsListWithAttenuation) {
  Lire(Cle("Absorption Type", "2") + Cle("Simulation Length", "1") +
       "Starts Materials List\n"
       "3 1.0 2 2 1 0.5 0.1 0.2 0.3 0.4 2.0 1.5\n"
       "4 1.0 2 2 1 0.5 0 0 0 0 0 1.5\n"
       "Ends Materials List\n");
  EXPECT_EQ(milieu.TableX11[3], 0.1);
  EXPECT_EQ(milieu.TableX22[3], 0.2);
  EXPECT_EQ(milieu.TableX12[3], 0.3);
  EXPECT_EQ(milieu.TableX33[3], 0.4);
  EXPECT_EQ(milieu.TableQModel[3], std::exp(-0.11512925464970229 * 2.0 * 1.5 * DeltaTDefaut));
  // 3 dB per us over one step of about 0.0467 us: 20*log10(Q) = -3*DeltaT.
  EXPECT_NEAR(20 * std::log10(milieu.TableQModel[3]), -3.0 * DeltaTDefaut, 1e-12);
  EXPECT_EQ(milieu.TableQModel[4], 1.0);
}

// The settings table is what the reader reads: for every row and every one
// of its keys, a file holding only that key with a value in the row's range
// gives the row's target that value (a frequency key its inverse), and an
// empty file gives every target its default.
TEST_F(ParametresFichier, EveryKeyOfTheSettingsTableIsRead) {
  Lire("no keys here\n");
  for (int k = 0; k < NbReglages; k++) {
    const Reglage& r = Reglages[k];
    if (r.cible == nullptr) continue;
    SCOPED_TRACE(r.nom);
    switch (r.cles[0].conversion) {
      case Conversion::Entier: EXPECT_EQ(*static_cast<const int*>(r.cible), static_cast<int>(r.defaut)); break;
      case Conversion::Mot: EXPECT_STREQ(static_cast<const char*>(r.cible), ""); break;
      default: EXPECT_EQ(*static_cast<const double*>(r.cible), r.defaut); break;
    }
  }
  for (int k = 0; k < NbReglages; k++) {
    const Reglage& r = Reglages[k];
    if (r.cible == nullptr) continue;
    for (const CleReglage* c = r.cles; c->texte != nullptr; c++) {
      SCOPED_TRACE(c->texte);
      // A value inside every range of the table and that no default has.
      const bool entier = c->conversion == Conversion::Entier;
      const double valeur = entier ? (r.maximum >= 2 ? 2 : 1) : r.maximum >= 4 ? 4.0 : 0.5;
      const std::string texte = c->conversion == Conversion::Mot ? "dossier"
                                : entier                         ? std::to_string(static_cast<int>(valeur))
                                                                 : (valeur == 4.0 ? "4" : "0.5");
      Lire(Cle(c->texte, texte));
      switch (c->conversion) {
        case Conversion::Entier: EXPECT_EQ(*static_cast<const int*>(r.cible), static_cast<int>(valeur)); break;
        case Conversion::Mot: EXPECT_STREQ(static_cast<const char*>(r.cible), "dossier"); break;
        case Conversion::Frequence: EXPECT_EQ(*static_cast<const double*>(r.cible), 0.25); break;
        case Conversion::Reel: EXPECT_EQ(*static_cast<const double*>(r.cible), valeur); break;
      }
      LiberationMemoire();
    }
  }
}

// The keys this program added take their whole value: text after the
// number, no number, a number beyond the 32-bit range, or one that is not
// finite stops the run with the setting and what it takes, before anything
// is written.  The original keys keep their reading (a stored file may
// carry text after a number); the run and the check say what was used.
TEST(ValeursDesCles, AddedKeysTakeTheirWholeValueOthersAreWarned) {
  struct Cas {
    std::string lignes;
    std::string message;  // standard output's error line; empty: the run goes
    std::string avertissement;  // on standard error; empty: none expected
  };
  const std::string ordre = "Error: Spatial Order must be a whole number: 2, 4, 6 or 8, not ";
  const std::string type = "Error: PML Type must be a whole number: 0 (split) or 1 (convolutional), not ";
  const std::string ratio = "Error: MPML Ratio must be a finite number from 0 to 1, not ";
  const Cas cas[] = {
      {Cle("Spatial Order", "4294967300"), ordre + "\"4294967300\"", ""},
      {Cle("Spatial Order", "abc"), ordre + "\"abc\"", ""},
      {Cle("Spatial Order", "4x"), ordre + "\"4x\"", ""},
      {Cle("Spatial Order", "4.0"), ordre + "\"4.0\"", ""},
      {Cle("Spatial Order", "4 6"), ordre + "\"4 6\"", ""},
      {Cle("Spatial Order", "4  ") + Cle("CFL Coefficient", "0.5"), "", ""},
      {Cle("PML Type", "0.9"), type + "\"0.9\"", ""},
      {Cle("PML Type", "1") + Cle("MPML Ratio", "inf"), ratio + "\"inf\"", ""},
      {Cle("PML Type", "1") + Cle("MPML Ratio", "nan"), ratio + "\"nan\"", ""},
      {Cle("PML Type", "1") + Cle("MPML Ratio", "1e307"), "Error: MPML Ratio must not be above 1", ""},
      {Cle("Absorption Type", "0.9"), "", "the value of \"Absorption Type\" is \"0.9\": the run uses 0"},
      {Cle("Grid Step", "0.1mm"), "", "the value of \"Grid Step\" is \"0.1mm\": the run uses 0.10000000000000001"},
      {Cle("Record T22 Snapshots", "yes"), "", "the value of \"Record T22 Snapshots\" is \"yes\", which is not a number"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.lignes);
    const std::string rep = harness::NouveauRepertoire("cles");
    harness::EcrireCarte(rep + "Geometry.map2D", 20, 20);
    harness::EcrireTexte(rep + "Parameters.ini2D", Cle("Simulation Length", "0.5") + Cle("PML Thickness", "5") + c.lignes);
    const harness::ResultatSepare r = harness::LancerSepare(WAVE2D_EXE, {rep});
    if (c.message.empty()) {
      EXPECT_EQ(r.statut, 0) << r.sortie;
    } else {
      EXPECT_EQ(r.statut, 1);
      EXPECT_NE(r.sortie.find(c.message + "\n"), std::string::npos) << r.sortie;
      EXPECT_EQ(r.sortie.find("Running"), std::string::npos) << r.sortie;
    }
    if (!c.avertissement.empty()) {
      EXPECT_NE(r.erreurs.find(c.avertissement), std::string::npos) << r.erreurs;
    }
  }
}
