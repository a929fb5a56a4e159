// Recording seen from whole runs of the simulator: a receiver file checked
// byte for byte, the error stops of the writers, and the maximum map of a
// focused emitter array.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "harness.h"

using namespace harness;

namespace {

std::string Bords(const std::string& code) {
  return Cle("Xm Boundary", code) + Cle("Xp Boundary", code) + Cle("Ym Boundary", code) + Cle("Yp Boundary", code);
}

// A source file imposes known traces on Vx (Type of Source 2); a receiver on
// the same cells sums them, two cells per element, every second step.  Every
// byte of its file follows: the header of the receiver, Ns from the step
// count, the period 2*DeltaT, and twice the single-precision samples.
TEST(RecordingRuns, ReceiverFileOfImposedTracesByteForByte) {
  const std::string rep = NouveauRepertoire("execution_recepteur");
  const int nbSource = 40;
  std::vector<double> traces;
  for (int t = 0; t < nbSource; t++) traces.push_back(0.25 * t - 1.0);            // element 0
  for (int t = 0; t < nbSource; t++) traces.push_back(0.1 * ((t * 7) % 5) + 0.3); // element 1, not exact in float
  EcrireRcv2D(rep + "source.rcv2D", 'X', 2, 5, 4, 3, 2, nbSource, traces);
  EcrireCarte(rep + "Geometry.map2D", 12, 12);
  EcrireTexte(rep + "Parameters.ini2D",
              Cle("Vmax    ", "1.5") + Cle("Grid Step", "0.1") + Cle("Simulation Length", "1.0") + Bords("1") +
                  Cle("Type of Source", "2") + Cle("Receivers Downsampling", "2") +
                  Cle("Record V1_max Snapshots", "1") + Cle("Nb of V1 Array Source Files", "1") + rep +
                  "source.rcv2D\n" + Cle("Nb of V1 Receivers Array", "1") + "probe\nX\n5 4\n2 3 2\n");
  const Resultat r = Lancer({rep});
  ASSERT_EQ(r.statut, 0) << r.sortie;

  // DeltaT as the run used it, from the header of its maximum map.
  const double dt = LireSnp2D(rep + "MaxV1.snp2D").dt;
  EXPECT_NEAR(dt, 0.99 * 0.1 / (std::sqrt(2.0) * 1.5), 1e-15);
  const int pas = static_cast<int>(1.0 / dt + 1); // 22 steps
  const int32_t ns = (pas - 1) / 2 + 1;
  ASSERT_LT(2 * (ns - 1), nbSource);

  std::vector<char> attendu;
  Ajouter(attendu, 'X');
  for (int32_t champ : {2, 5, 4, 3, 2}) Ajouter(attendu, champ); // N, position, pitch, width
  Ajouter(attendu, 0.1);
  Ajouter(attendu, ns);
  Ajouter(attendu, 2.0 * dt);
  for (int k = 0; k < 2; k++) {
    for (int t = 0; t < ns; t++) {
      const double cellule = static_cast<double>(static_cast<float>(traces[k * nbSource + 2 * t]));
      Ajouter(attendu, cellule + cellule);
    }
  }
  EXPECT_EQ(LireFichier(rep + "probe_V1.rcv2D"), attendu);
}

TEST(RecordingRuns, WritersThatCannotCreateTheirFilesStopTheRun) {
  struct Cas {
    const char* nom;
    std::string parametres;
    std::string message;
  } cas[] = {
      {"run_rcv_absent", Cle("Nb of V1 Receivers Array", "1") + "missing/probe\nX\n0 0\n1 1 1\n",
       "Problem writing receiver file "},
      {"run_snp_absent", Cle("Record V1 Snapshots", "1") + Cle("Snapshots Record Period", "0.01") +
                             Cle("Images Folder", "missing/"),
       "Problem with directory ImageData\n"},
      {"run_max_absent", Cle("Record Div_max Snapshots", "1") + Cle("Images Folder", "missing/"),
       "Problem with directory ImageData\n"},
  };
  for (const Cas& c : cas) {
    const std::string rep = NouveauRepertoire(c.nom);
    EcrireCarte(rep + "Geometry.map2D", 6, 6);
    EcrireTexte(rep + "Parameters.ini2D", Bords("1") + Cle("Simulation Length", "0.2") + c.parametres);
    const Resultat r = Lancer({rep});
    EXPECT_EQ(r.statut, 1) << c.nom;
    EXPECT_NE(r.sortie.find(c.message), std::string::npos) << c.nom << ": " << r.sortie;
    EXPECT_FALSE(Existe(rep + "done")) << c.nom;
  }
}

// Maximum of a map over the rows y >= yMin, with its position.
struct Pic {
  float valeur = -1;
  int x = -1, y = -1;
};
Pic Maximum(const Snp2D& s, int yMin) {
  Pic p;
  for (int x = 0; x < s.nx; x++)
    for (int y = yMin; y < s.ny; y++)
      if (s.at(x, y) > p.valeur) p = {s.at(x, y), x, y};
  return p;
}

// A 32-element array along x on the row y = 10, each element two cells wide
// at a pitch of two (a 6.4 mm aperture, centre x = 40), focused 40 cells
// (4 mm) in front with a 2 MHz burst (wavelength 0.75 mm) in water.  The
// largest normal stress reached away from the array lies on the axis, in the
// focal zone, and well above what the same array reaches unfocused.
std::string Emetteur(int focus) {
  return Cle("Nb of T11 Emitters Array", "1") + "1 2.0 0.6 0.5\n2\n8 10\n32 2 2 0 " + std::to_string(focus) +
         "\n0 1.5\n";
}

TEST(RecordingRuns, FocusedArrayPeaksNearItsFocus) {
  Pic pics[2];
  for (int focalise = 0; focalise < 2; focalise++) {
    const std::string rep = NouveauRepertoire(focalise ? "run_focalise" : "run_non_focalise");
    EcrireCarte(rep + "Geometry.map2D", 80, 80);
    EcrireTexte(rep + "Parameters.ini2D",
                Cle("Vmax    ", "1.5") + Cle("Grid Step", "0.1") + Cle("Simulation Length", "6") + Bords("0") +
                    Cle("PML Thickness", "10") + Cle("Snapshots Record Period", "100") +
                    Cle("Record T11_max Snapshots", "1") + Cle("Record Div_max Snapshots", "1") +
                    Emetteur(focalise ? 40 : 0));
    const Resultat r = Lancer({rep});
    ASSERT_EQ(r.statut, 0) << r.sortie;
    const Snp2D t11 = LireSnp2D(rep + "MaxT11.snp2D");
    const Snp2D div = LireSnp2D(rep + "MaxDiv.snp2D");
    ASSERT_EQ(t11.nx, 80);
    ASSERT_EQ(t11.ny, 80);
    EXPECT_EQ(t11.temps, 0.0);
    // Beyond the array's near field: ten cells (more than a wavelength) away.
    pics[focalise] = Maximum(t11, 20);
    const Pic d = Maximum(div, 20);
    if (focalise) {
      // On the axis x = 39.5; along it, between the array and the geometric
      // focus (y = 50): with a Fresnel number a^2/(lambda F) near 3.4 the
      // intensity peak of a focused aperture sits short of the focus.
      EXPECT_NEAR(pics[1].x, 39.5, 2) << "peak at " << pics[1].x << "," << pics[1].y;
      EXPECT_GE(pics[1].y, 35) << "peak at " << pics[1].x << "," << pics[1].y;
      EXPECT_LE(pics[1].y, 52) << "peak at " << pics[1].x << "," << pics[1].y;
      // In water the divergence map is the same beam.
      EXPECT_NEAR(d.x, pics[1].x, 2);
      EXPECT_NEAR(d.y, pics[1].y, 4);
    }
  }
  EXPECT_GT(pics[1].valeur, 1.5f * pics[0].valeur) << pics[1].valeur << " vs " << pics[0].valeur;
}

}  // namespace
