// Run health.  A time step above the stability limit (Vmax below the fastest
// wave speed), a density of 0 or a non-finite input make the fields grow
// without bound or turn to NaN; the outputs would then be worthless while the
// run reports success, and a NaN never replaces a maximum, so the maximum
// maps would even look plausible.  The fields are scanned every 64 steps and
// after the last one, for values that are not finite or beyond 1e25: a
// blow-up caught before it overflows (no physical field comes near it).
// A field that grows slowly from small values never gets there within a run,
// so the same scan also takes the largest magnitude: with no source acting
// the energy of the medium cannot grow, and a field more than 1000 times the
// largest seen while a source acted (focusing in two dimensions raises a
// field by tens, not a thousand) is an instability too.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/attente.h"
#include "grid/grid.h"
#include "input/input.h"
#include "pml/pml.h"
#include "run/run.h"
#include "sources/sources.h"

constexpr int PeriodeVerification = 64;
constexpr double AmplitudeLimite = 1e25;
constexpr double CroissanceLimite = 1000;

// One integer maximum serves both tests.  The bits of a float's magnitude
// order like the magnitudes, and those of NaN lie above infinity's; so the
// largest bits give the largest magnitude, and whether any value is beyond
// 1e25 (compared in double, exactly, as the largest float not beyond it) or
// not a number.  An integer maximum vectorises, shares among the threads
// like the kernels (all five fields in one parallel region) and does not
// depend on the order.
static std::uint32_t BitsMagnitude(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b & 0x7fffffffu;
}

static std::uint32_t BitsLimite() {
  float l = static_cast<float>(AmplitudeLimite);
  if (static_cast<double>(l) > AmplitudeLimite) l = std::nextafter(l, 0.0f);
  return BitsMagnitude(l);
}

// This thread's share of one field, inside the parallel region.
static std::uint32_t MaximumBits(const float* __restrict champ, long long nb, std::uint32_t m) {
  if (champ == nullptr) return m;
#pragma omp for schedule(static) nowait
  for (long long k = 0; k < nb; k++) {
    const std::uint32_t b = BitsMagnitude(champ[k]);
    m = b > m ? b : m;
  }
  return m;
}

// The team's largest bits, raised by its threads and read once all have.
static std::atomic<std::uint32_t> MaximumEquipe{0};

static void MaximumPartage(std::uint32_t bits) {
  std::uint32_t present = MaximumEquipe.load(std::memory_order_relaxed);
  while (bits > present && !MaximumEquipe.compare_exchange_weak(present, bits, std::memory_order_relaxed)) {
  }
}

// Standard error names the likely cause; standard output keeps its one line.
[[noreturn]] static void ArretInstable(const char* format, int n) {
  bool utilise[256] = {};
  if (grille.Carte != nullptr)
    for (long long k = 0; k < static_cast<long long>(grille.X) * grille.Y; k++) utilise[grille.Carte[k]] = true;
  std::fflush(stdout);
  EcritureErreurStandard("Likely cause: %s\n", CauseProbable(utilise).texte.c_str());
  ArretSurErreur(format, n);
}

void VerificationStabilite(int n) {
  if (n % PeriodeVerification != PeriodeVerification - 1 && n != parametres.IndiceTempsMax - 1) return;
  EnEquipe(static_cast<long long>(grille.X) * grille.Y >= 65536, [] {
    std::uint32_t maximum = 0;
    for (float* const* champ : {&grille.Vx, &grille.Vy, &grille.Txx, &grille.Tyy, &grille.Txy})
      maximum = MaximumBits(*champ, FormeDe(champ).Elements(), maximum);
    MaximumPartage(maximum);
  });
  ParLePremier([n] {
    const std::uint32_t bits = MaximumEquipe.exchange(0);
    const bool horsLimite = bits > BitsLimite();
    float magnitude;
    std::memcpy(&magnitude, &bits, sizeof magnitude);
    const double maximum = magnitude;
    const bool sourceAgi = SourceAAgi();
    if (horsLimite)
      ArretInstable("Error: unstable simulation at step %i (fields not finite or beyond 1e25): Vmax must be at least "
                    "the fastest wave speed of the medium, and every input must be finite\n",
                    n);
    const bool premiere = n == std::min(PeriodeVerification - 1, parametres.IndiceTempsMax - 1);
    double& reference = deroulement.ReferenceCroissance;
    if (premiere) reference = 0;
    if (premiere || sourceAgi)
      reference = std::max(reference, maximum);
    else if (reference > 0 && maximum > CroissanceLimite * reference)
      ArretInstable("Error: unstable simulation at step %i (fields grew more than 1000-fold with no source acting)\n", n);
  });
}

