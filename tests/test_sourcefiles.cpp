// Array source files: reading the receiver-file layout back, and playing
// every element's own trace one sample per step.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_sources_outils.h"

using harness::EcrireRcv2D;
using sources_tests::SourcesTest;

namespace {

class SourceFiles : public SourcesTest {
 protected:
  // Reads one descriptor line naming `chemin` into a one-record Vx list.
  BarretteSourceFile* Lire(const std::string& chemin) {
    listes.BarrettesSourceFilesVx = AllocationTableau<BarretteSourceFile>(1);
    listes.NbBarrettesSourceFilesVx = 1;
    std::FILE* f = sources_tests::FluxTexte(chemin + "   comment words\nnext\n");
    char ligne[TailleLigne];
    LectureParametresBarretteSourceFile(f, ligne, &listes.BarrettesSourceFilesVx[0]);
    reste_ = std::fgets(ligne, TailleLigne, f) != nullptr ? ligne : "";
    std::fclose(f);
    return &listes.BarrettesSourceFilesVx[0];
  }
  // A record built directly, released with the run's lists.
  BarretteSourceFile* Record(char o, int n, int p1, int p2, int pas, int w, int ns, std::vector<double> data) {
    listes.BarrettesSourceFilesTxy = AllocationTableau<BarretteSourceFile>(1);
    listes.NbBarrettesSourceFilesTxy = 1;
    BarretteSourceFile* b = &listes.BarrettesSourceFilesTxy[0];
    b->Orientation = o;
    b->NbElements = n;
    b->Position1 = p1;
    b->Position2 = p2;
    b->Pitch = pas;
    b->ElementWidth = w;
    b->NbSamples = ns;
    b->Data = AllocationTableau<double>(static_cast<long long>(data.size()));
    for (size_t i = 0; i < data.size(); i++) b->Data[i] = data[i];
    return b;
  }
  std::string reste_;
};

TEST_F(SourceFiles, ReadsTheReceiverFileLayout) {
  const std::string rep = harness::NouveauRepertoire("sourcefile_lecture");
  // Two elements of three samples, element-major.
  EcrireRcv2D(rep + "traces_V1.rcv2D", 'X', 2, 5, 6, 4, 3, 3, {1, 2, 3, 10, 20, 30});
  BarretteSourceFile* b = Lire(rep + "traces_V1.rcv2D");
  EXPECT_EQ(std::string(b->FileName), rep + "traces_V1.rcv2D");
  EXPECT_EQ(b->Orientation, 'X');
  EXPECT_EQ(b->NbElements, 2);
  EXPECT_EQ(b->Position1, 5);
  EXPECT_EQ(b->Position2, 6);
  EXPECT_EQ(b->Pitch, 4);
  EXPECT_EQ(b->ElementWidth, 3);
  EXPECT_EQ(b->NbSamples, 3);
  ASSERT_NE(b->Data, nullptr);
  for (int i = 0; i < 6; i++) EXPECT_EQ(b->Data[i], (std::vector<double>{1, 2, 3, 10, 20, 30})[i]);
  // Only the descriptor line was consumed.
  EXPECT_EQ(reste_, "next\n");
}

// A file cut short keeps zeros where it ends, without a message.
TEST_F(SourceFiles, ShortFileLeavesZeros) {
  const std::string rep = harness::NouveauRepertoire("sourcefile_courte");
  std::vector<char> v;
  harness::Ajouter(v, '1');
  harness::Ajouter(v, int32_t{2});
  harness::Ajouter(v, int32_t{3});
  harness::Ajouter(v, int32_t{4});
  harness::Ajouter(v, int32_t{1});
  harness::Ajouter(v, int32_t{1});
  harness::Ajouter(v, 0.1);
  harness::Ajouter(v, int32_t{4});
  harness::Ajouter(v, 0.05);
  harness::Ajouter(v, 9.0);
  harness::Ajouter(v, 8.0);
  harness::Ajouter(v, 7.0);
  harness::EcrireOctets(rep + "courte.rcv2D", v);
  ::testing::internal::CaptureStdout();
  BarretteSourceFile* b = Lire(rep + "courte.rcv2D");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(b->NbSamples, 4);
  const std::vector<double> attendu{9, 8, 7, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; i++) EXPECT_EQ(b->Data[i], attendu[i]) << i;

  // Cut inside the header: the missing fields read as zero.
  harness::EcrireOctets(rep + "entete.rcv2D", std::vector<char>(v.begin(), v.begin() + 7));
  LiberationBarrettesSources();
  b = Lire(rep + "entete.rcv2D");
  EXPECT_EQ(b->Orientation, '1');
  EXPECT_EQ(b->NbElements, 2);
  EXPECT_EQ(b->Position1, 0);
  EXPECT_EQ(b->NbSamples, 0);
}

TEST_F(SourceFiles, RefusedFiles) {
  const std::string rep = harness::NouveauRepertoire("sourcefile_refus");
  struct Cas {
    int32_t n, ns;
  };
  // Negative counts, and a product of 2^32 samples.
  for (const Cas& c : {Cas{-1, 4}, Cas{2, -4}, Cas{65536, 65536}}) {
    const std::string chemin = rep + "mauvaise.rcv2D";
    EcrireRcv2D(chemin, '1', c.n, 0, 0, 1, 1, c.ns, {});
    EXPECT_EXIT(
        {
          sources_tests::SortieSurErreur();
          Lire(chemin);
        },
        ::testing::ExitedWithCode(1), "^Error: invalid array source file " + chemin + "\n$")
        << c.n << " x " << c.ns;
  }
  EXPECT_EXIT(
      {
        sources_tests::SortieSurErreur();
        Lire(rep + "absente.rcv2D");
      },
      ::testing::ExitedWithCode(1), "^ArraySourceFile NOT FOUND...\n$");
  // 199 characters fit the 200-byte name with its terminator; 200 do not.
  const std::string long200 = "/" + std::string(199, 'n');
  EXPECT_EXIT(
      {
        sources_tests::SortieSurErreur();
        Lire(long200);
      },
      ::testing::ExitedWithCode(1), "^Error: path too long: /n{59}\n$");
  EXPECT_EXIT(
      {
        sources_tests::SortieSurErreur();
        Lire(long200.substr(0, 199));
      },
      ::testing::ExitedWithCode(1), "^ArraySourceFile NOT FOUND...\n$");
}

// NbSamples = 10: the array acts at steps 0..9 only; imposed cells are then
// left to the solver.
TEST_F(SourceFiles, ActsOnlyWithinItsSamples) {
  std::vector<double> data;
  for (int t = 0; t < 10; t++) data.push_back(100 + t);
  BarretteSourceFile* b = Record('1', 1, 3, 4, 1, 2, 10, data);
  parametres.SourceType = 2;
  std::vector<float> champ(static_cast<size_t>(grille.X + 1) * (grille.Y + 1), -1.0f);
  for (int n = 0; n < 12; n++) {
    IndiceTemps = n;
    ActivationBarretteSourceFile(champ.data(), b, grille.X + 1, grille.Y + 1);
    const float attendu = n < 10 ? static_cast<float>(100 + n) : 109.0f;
    EXPECT_EQ(champ[3 * (grille.Y + 1) + 4], attendu) << "step " << n;
    EXPECT_EQ(champ[3 * (grille.Y + 1) + 5], attendu) << "step " << n;
    EXPECT_EQ(champ[3 * (grille.Y + 1) + 6], -1.0f);
  }
}

// Two elements with p = 1 and w = 2 share one cell: it gets both samples
// when sources add, the later element's when they impose.
TEST_F(SourceFiles, OverlappingElements) {
  struct Cas {
    int type;
    float c0, c1, c2;
  };
  // Cells start at 0.5; element 0 plays 1.0, element 1 plays 10.0 at step 2.
  const Cas cas[] = {{1, 1.5f, 11.5f, 10.5f}, {2, 1.0f, 10.0f, 10.0f}, {3, 0.5f, 0.5f, 0.5f}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.type);
    parametres.SourceType = c.type;
    IndiceTemps = 2;
    BarretteSourceFile* b = Record('Y', 2, 5, 7, 1, 2, 3, {0, 0, 1.0, 0, 0, 10.0});
    std::vector<float> champ(static_cast<size_t>(grille.X + 1) * (grille.Y + 1), 0.5f);
    ActivationBarretteSourceFile(champ.data(), b, grille.X + 1, grille.Y + 1);
    // Along x on the line y = 7: cells x = 5, 6 (element 0) and 6, 7 (element 1).
    EXPECT_EQ(champ[5 * (grille.Y + 1) + 7], c.c0);
    EXPECT_EQ(champ[6 * (grille.Y + 1) + 7], c.c1);
    EXPECT_EQ(champ[7 * (grille.Y + 1) + 7], c.c2);
    EXPECT_EQ(champ[8 * (grille.Y + 1) + 7], 0.5f);
    EXPECT_EQ(champ[4 * (grille.Y + 1) + 7], 0.5f);
    LiberationBarrettesSources();
  }
}

