// Receiver arrays: descriptor reading, fit check, recording of the element
// sums and material means, downsampling, and the receiver file layout.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_recording_outils.h"

namespace recording_tests {
namespace {

using Recepteurs = RecordingTest;

// A receiver record with a zero-filled sample buffer of NbElements*Ns doubles.
BarretteReception Recepteur(char orientation, int p1, int p2, int n, int pas, int largeur, int materiau = 0) {
  BarretteReception b{};
  b.Orientation = orientation;
  b.Position1 = p1;
  b.Position2 = p2;
  b.NbElements = n;
  b.Pitch = pas;
  b.ElementWidth = largeur;
  b.Material = materiau;
  b.Data = AllocationTableau<double>(static_cast<long long>(n) * NombreEchantillonsRecepteurs());
  return b;
}

// Installs one receiver list of n records for a field (released by LiberationMemoire).
void Liste(BarretteReception*& liste, int& nb, std::vector<BarretteReception> barrettes) {
  nb = static_cast<int>(barrettes.size());
  liste = AllocationTableau<BarretteReception>(nb);
  for (int k = 0; k < nb; k++) liste[k] = barrettes[k];
}

TEST_F(Recepteurs, SamplesPerElementFollowTheDownsampling) {
  struct Cas {
    int pasMax, r, ns;
  } cas[] = {
      {100, 1, 100}, {100, 3, 34}, {99, 3, 33}, {10, 3, 4}, {1, 1, 1}, {1, 5, 1}, {0, 1, 0}, {-7, 1, 0},
  };
  for (const Cas& c : cas) {
    parametres.IndiceTempsMax = c.pasMax;
    parametres.RcvDwnSmplng = c.r;
    EXPECT_EQ(NombreEchantillonsRecepteurs(), c.ns) << c.pasMax << " steps, every " << c.r;
  }
}

TEST_F(Recepteurs, FitCheck) {
  const int big = 2147483647;
  struct Cas {
    char o;
    int p1, p2, n, pas, largeur, nx, ny, attendu;
  } cas[] = {
      // Along y on column p1: last cell p2 + (n-1)*pas + largeur - 1 must be < ny.
      {'1', 2, 0, 3, 4, 2, 5, 12, 1},    // last cell 0+8+1 = 9
      {'X', 4, 2, 3, 4, 2, 5, 12, 1},    // last cell 11
      {'X', 4, 3, 3, 4, 2, 5, 12, 0},    // last cell 12
      {'1', 5, 0, 1, 1, 1, 5, 12, 0},    // column outside
      // Along x on row p2.
      {'2', 0, 11, 2, 3, 3, 6, 12, 1},   // last cell 5
      {'Y', 1, 0, 2, 3, 3, 6, 12, 0},    // last cell 6
      {'Y', 0, 12, 1, 1, 1, 6, 12, 0},   // row outside
      // Negative fields are refused even where the upper bound holds.
      {'1', -1, 0, 1, 1, 1, 5, 12, 0},
      {'1', 0, -1, 1, 1, 1, 5, 12, 0},
      {'2', 0, 0, -1, 1, 1, 5, 12, 0},
      {'2', 0, 0, 2, -1, 1, 5, 12, 0},
      {'X', 0, 0, 1, 1, -1, 5, 12, 0},
      // Sums that would wrap in 32 bits.
      {'1', 0, big, 1, 1, 2, 5, 12, 0},
      {'2', 0, 0, big, big, 1, 5, 12, 0},
      {'X', 0, 0, 2, big, big, 5, 12, 0},
      // Empty arrays that pass the tests act on nothing.
      {'1', 0, 0, 0, 0, 0, 5, 12, 1},
      // Kinds A to D are accepted as they are.
      {'A', -5, 100, 3, -2, 40, 5, 12, 1},
      {'B', 100, -5, -3, 2, 4, 5, 12, 1},
      {'C', 0, 0, big, big, big, 5, 12, 1},
      {'D', -1, -1, 1, 1, 1, 5, 12, 1},
      // Any other code is refused.
      {'3', 0, 0, 1, 1, 1, 5, 12, 0},
      {'x', 0, 0, 1, 1, 1, 5, 12, 0},
      {0, 0, 0, 1, 1, 1, 5, 12, 0},
  };
  for (const Cas& c : cas)
    EXPECT_EQ(ValiditeBarretteReception(c.o, c.p1, c.p2, c.n, c.pas, c.largeur, c.nx, c.ny), c.attendu)
        << "kind " << c.o << " at (" << c.p1 << "," << c.p2 << ") n " << c.n << " pitch " << c.pas
        << " width " << c.largeur;
}

// Every kind that sums: an element of width 3 over cells holding 1, 2 and 4
// records 7, a second element over 8, 16, 32 records 56.
TEST_F(Recepteurs, ElementsSumTheirCells) {
  struct Cas {
    char o;
    int p1, p2;
    // cells of element k, cell j
    int x[2][3], y[2][3];
  } cas[] = {
      {'1', 1, 0, {{1, 1, 1}, {1, 1, 1}}, {{0, 1, 2}, {3, 4, 5}}},
      {'X', 1, 0, {{1, 1, 1}, {1, 1, 1}}, {{0, 1, 2}, {3, 4, 5}}},
      {'2', 0, 2, {{0, 1, 2}, {3, 4, 5}}, {{2, 2, 2}, {2, 2, 2}}},
      {'Y', 0, 2, {{0, 1, 2}, {3, 4, 5}}, {{2, 2, 2}, {2, 2, 2}}},
      {'A', 0, 1, {{0, 1, 2}, {0, 1, 2}}, {{1, 1, 1}, {4, 4, 4}}},
      {'B', 1, 0, {{1, 1, 1}, {4, 4, 4}}, {{0, 1, 2}, {0, 1, 2}}},
  };
  grille.X = 6;
  grille.Y = 6;
  Allouer();
  for (const Cas& c : cas) {
    std::memset(grille.Txx, 0, sizeof(float) * grille.X * grille.Y);
    const float valeurs[2][3] = {{1, 2, 4}, {8, 16, 32}};
    for (int k = 0; k < 2; k++)
      for (int j = 0; j < 3; j++) txx(c.x[k][j], c.y[k][j]) = valeurs[k][j];
    txx(5, 5) = 1000; // never part of an element
    BarretteReception b = Recepteur(c.o, c.p1, c.p2, 2, 3, 3);
    EnregistrementBarretteReception(grille.Txx, &b, grille.X, grille.Y);
    const int ns = NombreEchantillonsRecepteurs();
    EXPECT_EQ(b.Data[0], 7.0) << "kind " << c.o;
    EXPECT_EQ(b.Data[ns], 56.0) << "kind " << c.o;
    for (int t = 1; t < ns; t++) EXPECT_EQ(b.Data[t], 0.0);
    std::free(b.Data);
  }
}

// Kinds C and D average the cells of one material: cells of materials 5, 5, 0
// holding 2, 4, 9 give 3; with no cell of the material the sample stays 0.
TEST_F(Recepteurs, MaterialKindsAverageTheMatchingCells) {
  grille.X = 6;
  grille.Y = 6;
  Allouer();
  // Kind C: cells along x at y = 2; kind D: cells along y at x = 4.
  const int mat[3] = {5, 5, 0};
  const float val[3] = {2, 4, 9};
  for (int j = 0; j < 3; j++) {
    grille.Carte[(1 + j) * grille.Y + 2] = static_cast<unsigned char>(mat[j]);
    txx(1 + j, 2) = val[j];
    grille.Carte[4 * grille.Y + 1 + j] = static_cast<unsigned char>(mat[j]);
    txx(4, 1 + j) = val[j];
  }
  struct Cas {
    char o;
    int p1, p2, materiau;
    double attendu;
  } cas[] = {
      {'C', 1, 2, 5, 3.0}, {'D', 4, 1, 5, 3.0}, {'C', 1, 2, 0, 9.0},
      {'C', 1, 2, 7, 0.0}, {'D', 4, 1, 261, 0.0}, {'D', 4, 1, -251, 0.0},
  };
  for (const Cas& c : cas) {
    BarretteReception b = Recepteur(c.o, c.p1, c.p2, 1, 1, 3, c.materiau);
    EnregistrementBarretteReception(grille.Txx, &b, grille.X, grille.Y);
    EXPECT_EQ(b.Data[0], c.attendu) << "kind " << c.o << " material " << c.materiau;
    std::free(b.Data);
  }
}

// On the staggered fields a kind C or D element can reach x = X or y = Y,
// beyond the material map: those positions have no material.
TEST_F(Recepteurs, PositionsBeyondTheMaterialMapNeverMatch) {
  Allouer(); // every cell of material 0
  for (int j = 0; j < grille.Y; j++) vx(grille.X, j) = 10, vx(grille.X - 1, j) = 1;
  for (int i = 0; i < grille.X; i++) vy(i, grille.Y) = 10, vy(i, grille.Y - 1) = 1;
  // Along y on the last Vx column (x = X): no cell matches.
  BarretteReception d = Recepteur('D', grille.X, 0, 1, 1, grille.Y, 0);
  EnregistrementBarretteReception(grille.Vx, &d, grille.X + 1, grille.Y);
  EXPECT_EQ(d.Data[0], 0.0);
  // Along x from x = X-1: only the cell inside the map counts.
  BarretteReception c = Recepteur('C', grille.X - 1, 0, 1, 1, 2, 0);
  EnregistrementBarretteReception(grille.Vx, &c, grille.X + 1, grille.Y);
  EXPECT_EQ(c.Data[0], 1.0);
  // Along y on Vy from y = Y-1: the node at y = Y is outside the map.
  BarretteReception dy = Recepteur('D', 0, grille.Y - 1, 1, 1, 2, 0);
  EnregistrementBarretteReception(grille.Vy, &dy, grille.X, grille.Y + 1);
  EXPECT_EQ(dy.Data[0], 1.0);
  std::free(d.Data);
  std::free(c.Data);
  std::free(dy.Data);
}

// Kinds A to D are not bounds-checked: cells outside the field are skipped.
TEST_F(Recepteurs, CellsOutsideTheFieldAreNotRead) {
  Allouer();
  for (int k = 0; k < grille.X * grille.Y; k++) grille.Txx[k] = 1;
  struct Cas {
    char o;
    int p1, p2, n, pas, largeur;
    std::vector<double> attendu; // per element
  } cas[] = {
      {'A', grille.X - 1, 0, 1, 1, 3, {1}},                 // cells x = X-1, X, X+1
      {'A', -2, 0, 1, 1, 3, {1}},                    // cells x = -2, -1, 0
      {'B', 0, grille.Y - 2, 2, grille.X, 4, {2, 0}},              // second element at x = X
      {'A', 0, grille.Y - 1, 3, 1, 2, {2, 0, 0}},           // elements at y = Y-1, Y, Y+1
      {'B', 0, -1, 2, 1, 2, {1, 1}},                 // cell y = -1 then y = 0
      {'C', 0, -1, 1, 1, grille.X + 3, {0}},                // row y = -1 entirely outside
      {'A', 0, 0, 2, -1, 1, {1, 0}},                 // negative pitch: element 1 at y = -1
      {'B', 0, 0, -3, 1, 1, {}},                     // negative count: nothing
      {'A', 0, 0, 1, 1, -2, {0}},                    // negative width: nothing
      {'A', 2147483647, 2147483647, 1, 1, 1, {0}},   // far away, no wrap
  };
  for (const Cas& c : cas) {
    BarretteReception b = Recepteur(c.o, c.p1, c.p2, c.n, c.pas, c.largeur, 0);
    EnregistrementBarretteReception(grille.Txx, &b, grille.X, grille.Y);
    const int ns = NombreEchantillonsRecepteurs();
    for (size_t k = 0; k < c.attendu.size(); k++)
      EXPECT_EQ(b.Data[k * ns], c.attendu[k]) << "kind " << c.o << " element " << k;
    std::free(b.Data);
  }
}

// With RcvDwnSmplng 3 over 10 steps the samples are those of steps 0, 3, 6, 9.
TEST_F(Recepteurs, DownsampledRecordingTakesEveryThirdStep) {
  parametres.IndiceTempsMax = 10;
  parametres.RcvDwnSmplng = 3;
  Allouer();
  Liste(listes.ReceptionVy, listes.NbBarrettesReceptionVy, {Recepteur('2', 0, grille.Y, 2, 2, 1)});
  Liste(listes.ReceptionTxy, listes.NbBarrettesReceptionTxy, {Recepteur('1', grille.X, 0, 1, 1, grille.Y + 1)});
  for (IndiceTemps = 0; IndiceTemps < parametres.IndiceTempsMax; IndiceTemps++) {
    vy(0, grille.Y) = static_cast<float>(IndiceTemps);
    vy(2, grille.Y) = static_cast<float>(-IndiceTemps);
    txy(grille.X, 0) = 0.5f;
    txy(grille.X, grille.Y) = static_cast<float>(IndiceTemps);
    if (IndiceTemps % parametres.RcvDwnSmplng == 0) MAJBarretteRecepteurs();
  }
  const double* v = listes.ReceptionVy[0].Data;
  EXPECT_EQ(std::vector<double>(v, v + 8), (std::vector<double>{0, 3, 6, 9, 0, -3, -6, -9}));
  const double* t = listes.ReceptionTxy[0].Data;
  EXPECT_EQ(std::vector<double>(t, t + 4), (std::vector<double>{0.5, 3.5, 6.5, 9.5}));
}

// Each field's lists sample their own field with their own extents.
TEST_F(Recepteurs, EachListSamplesItsOwnField) {
  Allouer();
  txx(1, 1) = 1;
  tyy(1, 1) = 2;
  txy(grille.X, grille.Y) = 3;
  vx(grille.X, 1) = 4;
  vy(1, grille.Y) = 5;
  Liste(listes.ReceptionTxx, listes.NbBarrettesReceptionTxx, {Recepteur('1', 1, 1, 1, 1, 1)});
  Liste(listes.ReceptionTyy, listes.NbBarrettesReceptionTyy, {Recepteur('1', 1, 1, 1, 1, 1), Recepteur('X', 0, 0, 1, 1, 1)});
  Liste(listes.ReceptionTxy, listes.NbBarrettesReceptionTxy, {Recepteur('1', grille.X, grille.Y, 1, 1, 1)});
  Liste(listes.ReceptionVx, listes.NbBarrettesReceptionVx, {Recepteur('1', grille.X, 1, 1, 1, 1)});
  Liste(listes.ReceptionVy, listes.NbBarrettesReceptionVy, {Recepteur('2', 1, grille.Y, 1, 1, 1)});
  MAJBarretteRecepteurs();
  EXPECT_EQ(listes.ReceptionTxx[0].Data[0], 1.0);
  EXPECT_EQ(listes.ReceptionTyy[0].Data[0], 2.0);
  EXPECT_EQ(listes.ReceptionTyy[1].Data[0], 0.0);
  EXPECT_EQ(listes.ReceptionTxy[0].Data[0], 3.0);
  EXPECT_EQ(listes.ReceptionVx[0].Data[0], 4.0);
  EXPECT_EQ(listes.ReceptionVy[0].Data[0], 5.0);
}

// N = 2, Ns = 3: 41 header bytes and 48 bytes of samples, element-major.
TEST_F(Recepteurs, ReceiverFileLayoutByteForByte) {
  const std::string d = Dossier("rcv_octets");
  parametres.IndiceTempsMax = 7;
  parametres.RcvDwnSmplng = 3; // Ns = 3
  parametres.H = 0.1;
  parametres.DeltaT = 0.0471;
  Allouer();
  BarretteReception b = Recepteur('X', 2, 1, 2, 2, 1);
  std::strcpy(b.Name, "sonde");
  const double data[6] = {1.5, -2.25, 0, 4, 1e-300, -0.0};
  std::memcpy(b.Data, data, sizeof data);
  Liste(listes.ReceptionVx, listes.NbBarrettesReceptionVx, {b});
  SauvegardeRecepteurs();

  std::vector<char> attendu;
  harness::Ajouter(attendu, 'X');
  harness::Ajouter(attendu, int32_t{2});  // N
  harness::Ajouter(attendu, int32_t{2});  // Position1
  harness::Ajouter(attendu, int32_t{1});  // Position2
  harness::Ajouter(attendu, int32_t{2});  // pitch
  harness::Ajouter(attendu, int32_t{1});  // width
  harness::Ajouter(attendu, 0.1);         // H
  harness::Ajouter(attendu, int32_t{3});  // Ns
  harness::Ajouter(attendu, 3.0 * 0.0471); // sampling period
  for (double v : data) harness::Ajouter(attendu, v);
  ASSERT_EQ(attendu.size(), 89u);
  EXPECT_EQ(harness::LireFichier(d + "sonde_V1.rcv2D"), attendu);
  EXPECT_EQ(NombreFichiers(d), 1);

  const harness::Rcv2D r = harness::LireRcv2D(d + "sonde_V1.rcv2D");
  EXPECT_EQ(r.periode, 3 * 0.0471);
  EXPECT_EQ(r.at(1, 1), 1e-300);
}

// Suffix by field, in group order; a later array of the same name on the same
// field overwrites the earlier one's file; unrecorded samples are zeros.
TEST_F(Recepteurs, FilesAreNamedByFieldAndRewrittenWhole) {
  const std::string d = Dossier("rcv_noms");
  parametres.IndiceTempsMax = 4;
  Allouer();
  auto nomme = [](BarretteReception b, const char* nom) {
    std::strcpy(b.Name, nom);
    return b;
  };
  Liste(listes.ReceptionTxx, listes.NbBarrettesReceptionTxx, {nomme(Recepteur('1', 0, 0, 1, 1, 1), "a")});
  Liste(listes.ReceptionTyy, listes.NbBarrettesReceptionTyy, {nomme(Recepteur('1', 0, 0, 1, 1, 1), "a")});
  Liste(listes.ReceptionTxy, listes.NbBarrettesReceptionTxy, {nomme(Recepteur('1', 0, 0, 1, 1, 1), "a")});
  Liste(listes.ReceptionVy, listes.NbBarrettesReceptionVy, {nomme(Recepteur('1', 0, 0, 1, 1, 1), "a")});
  Liste(listes.ReceptionVx, listes.NbBarrettesReceptionVx,
        {nomme(Recepteur('1', 0, 0, 1, 1, 1), "b"), nomme(Recepteur('2', 0, 0, 2, 1, 1), "b")});
  vx(0, 0) = 2;
  vx(1, 0) = 3;
  IndiceTemps = 0;
  MAJBarretteRecepteurs();
  SauvegardeRecepteurs();
  for (const char* f : {"a_T11.rcv2D", "a_T22.rcv2D", "a_T12.rcv2D", "a_V2.rcv2D", "b_V1.rcv2D"})
    EXPECT_TRUE(harness::Existe(d + f)) << f;
  EXPECT_EQ(NombreFichiers(d), 5);
  harness::Rcv2D r = harness::LireRcv2D(d + "b_V1.rcv2D");
  EXPECT_EQ(r.orientation, '2');
  ASSERT_EQ(r.nbElements, 2);
  ASSERT_EQ(r.nbEchantillons, 4);
  EXPECT_EQ(r.data, (std::vector<double>{2, 0, 0, 0, 3, 0, 0, 0}));
  // Later samples appear at the next rewrite.
  IndiceTemps = 3;
  vx(0, 0) = 5;
  MAJBarretteRecepteurs();
  SauvegardeRecepteurs();
  r = harness::LireRcv2D(d + "b_V1.rcv2D");
  EXPECT_EQ(r.data, (std::vector<double>{2, 0, 0, 5, 3, 0, 0, 3}));
}

// A kind A array with a negative element count owns no samples: its file is
// the header alone.
TEST_F(Recepteurs, NegativeCountWritesHeaderOnly) {
  const std::string d = Dossier("rcv_negatif");
  Allouer();
  BarretteReception b = Recepteur('A', 0, 0, -2, 1, 1);
  std::strcpy(b.Name, "n");
  Liste(listes.ReceptionTxx, listes.NbBarrettesReceptionTxx, {b});
  MAJBarretteRecepteurs();
  SauvegardeRecepteurs();
  EXPECT_EQ(Taille(d + "n_T11.rcv2D"), 41);
}

TEST_F(Recepteurs, UnwritableReceiverFileStopsTheRun) {
  const std::string d = Dossier("rcv_erreur");
  std::strcat(parametres.Repertoire, "absent/");
  Allouer();
  BarretteReception b = Recepteur('1', 0, 0, 1, 1, 1);
  std::strcpy(b.Name, "r");
  Liste(listes.ReceptionVx, listes.NbBarrettesReceptionVx, {b});
  EXPECT_EXIT(SurStderr([] { SauvegardeRecepteurs(); }), ::testing::ExitedWithCode(1),
              "Problem writing receiver file .*/rcv_erreur/absent/r_V1\\.rcv2D\n");
}

// Reading the four descriptor lines.
std::FILE* Flux(const std::string& texte) {
  std::FILE* f = std::tmpfile();
  std::fputs(texte.c_str(), f);
  std::rewind(f);
  return f;
}

TEST_F(Recepteurs, DescriptorLinesFillTheRecord) {
  std::strcpy(parametres.Repertoire, "/tmp/run/");
  char ligne[TailleLigne];
  std::FILE* f = Flux("probes/left extra\nC 7 ignored\n3 4\n16 2 3\nnext line\n");
  BarretteReception b{};
  LectureParametresBarretteReception(f, ligne, &b, "_T11.rcv2D");
  EXPECT_STREQ(b.Name, "probes/left");
  EXPECT_EQ(b.Orientation, 'C');
  EXPECT_EQ(b.Material, 7);
  EXPECT_EQ(b.Position1, 3);
  EXPECT_EQ(b.Position2, 4);
  EXPECT_EQ(b.NbElements, 16);
  EXPECT_EQ(b.Pitch, 2);
  EXPECT_EQ(b.ElementWidth, 3);
  EXPECT_EQ(b.Data, nullptr);
  // The file is left after the fourth line.
  ASSERT_NE(std::fgets(ligne, TailleLigne, f), nullptr);
  EXPECT_STREQ(ligne, "next line\n");
  std::fclose(f);
}

TEST_F(Recepteurs, ShortOrMissingDescriptorLinesLeaveZeros) {
  char ligne[TailleLigne];
  std::FILE* f = Flux("r\n1\n0x10\n");
  BarretteReception b{};
  LectureParametresBarretteReception(f, ligne, &b, "_V1.rcv2D");
  EXPECT_STREQ(b.Name, "r");
  EXPECT_EQ(b.Orientation, '1');
  EXPECT_EQ(b.Material, 0);
  EXPECT_EQ(b.Position1, 16); // "%i" reads hexadecimal
  EXPECT_EQ(b.Position2, 0);
  EXPECT_EQ(b.NbElements, 0);
  EXPECT_EQ(b.Pitch, 0);
  EXPECT_EQ(b.ElementWidth, 0);
  std::fclose(f);
}

TEST_F(Recepteurs, TooLongNamesAreRefusedWhenRead) {
  char ligne[TailleLigne];
  const std::string nom199(199, 'n');
  {
    std::FILE* f = Flux(nom199 + "\n1\n0 0\n1 1 1\n");
    BarretteReception b{};
    LectureParametresBarretteReception(f, ligne, &b, "_V1.rcv2D");
    EXPECT_EQ(std::string(b.Name), nom199);
    std::fclose(f);
  }
  EXPECT_EXIT(
      SurStderr([&] {
        std::FILE* f = Flux(std::string(200, 'n') + "\n1\n0 0\n1 1 1\n");
        BarretteReception b{};
        LectureParametresBarretteReception(f, ligne, &b, "_V1.rcv2D");
      }),
      ::testing::ExitedWithCode(1), "Error: path too long: n{60}\n");
  // The name fits its field but the path does not.
  std::strcpy(parametres.Repertoire, (std::string(300, 'd') + "/").c_str());
  EXPECT_EXIT(
      SurStderr([&] {
        std::FILE* f = Flux(nom199 + "\n1\n0 0\n1 1 1\n");
        BarretteReception b{};
        LectureParametresBarretteReception(f, ligne, &b, "_V1.rcv2D");
      }),
      ::testing::ExitedWithCode(1), "Error: path too long: d{60}\n");
}

TEST_F(Recepteurs, ReleaseNullsListsAndCounts) {
  Liste(listes.ReceptionTxx, listes.NbBarrettesReceptionTxx, {Recepteur('1', 0, 0, 2, 1, 1), Recepteur('1', 0, 0, 1, 1, 1)});
  BarretteReception* liste = AllocationTableau<BarretteReception>(1);
  liste[0] = Recepteur('1', 0, 0, 3, 1, 1);
  LiberationListeReception(liste, 1);
  EXPECT_EQ(liste, nullptr);
  LiberationListeReception(liste, 0); // a null list is fine
  LiberationBarrettesReception();
  EXPECT_EQ(listes.ReceptionTxx, nullptr);
  EXPECT_EQ(listes.NbBarrettesReceptionTxx, 0);
  MAJBarretteRecepteurs(); // nothing left to record
  SauvegardeRecepteurs();
}

}  // namespace
}  // namespace recording_tests
