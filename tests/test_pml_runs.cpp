// Edge conditions seen from whole runs of the simulator: a pressure pulse
// given as initial condition, a receiver in front of the Xp edge, and the
// edge codes read from the parameter file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

using namespace harness;

namespace {

// Water, a pressure pulse (sigma 3 cells) at (sx, sy) of an nx x ny grid, a
// T22 receiver on the cell (rx, sy).  Runs 8.5 us (127 cells of travel) and
// returns the receiver's trace.
std::vector<double> Trace(const std::string& nom, int nx, int ny, int sx, int sy, int rx, const std::string& codeXp,
                          const std::string& codeAutres) {
  const std::string rep = NouveauRepertoire(nom);
  EcrireCarte(rep + "Geometry.map2D", nx, ny);
  std::vector<float> p(static_cast<size_t>(nx) * ny);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      p[static_cast<size_t>(i) * ny + j] =
          static_cast<float>(std::exp(-((i - sx) * (i - sx) + (j - sy) * (j - sy)) / 18.0));
  EcrireEtatInitial(rep + "Txx0.snp2D", nx, ny, p);
  EcrireEtatInitial(rep + "T220.snp2D", nx, ny, p);
  EcrireTexte(rep + "Parameters.ini2D",
              Cle("Vmax    ", "1.5") + Cle("Grid Step", "0.1") + Cle("Simulation Length", "8.5") +
                  Cle("Xm Boundary", codeAutres) + Cle("Xp Boundary", codeXp) + Cle("Ym Boundary", codeAutres) +
                  Cle("Yp Boundary", codeAutres) + Cle("PML Thickness", "20") + Cle("PML Efficiency", "80") +
                  Cle("Nb of T22 Receivers Array", "1") + "probe\nX\n" + std::to_string(rx) + " " +
                  std::to_string(sy) + "\n1 1 1\n");
  const Resultat r = Lancer({rep});
  EXPECT_EQ(r.statut, 0) << r.sortie;
  if (r.statut != 0) return {};
  const Rcv2D t = LireRcv2D(rep + "probe_T22.rcv2D");
  return std::vector<double>(t.data.begin(), t.data.begin() + t.nbEchantillons);
}

// The pulse starts 50 cells before the Xp edge, the receiver sits 20 cells
// before it: the echo of the edge passes the receiver after 70 cells of
// travel, that of the layer's closed end after 110.  A grid 60 cells larger
// on every side gives the echo-free reference.
TEST(PmlRuns, LesCodesDuFichierDeParametresGouvernentLEcho) {
  const std::vector<double> ref = Trace("pml_ref", 200, 160, 90, 80, 120, "0", "0");
  ASSERT_FALSE(ref.empty());
  double incident = 0;
  for (double v : ref) incident = std::max(incident, std::fabs(v));
  auto Echo = [&](const std::vector<double>& t, double* extreme) {
    double m = 0;
    *extreme = 0;
    for (size_t n = 0; n < t.size(); n++) {
      const double e = t[n] - ref[n];
      if (std::fabs(e) > m) {
        m = std::fabs(e);
        *extreme = e;
      }
    }
    return 20 * std::log10(m / incident);
  };
  double signe;
  const std::vector<double> absorbant = Trace("pml_absorbant", 80, 40, 30, 20, 60, "0", "0");
  ASSERT_EQ(absorbant.size(), ref.size());
  const double dbAbsorbant = Echo(absorbant, &signe);
  std::printf("whole run, four absorbing edges: echo %.1f dB\n", dbAbsorbant);
  EXPECT_LT(dbAbsorbant, -60.0);

  // A free Xp edge releases the pressure: the echo comes back inverted, at
  // the incident level less the spreading of the longer path (about -4 dB).
  const std::vector<double> libre = Trace("pml_libre", 80, 40, 30, 20, 60, "2", "0");
  ASSERT_EQ(libre.size(), ref.size());
  const double dbLibre = Echo(libre, &signe);
  std::printf("whole run, free Xp edge: echo %.1f dB\n", dbLibre);
  EXPECT_GT(dbLibre, -10.0);
  EXPECT_LT(signe, 0.0);
  // A symmetry plane mirrors it with the same sign.
  const std::vector<double> miroir = Trace("pml_miroir", 80, 40, 30, 20, 60, "1", "0");
  ASSERT_EQ(miroir.size(), ref.size());
  const double dbMiroir = Echo(miroir, &signe);
  std::printf("whole run, symmetry plane at Xp: echo %.1f dB\n", dbMiroir);
  EXPECT_GT(dbMiroir, -10.0);
  EXPECT_GT(signe, 0.0);
}

}  // namespace