// Receiver kinds "A" to "D" in a source file drive nothing, nor does any
// other character.
TEST_F(SourceFiles, OtherKindsDriveNothing) {
  for (char o : {'A', 'B', 'C', 'D', 'Z', '\0'}) {
    BarretteSourceFile* b = Record(o, 1, 1, 1, 1, 3, 2, {5.0, 6.0});
    std::vector<float> champ(static_cast<size_t>(grille.X + 1) * (grille.Y + 1), 0.0f);
    ActivationBarretteSourceFile(champ.data(), b, grille.X + 1, grille.Y + 1);
    for (float v : champ) ASSERT_EQ(v, 0.0f) << o;
    LiberationBarrettesSources();
  }
}

// A receiver file recorded by one run drives the next, read through the
// descriptor: element k's trace lands on its cells at each step.
TEST_F(SourceFiles, PlaysEachElementsTrace) {
  const std::string rep = harness::NouveauRepertoire("sourcefile_lecture_jeu");
  EcrireRcv2D(rep + "r.rcv2D", '1', 3, 2, 1, 5, 2, 4,
                   {1, 2, 3, 4, 10, 20, 30, 40, 100, 200, 300, 400});
  BarretteSourceFile* b = Lire(rep + "r.rcv2D");
  std::vector<float> champ(static_cast<size_t>(grille.X + 1) * grille.Y, 0.0f);
  for (int n = 0; n < 4; n++) {
    IndiceTemps = n;
    ActivationBarretteSourceFile(champ.data(), b, grille.X + 1, grille.Y);
  }
  // Additive over four steps: each cell holds the sum of its element's trace.
  for (int k = 0; k < 3; k++) {
    const float somme = static_cast<float>(10 * (k == 0 ? 1 : k == 1 ? 10 : 100));
    EXPECT_EQ(champ[2 * grille.Y + 1 + 5 * k], somme) << k;
    EXPECT_EQ(champ[2 * grille.Y + 2 + 5 * k], somme) << k;
    EXPECT_EQ(champ[2 * grille.Y + 3 + 5 * k], 0.0f) << k;
  }
}

}  // namespace

