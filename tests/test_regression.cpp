// Regression of the original inclusion case (kept in tests/data as it was first
// bundled): its output files are fixed to the bit.
// The same inputs must give byte-identical files on every build (Release,
// the sanitizer build, any optimisation level), so a change here means the
// numerics changed: check why before updating the fingerprints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <vector>

#include "harness.h"

using namespace harness;

namespace {

uint64_t Empreinte(const std::vector<char>& octets) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a, 64 bits
  for (char c : octets) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

struct Attendu {
  const char* fichier;
  uint64_t empreinte;
};

// Runs the case that preparer writes into a fresh directory on 1, 2 and 3
// threads, and compares the
// fingerprints of the files named; verifier may look at the directory first.
template <class Preparer, class Verifier>
void EmpreintesSurTroisEquipes(const std::string& nom, Preparer preparer, Verifier verifier,
                               const std::vector<Attendu>& attendus) {
  // OMP_NUM_THREADS as it was, also when an assertion leaves early.
  struct Restauration {
    const char* avant = std::getenv("OMP_NUM_THREADS");
    const std::string sauvegarde = avant != nullptr ? avant : "";
    ~Restauration() {
      if (avant != nullptr) {
        setenv("OMP_NUM_THREADS", sauvegarde.c_str(), 1);
      } else {
        unsetenv("OMP_NUM_THREADS");
      }
    }
  } restauration;
  for (const char* threads : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("OMP_NUM_THREADS=") + threads);
    setenv("OMP_NUM_THREADS", threads, 1);
    const std::string rep = NouveauRepertoire(nom + "_" + threads);
    preparer(rep);
    Resultat r = Lancer({rep});
    ASSERT_EQ(r.statut, 0) << r.sortie;
    verifier(rep);
    for (const Attendu& a : attendus) {
      const uint64_t e = Empreinte(LireFichier(rep + a.fichier));
      EXPECT_EQ(e, a.empreinte) << a.fichier << " 0x" << std::hex << e;
    }
  }
}

}  // namespace

// The same files whatever the number of threads: every kernel keeps the
// operations of each node in the same order, and nothing sums across threads.
TEST(Regression, InclusionExampleIsReproducedToTheBit) {
  auto copie = [](const std::string& rep) {
    const std::string source = std::string(WAVE2D_SOURCE_DIR) + "/tests/data/inclusion_reference/";
    for (const char* nom : {"Parameters.ini2D", "Geometry.map2D"})
      std::filesystem::copy_file(source + nom, rep + nom);
  };
  // A physical sanity check first: the echo trace is finite and not silent.
  auto echo = [](const std::string& rep) {
    Rcv2D echo = LireRcv2D(rep + "pulse_echo_T22.rcv2D");
    double norme = 0;
    for (double v : echo.data) norme += v * v;
    EXPECT_TRUE(std::isfinite(norme));
    EXPECT_GT(norme, 0.0);
  };
  EmpreintesSurTroisEquipes("exemple_inclusion", copie, echo,
                            {
                                {"pulse_echo_T22.rcv2D", 0x1a0de6aac8830531ull},
                                {"transmitted_T22.rcv2D", 0x55bc4f34fef8a3b0ull},
                                {"T22_004.snp2D", 0x15fafe53a3c9c7cfull},
                                {"MaxT22.snp2D", 0x8ddfcde7292c86a1ull},
                                {"MaxV.snp2D", 0x0c80b1c9f0d1d8b4ull},
                            });
}

// A grid large enough for the step that sweeps the rows once (more than 2^20
// cells): velocity and stress emitters whose elements straddle the rows
// where the threads' blocks meet, layers on two edges, a free and a rigid
// edge, per-step attenuation.  The fingerprints are those of the two half
// steps taken separately; the files must not depend on the thread count.
TEST(Regression, LargeGridSweptOnceIsReproducedToTheBit) {
  const int x = 1100, y = 960;
  ASSERT_GE(static_cast<long long>(x) * y, 1 << 20);
  std::vector<uint8_t> carte(static_cast<size_t>(x) * y, 0);
  for (int i = 0; i < x; i++)
    for (int j = 0; j < y; j++) {
      const double di = i - 560.0, dj = j - 600.0;
      if (di * di + dj * dj < 120.0 * 120.0) carte[static_cast<size_t>(i) * y + j] = 1;
    }
  const std::string parametres =
      Cle("Vmax", "6.3") + Cle("Grid Step", "0.1") + Cle("Simulation Length", "0.6") +
      Cle("CFL Coefficient", "0.99") + Cle("Xm Boundary", "0") + Cle("Xp Boundary", "0") +
      Cle("Ym Boundary", "2") + Cle("Yp Boundary", "3") + Cle("PML Thickness", "10") +
      Cle("PML Efficiency", "80") + Cle("Vmax in PML", "1.5") + Cle("Type of Source", "1") +
      Cle("Type of Absorption", "2") +
      "Starts Materials List\n0 1.0 2.25 2.25 2.25 0 0.5\n1 2.7 107.2 107.2 55.4 25.9 0.2\nEnds Materials List\n" +
      Cle("Snapshots Record Period", "0.3") + Cle("Record V_max Snapshots", "1") +
      Cle("Record T22_max Snapshots", "1") +
      // Along x across rows 300 .. 800 on y = 100 (Vx), along x on y = 40 (T22).
      Cle("Nb of V1 Emitters Array", "1") + "1 4.0 0.3 0.5\n2\n300 100\n26 20 7 0 0\n0 1.5\n" +
      Cle("Nb of T22 Emitters Array", "1") + "1 4.0 0.3 0.5\n2\n350 40\n16 25 9 1 0\n10 1.5\n" +
      Cle("Nb of V2 Receivers Array", "1") + "line_v\n2\n20 300\n100 10 1\n" +
      Cle("Nb of T22 Receivers Array", "1") + "line_t\n2\n20 900\n100 10 1\n";
  auto ecriture = [&](const std::string& rep) {
    EcrireTexte(rep + "Parameters.ini2D", parametres);
    EcrireCarte(rep + "Geometry.map2D", x, y, carte);
  };
  EmpreintesSurTroisEquipes("grande_grille", ecriture, [](const std::string&) {},
                            {
                                {"line_v_V2.rcv2D", 0x280049d575c8f6a2ull},
                                {"line_t_T22.rcv2D", 0x3e08d59b3f7ca320ull},
                                {"MaxV.snp2D", 0x5dda3abb6d9b6225ull},
                                {"MaxT22.snp2D", 0xfb22f21888ab5d19ull},
                            });
}
