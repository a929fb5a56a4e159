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

}  // namespace

// The same files whatever the number of threads: every kernel keeps the
// operations of each node in the same order, and nothing sums across threads.
TEST(Regression, InclusionExampleIsReproducedToTheBit) {
  const char* avant = std::getenv("OMP_NUM_THREADS");
  const std::string sauvegarde = avant != nullptr ? avant : "";
  for (const char* threads : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("OMP_NUM_THREADS=") + threads);
    setenv("OMP_NUM_THREADS", threads, 1);
    std::string rep = NouveauRepertoire(std::string("exemple_inclusion_") + threads);
    const std::string source = std::string(WAVE2D_SOURCE_DIR) + "/tests/data/inclusion_reference/";
    for (const char* nom : {"Parameters.ini2D", "Geometry.map2D"})
      std::filesystem::copy_file(source + nom, rep + nom);
    Resultat r = Lancer({rep});
    ASSERT_EQ(r.statut, 0) << r.sortie;

    // A physical sanity check first: the echo trace is finite and not silent.
    Rcv2D echo = LireRcv2D(rep + "pulse_echo_T22.rcv2D");
    double norme = 0;
    for (double v : echo.data) norme += v * v;
    EXPECT_TRUE(std::isfinite(norme));
    EXPECT_GT(norme, 0.0);

    const struct {
      const char* fichier;
      uint64_t empreinte;
    } attendus[] = {
        {"pulse_echo_T22.rcv2D", 0x1a0de6aac8830531ull},
        {"transmitted_T22.rcv2D", 0x55bc4f34fef8a3b0ull},
        {"T22_004.snp2D", 0x15fafe53a3c9c7cfull},
        {"MaxT22.snp2D", 0x8ddfcde7292c86a1ull},
        {"MaxV.snp2D", 0x0c80b1c9f0d1d8b4ull},
    };
    for (const auto& a : attendus) {
      const uint64_t e = Empreinte(LireFichier(rep + a.fichier));
      EXPECT_EQ(e, a.empreinte) << a.fichier << " 0x" << std::hex << e;
    }
  }
  if (avant != nullptr) {
    setenv("OMP_NUM_THREADS", sauvegarde.c_str(), 1);
  } else {
    unsetenv("OMP_NUM_THREADS");
  }
}