namespace {

using namespace harness;

std::string EnteteRejeu(const std::string& type) {
  return Cle("Simulation Length", "3") + Cle("Xm Boundary", "1") + Cle("Xp Boundary", "1") +
         Cle("Ym Boundary", "1") + Cle("Yp Boundary", "1") + Cle("Type of Source", type);
}

// A receiver file of one run, named as an array source file in the next one
// under imposed sources, puts the recorded traces back on the same cells: a
// receiver there records them again, sample for sample.
TEST(SourceFilesRejeu, ReceiverFileDrivesTheNextRun) {
  const std::string rep1 = NouveauRepertoire("rejeu_enregistrement");
  EcrireCarte(rep1 + "Geometry.map2D", 30, 30);
  EcrireTexte(rep1 + "Parameters.ini2D", EnteteRejeu("1") + Cle("Nb of Vx Emitting Array", "1") +
                                             "10 2.0 0.5 0.0\n1\n10 15\n1 1 1 0 0\n0 0\n" +
                                             Cle("Nb of Vx Receiving Array", "1") + "rec\n1\n20 13\n2 2 1\n");
  Resultat r = Lancer({rep1});
  ASSERT_EQ(r.statut, 0) << r.sortie;
  const Rcv2D enregistre = LireRcv2D(rep1 + "rec_V1.rcv2D");
  ASSERT_EQ(enregistre.nbEchantillons, 65);
  double pic = 0;
  for (double v : enregistre.data) pic = std::max(pic, std::fabs(v));
  ASSERT_GT(pic, 0.0);  // the wave reached the receivers within the run

  const std::string rep2 = NouveauRepertoire("rejeu_lecture");
  EcrireCarte(rep2 + "Geometry.map2D", 30, 30);
  EcrireTexte(rep2 + "Parameters.ini2D", EnteteRejeu("2") + Cle("Nb of Vx Array Source Files", "1") +
                                             rep1 + "rec_V1.rcv2D\n" + Cle("Nb of Vx Receiving Array", "1") +
                                             "rejeu\n1\n20 13\n2 2 1\n");
  r = Lancer({rep2});
  ASSERT_EQ(r.statut, 0) << r.sortie;
  const Rcv2D rejoue = LireRcv2D(rep2 + "rejeu_V1.rcv2D");
  EXPECT_EQ(rejoue.data, enregistre.data);
}

TEST(SourceFilesRejeu, BadSourceFilesStopTheRun) {
  const std::string rep = NouveauRepertoire("rejeu_refus");
  EcrireCarte(rep + "Geometry.map2D", 30, 30);
  // Along y from y = 25 with 2 elements of pitch 3 and width 2: last cell 29 fits Vx (ny 30)...
  EcrireRcv2D(rep + "bord.rcv2D", '1', 2, 30, 25, 3, 2, 1, {1, 2});
  // ... one cell further does not.
  EcrireRcv2D(rep + "dehors.rcv2D", '1', 2, 30, 26, 3, 2, 1, {1, 2});
  EcrireRcv2D(rep + "negatif.rcv2D", '1', 2, 0, 0, 1, 1, -1, {});
  struct Cas {
    std::string liste;
    std::string message;
  };
  const Cas cas[] = {
      {Cle("Nb of V1 Array Source Files", "2") + rep + "bord.rcv2D\n" + rep + "dehors.rcv2D\n",
       "Pb on emission source file V1 number 2\nemission source file V1 number 2 does not fit: its element 2 of 2 "
       "covers the cells x = 30, y = 29 to 30; the V1 field runs over x = 0 to 30 and y = 0 to 29"},
      {Cle("Nb of Txx Array Source Files", "1") + rep + "bord.rcv2D\n", "Pb on emission source file T11 number 1\n"},
      {Cle("Nb of Vy Array Source Files", "1") + rep + "negatif.rcv2D\n",
       "Error: invalid array source file " + rep + "negatif.rcv2D\n"},
      {Cle("Nb of T12 Array Source Files", "1") + rep + "absent.rcv2D\n", "ArraySourceFile NOT FOUND...\n"},
  };
  for (const Cas& c : cas) {
    EcrireTexte(rep + "Parameters.ini2D", EnteteRejeu("1") + c.liste);
    const Resultat r = Lancer({rep});
    EXPECT_EQ(r.statut, 1) << c.liste;
    EXPECT_NE(r.sortie.find(c.message), std::string::npos) << r.sortie;
  }
}

}  // namespace