double ValeurPropreGrille(double p11, double p22, double p12, double p33) {
  const double a = p11 + p33, d = p22 + p33, b = p12 + p33;
  return (a + d) / 2 + std::sqrt(((a - d) / 2) * ((a - d) / 2) + b * b);
}

double RapportLimiteVisqueuse(int m) {
  if (parametres.TypeAbsorption != 1) return 0.0;
  const double x11 = milieu.TableX11[m], x22 = milieu.TableX22[m], x12 = milieu.TableX12[m], x33 = milieu.TableX33[m];
  if (x11 == 0.0 && x22 == 0.0 && x12 == 0.0 && x33 == 0.0) return 0.0;
  const double dt = parametres.DeltaT, e = dt * dt, v = 2 * dt;
  const double lambda = ValeurPropreGrille(e * milieu.TableC11[m] + v * x11, e * milieu.TableC22[m] + v * x22,
                                           e * milieu.TableC12[m] + v * x12, e * milieu.TableC33[m] + v * x33);
  // The viscous term differentiates twice in space like the elastic one: a
  // wider stencil scales both by the square of its coefficients' sum.
  const double s = SommeCoefficientsStencil();
  const double r = milieu.TableLegerete[m] * lambda * (s * s) / (parametres.H * parametres.H);
  return std::isfinite(r) ? r : 0.0;
}


namespace {

// The format's %d takes the material m, its %g the values a and b.
std::string Texte(const char* format, int m, double a, double b = 0) {
  char t[400];
  std::snprintf(t, sizeof t, format, m, a, b);
  return t;
}

// An edge with code 2 or 3 meeting a layer: the edges across it absorbing.
bool BordLibreContreCouche() {
  const auto guide = [](int c) { return c == 2 || c == 3; };
  const bool couchesX = parametres.ConditionBordXm == 0 || parametres.ConditionBordXp == 0;
  const bool couchesY = parametres.ConditionBordYm == 0 || parametres.ConditionBordYp == 0;
  return ((guide(parametres.ConditionBordXm) || guide(parametres.ConditionBordXp)) && couchesY) ||
         ((guide(parametres.ConditionBordYm) || guide(parametres.ConditionBordYp)) && couchesX);
}

}  // namespace

Cause CauseProbable(const bool* utilise) {
  // The start-up's own test of the time step, with the run's stencil.
  for (int m = 0; m < 256; m++) {
    double vmax = 0;
    if (utilise[m] && PasDeTempsAuDelaDeLaLimite(m, SommeCoefficientsStencil(), &vmax))
      return {1, Texte("the fastest wave speed of material %d is beyond Vmax %g: Vmax must be at least %.6g", m,
                       parametres.Vmax, vmax)};
  }
  for (int m = 0; m < 256; m++) {
    if (!utilise[m]) continue;
    const double r = RapportLimiteVisqueuse(m);
    if (r > 1 + 1e-9)
      return {2, Texte("the viscous attenuation of material %d is beyond the limit of the explicit time step "
                       "(L (DeltaT^2 lambda(C) + 2 DeltaT lambda(X)) is %.4g times H^2): lower its viscosities "
                       "(X11, X22, X12, X33) or the time step",
                       m, r)};
  }
  const bool couche = parametres.ConditionBordXm == 0 || parametres.ConditionBordXp == 0 || parametres.ConditionBordYm == 0 || parametres.ConditionBordYp == 0;
  if (couche && !(parametres.TypePML == 1 && parametres.RatioMPML >= RatioConseille()))
    for (int m = 0; m < 256; m++)
      if (utilise[m] && AnisotropieHorsLimite(m))
        return {3, Texte("material %d is anisotropic beyond the stability condition of perfectly matched layers, "
                         "(C12 + C33)^2 > (C11 - C33)(C22 - C33): set \"PML Type\" 1 and \"MPML Ratio\" %g",
                         m, RatioConseille())};
  if (parametres.TypePML == 0 && BordLibreContreCouche())
    return {4, "a free or rigid edge (code 2 or 3) beside a split-field layer: the waves guided along that edge "
               "grow in the layer over a long run; set \"PML Type\" 1"};
  return {0, "none of the settings points to one: check that every input (materials, signals, initial fields) "
             "is finite"};
}
