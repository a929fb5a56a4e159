// Run health.  A time step above the stability limit (Vmax below the fastest
// wave speed), a density of 0 or a non-finite input make the fields grow
// without bound or turn to NaN; the outputs would then be worthless while the
// run reports success, and a NaN never replaces a maximum, so the maximum
// maps would even look plausible.  The fields are scanned every 64 steps and
// after the last one, for values that are not finite or beyond 1e25: a
// blow-up caught before it overflows (no physical field comes near it).
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/attente.h"
#include "grid/grid.h"
#include "input/input.h"
#include "pml/pml.h"
#include "run/run.h"

constexpr int PeriodeVerification = 64;
constexpr double AmplitudeLimite = 1e25;

// A count rather than an early exit: the loops vectorise and share among the
// threads like the kernels, all five fields in one parallel region, and an
// integer sum does not depend on its order.  The comparison is made in
// double, exactly; NaN fails it.
// This thread's share of one field, inside the parallel region.
static long long HorsLimite(const float* __restrict champ, long long nb) {
  long long horsLimite = 0;
  if (champ == nullptr) return 0;
#pragma omp for schedule(static) nowait
  for (long long k = 0; k < nb; k++) horsLimite += !(std::fabs(static_cast<double>(champ[k])) <= AmplitudeLimite);
  return horsLimite;
}

// The team's count, summed by its threads and read once all have added theirs.
static std::atomic<long long> HorsLimiteEquipe{0};

void VerificationStabilite(int n) {
  if (n % PeriodeVerification != PeriodeVerification - 1 && n != parametres.IndiceTempsMax - 1) return;
  EnEquipe(static_cast<long long>(grille.X) * grille.Y >= 65536, [] {
    long long horsLimite = 0;
    for (float* const* champ : {&grille.Vx, &grille.Vy, &grille.Txx, &grille.Tyy, &grille.Txy}) horsLimite += HorsLimite(*champ, FormeDe(champ).Elements());
    HorsLimiteEquipe += horsLimite;
  });
  ParLePremier([n] {
    const long long horsLimite = HorsLimiteEquipe.exchange(0);
    if (horsLimite == 0) return;
    // The likely cause on standard error (standard output keeps its one line).
    bool utilise[256] = {};
    if (grille.Carte != nullptr)
      for (long long k = 0; k < static_cast<long long>(grille.X) * grille.Y; k++) utilise[grille.Carte[k]] = true;
    std::fflush(stdout);
    EcritureErreurStandard("Likely cause: %s\n", CauseProbable(utilise).texte.c_str());
    ArretSurErreur("Error: unstable simulation at step %i (fields not finite or beyond 1e25): Vmax must be at least "
                   "the fastest wave speed of the medium, and every input must be finite\n",
                   n);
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
  const double r = milieu.TableLegerete[m] * lambda / (parametres.H * parametres.H);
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
  for (int m = 0; m < 256; m++) {
    if (!utilise[m]) continue;
    const double L = milieu.TableLegerete[m];
    const double lambda = ValeurPropreGrille(milieu.TableC11[m], milieu.TableC22[m], milieu.TableC12[m], milieu.TableC33[m]);
    const double q = parametres.DeltaT * parametres.DeltaT * lambda * L;
    if (!std::isfinite(q) || L <= 0) continue;
    if (q > parametres.H * parametres.H * (1 + 1e-9))
      return {1, Texte("the fastest wave speed of material %d is beyond Vmax %g: Vmax must be at least %.6g", m,
                       parametres.Vmax, parametres.CoeffDeltaT * std::sqrt(lambda * L / 2))};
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
