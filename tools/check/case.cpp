// The case as a whole, from the settings the reader filled: a summary of the
// run, and the mistakes that only show at run time (or never show at all).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "check.h"
#include "components.h"
#include "orders.h"
#include "grid/grid.h"
#include "step/step.h"
#include "input/input.h"
#include "pml/pml.h"
#include "recording/recording.h"
#include "run/run.h"
#include "sources/sources.h"

namespace check {

namespace fs = std::filesystem;

// Cell updates per second of one thread (cells, layers included, times steps):
// about 250 million measured on the inclusion example with the threaded,
// vectorised kernels, at Spatial Order 2 (orders.h scales a wider stencil's
// update).  Faster kernels only need this one number changed.
constexpr double CellStepsPerSecond = 250e6;

// Resolution: cells per wavelength = the slowest wave of the materials the map
// uses (shear in a solid, P in a fluid; voids left out, see below) / (top frequency of the band x H),
// the top of the band being the centre frequency x (1 + RelativeBandwidth)
// as the case generator counts it.  Below the floor the waves are visibly
// distorted; the fixes aim at the working rule.  Both are the run's "Spatial
// Order"'s (orders.h): 10 and 15 cells at order 2.
// A material whose impedance (density x P speed) is below VoidImpedanceRatio
// of the stiffest used one (air against a solid or water: 1e-5) reflects
// almost everything: it acts as a void, and the waves inside it do not count.
constexpr double RelativeBandwidth = 0.5;
constexpr double VoidImpedanceRatio = 0.01;

int DescriptorLine(const KeyMatch* m, int count, int k) {
  if (m == nullptr || count < 1) return 0;
  const int per = (m->last - m->first) / count;
  return m->first + 1 + k * (per > 0 ? per : 1);
}

int LineOf(const Observation& observation, const void* target) {
  const KeyMatch* m = observation.Winner(target);
  return m != nullptr ? m->first : 0;
}

std::string Format(const char* format, double a, double b, double c) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

std::string AtLeast(double v) {
  if (!(v > 0) || !std::isfinite(v)) return Format("%g", v);
  const double unit = std::pow(10.0, std::floor(std::log10(v)) - 3);
  for (double up = std::ceil(v / unit) * unit;; up += unit) {
    const std::string text = Format("%.4g", up);
    if (std::strtod(text.c_str(), nullptr) >= v) return text;
  }
}

namespace {

double Density(int m) { return 1.0 / milieu.TableLegerete[m]; }
double SpeedP(int m) { return std::sqrt(milieu.TableC11[m] / Density(m)); }
double SpeedS(int m) { return std::sqrt(milieu.TableC33[m] / Density(m)); }

// The last materials-list line that sets material index (0 when none does).
int MaterialLine(const ParameterFile& file, const Observation& observation, int index) {
  int found = 0;
  for (const KeyMatch& m : observation.matches) {
    if (m.key != "Starts Materials List") continue;
    for (int n = m.first + 1; n <= m.last; n++) {
      const std::string line = file.Line(n);
      int read;
      double values[11];
      if (LectureValeursMateriau(line.c_str(), &read, values) == (parametres.TypeAbsorption == 0 ? 6 : 12) &&
          (read & 0xFF) == index)
        found = n;
    }
  }
  return found;
}

// The map byte of cell (i, j), or -1 outside the map.
int MaterialAt(long long i, long long j) {
  if (i < 0 || j < 0 || i >= grille.X || j >= grille.Y) return -1;
  if (deroulement.FichierCarte == nullptr) return grille.Carte != nullptr ? grille.Carte[i * grille.Y + j] : -1;
  if (std::fseek(deroulement.FichierCarte, 8 + static_cast<long>(i * grille.Y + j), SEEK_SET) != 0) return -1;
  return std::fgetc(deroulement.FichierCarte);
}

// True when every cell of the array that lies in the map is a fluid.
bool DrivesFluidOnly(const BarretteEmission& e) {
  bool any = false;
  for (int k = 0; k < e.NbElements; k++)
    for (int j = 0; j < e.ElementWidth; j++) {
      const long long along = static_cast<long long>(k) * e.Pitch + j;
      const bool alongY = e.Orientation == '1' || e.Orientation == 'X';
      const int m =
          alongY ? MaterialAt(e.Position1, e.Position2 + along) : MaterialAt(e.Position1 + along, e.Position2);
      if (m < 0) continue;
      if (milieu.TableC33[m] != 0.0) return false;
      any = true;
    }
  return any;
}

bool SameGeometry(const BarretteEmission& a, const BarretteEmission& b) {
  return a.Orientation == b.Orientation && a.Position1 == b.Position1 && a.Position2 == b.Position2 &&
         a.NbElements == b.NbElements && a.Pitch == b.Pitch && a.ElementWidth == b.ElementWidth;
}

// The quantities switched on, snapshots or maximum maps, or "" when none is.
std::string Quantities(bool maximum) {
  std::string names;
  for (int k = 0; k < NbGrandeurs; k++) {
    const Grandeur& g = Grandeurs[k];
    if (g.interrupteur != 0 && g.maximum == maximum) names += std::string(names.empty() ? "" : " ") + g.nom;
  }
  return names;
}

bool AnySnapshot() { return !Quantities(false).empty() || !Quantities(true).empty(); }

int SnapshotTimes() {
  if (parametres.IndiceTempsMax <= 0) return 0;
  if (parametres.NumberSelectedSnapshots == 0) return parametres.IndiceTempsMax / parametres.IndiceTempsImage;
  int n = 0;
  for (int k = 0; k < parametres.NumberSelectedSnapshots; k++) n += parametres.SnapshotsTimeSelection[k] < parametres.IndiceTempsMax;
  return n;
}

// The grid and layer arrays as the simulator counts them before allocating,
// plus what it allocates once the lists are read: emitter signals, source
// samples and receiver traces.
double MemoryBytes() {
  double doubles = 0;
  for (const Composante& c : Composantes) {
    doubles += static_cast<double>(*c.nbEmission) * std::max(parametres.IndiceTempsMax, 0);
    for (int k = 0; k < *c.nbSourceFiles; k++)
      doubles += static_cast<double>((*c.sourceFiles)[k].NbElements) * (*c.sourceFiles)[k].NbSamples;
    for (int k = 0; k < *c.nbReception; k++)
      doubles += static_cast<double>((*c.reception)[k].NbElements) * NombreEchantillonsRecepteurs();
  }
  return static_cast<double>(OctetsGrilles()) + 8 * doubles;
}

bool AnyLayer() {
  return parametres.ConditionBordXm == 0 || parametres.ConditionBordXp == 0 || parametres.ConditionBordYm == 0 || parametres.ConditionBordYp == 0;
}

double CellsWithLayers() {
  const double w = parametres.W;
  return (grille.X + w * ((parametres.ConditionBordXm == 0) + (parametres.ConditionBordXp == 0))) *
         (grille.Y + w * ((parametres.ConditionBordYm == 0) + (parametres.ConditionBordYp == 0)));
}

}  // namespace

void PrintSummary(const ParameterFile& file, const MaterialUse& use) {
  std::printf("Parameter file  %s\n", file.Path().c_str());
  std::printf("Map             %s\n", parametres.NomCarte);
  std::printf("Grid            %d x %d cells, H = %g mm: %g x %g mm\n", grille.X, grille.Y, parametres.H, grille.X * parametres.H, grille.Y * parametres.H);
  const std::string order =
      parametres.OrdreSpatial == 2 ? std::string() : ", Spatial Order " + std::to_string(parametres.OrdreSpatial);
  std::printf("Time step       DeltaT = %.6g us (CFL coefficient %g, Vmax %g mm/us%s)\n", parametres.DeltaT,
              parametres.CoeffDeltaT, parametres.Vmax, order.c_str());
  std::printf("Steps           %d, for %g us\n", parametres.IndiceTempsMax, parametres.Duree);
  std::string edges;
  const char* names[] = {"Xm", "Xp", "Ym", "Yp"};
  const int codes[] = {parametres.ConditionBordXm, parametres.ConditionBordXp, parametres.ConditionBordYm, parametres.ConditionBordYp};
  for (int k = 0; k < 4; k++)
    edges += std::string(" ") + names[k] + (codes[k] == 0 ? ":PML" : ":" + std::to_string(codes[k]));
  std::printf("Layers          W = %d cells; edges%s\n", parametres.W, edges.c_str());
  if (AnyLayer()) {
    if (parametres.TypePML == 1) {
      const double f0 = FrequenceCentraleEmission();
      const std::string origin =
          parametres.AlphaCPML >= 0 ? std::string("CPML Alpha")
                         : Format(f0 > 0 ? "pi x %g MHz, the lowest emitter frequency"
                                         : "pi x %g MHz, ten cells per wavelength at Vmax in PML",
                                  FrequenceReferenceCPML(f0));
      std::printf("                convolutional PML (PML Type 1): reflection %g dB, alpha %.4g /us (%s), kappa %g\n",
                  parametres.ReflexionCPML, AlphaMaxCPML(f0), origin.c_str(), parametres.KappaCPML);
      const auto guide = [](int c) { return c == 2 || c == 3; };
      const bool libre = ((guide(parametres.ConditionBordXm) || guide(parametres.ConditionBordXp)) &&
                          (parametres.ConditionBordYm == 0 || parametres.ConditionBordYp == 0)) ||
                         ((guide(parametres.ConditionBordYm) || guide(parametres.ConditionBordYp)) &&
                          (parametres.ConditionBordXm == 0 || parametres.ConditionBordXp == 0));
      if (parametres.RatioMPML > 0)
        std::printf("                multi-axial: damping along the layer at MPML Ratio %g of the damping across, "
                    "in the solids beyond the anisotropy condition\n", parametres.RatioMPML);
      if (libre)
        std::printf("                multi-axial: damping along the layer at %g of the damping across, in the edge "
                    "layers that a free or rigid edge meets\n", RatioAutoMPML);
    } else {
      std::printf("                split-field PML (PML Type 0): efficiency %g dB, Vmax in PML %g mm/us\n", parametres.CoeffPML,
                  parametres.VmaxPML);
    }
  }
  std::printf("Materials       index    cells  density  P (mm/us)  S (mm/us)\n");
  for (int m = 0; m < 256; m++)
    if (use.cells[m] > 0)
      std::printf("                %5d %8lld %8.4g %10.4g %10.4g\n", m, use.cells[m], Density(m), SpeedP(m), SpeedS(m));
  for (const Composante& c : Composantes) {
    for (int k = 0; k < *c.nbEmission; k++) {
      const BarretteEmission& e = (*c.emission)[k];
      std::string signal = e.SignalType > 0 ? Format("code %g, %g MHz, centre at %g us", e.SignalType,
                                                     e.SignalFrequency, e.SignalDelay)
                                            : std::string("file ") + e.SignalFile;
      std::printf("Emitter %-7s %d elements at (%d, %d), %s\n", c.nom, e.NbElements, e.Position1, e.Position2,
                  signal.c_str());
    }
    for (int k = 0; k < *c.nbSourceFiles; k++) {
      const BarretteSourceFile& s = (*c.sourceFiles)[k];
      std::printf("Source file %-3s %s: %d elements, %d samples\n", c.nom, s.FileName, s.NbElements, s.NbSamples);
    }
    for (int k = 0; k < *c.nbReception; k++) {
      const BarretteReception& r = (*c.reception)[k];
      std::printf("Receiver %-6s %s%s%s: %d elements, %d samples\n", c.nom, parametres.Repertoire, r.Name, c.suffixe,
                  r.NbElements, NombreEchantillonsRecepteurs());
    }
  }
  if (AnySnapshot()) {
    const std::string when = parametres.NumberSelectedSnapshots != 0 ? "at the selected times"
                                                          : Format("every %g steps", parametres.IndiceTempsImage);
    std::printf("Snapshots       %d times, %s, into %s%s\n", SnapshotTimes(), when.c_str(), parametres.Repertoire,
                parametres.FoundImageFolder == 1 ? parametres.ImageFolder : "");
    const std::string fields = Quantities(false), maxima = Quantities(true);
    std::printf("                fields: %s; maximum maps: %s\n", fields.empty() ? "none" : fields.c_str(),
                maxima.empty() ? "none" : maxima.c_str());
  } else {
    std::printf("Snapshots       none\n");
  }
  std::printf("Memory          about %.0f MB\n", MemoryBytes() / 1e6 + 0.5);
  // A wider stencil costs more per cell update (orders.h).
  const double updateCost = AdviceForOrder(parametres.OrdreSpatial).updateCost;
  const double cellSteps = CellsWithLayers() * std::max(parametres.IndiceTempsMax, 0);
  const double seconds = cellSteps * updateCost / CellStepsPerSecond;
  const std::string costly =
      parametres.OrdreSpatial == 2
          ? std::string()
          : Format(", an order-%g update costing about %g of order 2's", parametres.OrdreSpatial, updateCost);
  std::printf("Run time        about %.2g s (%.3g Mcell-steps at %.0f Mcell-steps/s on one thread%s)\n", seconds,
              cellSteps / 1e6, CellStepsPerSecond / 1e6, costly.c_str());
}

void CheckCase(const ParameterFile& file, const Observation& observation, const MaterialUse& use,
               std::vector<Finding>& findings) {
  // Stability: the time step is derived from Vmax, not from the materials.
  double slowest = INFINITY;
  int slowestMaterial = -1;
  double largestImpedance = 0;
  for (int m = 0; m < 256; m++)
    if (use.cells[m] != 0) largestImpedance = std::max(largestImpedance, Density(m) * SpeedP(m));
  for (int m = 0; m < 256; m++) {
    if (use.cells[m] == 0) continue;
    if (Density(m) * SpeedP(m) < VoidImpedanceRatio * largestImpedance) continue;
    const double v = SpeedS(m) > 0 ? SpeedS(m) : SpeedP(m);
    if (v > 0 && v < slowest) slowest = v, slowestMaterial = m;
  }
  // The run's own test of the time step (the same expression and rounding,
  // so that the check and the run agree at the limit).  The start-up refuses
  // such a run once the map is loaded; here it is said with its line.
  int limite = -1;
  double requise = 0;
  for (int m = 0; m < 256; m++) {
    double v = 0;
    if (use.cells[m] != 0 && PasDeTempsAuDelaDeLaLimite(m, SommeCoefficientsStencil(), &v) && v > requise)
      limite = m, requise = v;
  }
  if (limite >= 0) {
    int line = LineOf(observation, &parametres.Vmax);
    if (line == 0) line = MaterialLine(file, observation, limite);
    findings.push_back(
        {line,
         Format("Vmax %g is below the fastest wave speed of the medium, %.6g mm/us (material ", parametres.Vmax,
                requise / parametres.CoeffDeltaT) +
             std::to_string(limite) + Format("): with the CFL coefficient %g the time step is beyond the stability "
                                             "limit and the run blows up", parametres.CoeffDeltaT),
         "set \"" + KeyLine("Vmax    ", AtLeast(requise)) + "\" or more"});
  }

  // A perfectly matched layer grows unstable in an anisotropic solid whose
  // slowness curve turns back across the layer (E. Becache, S. Fauqueux and
  // P. Joly, J. Comput. Phys. 188 (2003) 399-433).  For the orthotropic
  // media of the map the condition is (C12 + C33)^2 <= (C11 - C33)(C22 - C33),
  // an equality in an isotropic solid; both layer types share it.  A small
  // excess (up to ToleranceAnisotropie of the left side) stays bounded over
  // 100,000 steps; the multi-axial layer holds beyond it.
  if (AnyLayer() && !(parametres.TypePML == 1 && parametres.RatioMPML >= RatioConseille())) {
    for (int m = 0; m < 256; m++) {
      if (use.cells[m] == 0 || !AnisotropieHorsLimite(m)) continue;
      const double c11 = milieu.TableC11[m], c22 = milieu.TableC22[m], c12 = milieu.TableC12[m], c33 = milieu.TableC33[m];
      const double gauche = (c12 + c33) * (c12 + c33), droite = (c11 - c33) * (c22 - c33);
      findings.push_back(
          {MaterialLine(file, observation, m),
           "material " + std::to_string(m) +
               Format(" is anisotropic beyond the stability condition of perfectly matched layers: (C12 + C33)^2 = "
                      "%.4g exceeds (C11 - C33)(C22 - C33) = %.4g, and a layer it reaches ",
                      gauche, droite) +
               "(" + std::string(NomTypeCouche(parametres.TypePML)) + ")" + " grows without bound",
           "use the multi-axial layer: \"" + KeyLine("PML Type", "1") + "\" and \"" +
               KeyLine("MPML Ratio", Format("%g", RatioConseille())) +
               "\", or give the edges this material reaches a code of 1 to 4"});
    }
  }

  // Viscous attenuation is added explicitly: beyond its limit the step
  // amplifies the shortest waves (RapportLimiteVisqueuse, run/run.h).
  for (int m = 0; m < 256; m++) {
    if (use.cells[m] == 0) continue;
    const double r = RapportLimiteVisqueuse(m);
    if (!(r > 1 + 1e-9)) continue;
    findings.push_back(
        {MaterialLine(file, observation, m),
         "the viscous attenuation of material " + std::to_string(m) +
             Format(" is beyond the limit of the explicit time step: L (DeltaT^2 lambda(C) + 2 DeltaT lambda(X)) is "
                    "%.4g times H^2 (at most 1), and the run blows up within a few hundred steps",
                    r),
         "lower the viscosities X11, X22, X12, X33 of this material, or the time step (\"CFL Coefficient\")"});
  }

  // A free or rigid edge beside a split-field layer: the waves guided along
  // that edge (backward Lamb waves between it and the opposite side) grow in
  // the layer.  Measured on aluminium strips between two free edges, W = 10:
  // the energy grows from the first few thousand steps and the fields pass
  // 1e25 after about 190 steps per cell of the map's extent (11,391 steps at
  // 60 cells, 21,823 at 120).
  {
    const auto guide = [](int c) { return c == 2 || c == 3; };
    const bool couchesX = parametres.ConditionBordXm == 0 || parametres.ConditionBordXp == 0;
    const bool couchesY = parametres.ConditionBordYm == 0 || parametres.ConditionBordYp == 0;
    const bool libre = ((guide(parametres.ConditionBordXm) || guide(parametres.ConditionBordXp)) && couchesY) ||
                       ((guide(parametres.ConditionBordYm) || guide(parametres.ConditionBordYp)) && couchesX);
    bool solide = false;
    for (int m = 0; m < 256; m++) solide = solide || (use.cells[m] != 0 && milieu.TableC33[m] > 0);
    const long long etendue = std::max(grille.X, grille.Y);
    // The line of the first free or rigid edge's code.
    int ligne = 0;
    for (const int* code : {&parametres.ConditionBordXm, &parametres.ConditionBordXp, &parametres.ConditionBordYm, &parametres.ConditionBordYp})
      if (ligne == 0 && guide(*code)) ligne = LineOf(observation, code);
    if (parametres.TypePML == 0 && libre && solide && parametres.IndiceTempsMax > 30 * etendue)
      findings.push_back(
          {ligne,
           Format("a free or rigid edge (code 2 or 3) meets a split-field layer in a solid, and the run is %g steps "
                  "long: ", parametres.IndiceTempsMax) +
               "the waves guided along that edge grow in the layer from the first few thousand steps " +
               Format("(measured: the fields blow up after about 190 steps per cell of the map's extent, %g here)",
                      190.0 * etendue),
           "use the convolutional layer, which holds there: \"" + KeyLine("PML Type", "1") + "\""});
  }

  // Resolution of the shortest wavelength at the top of each generated signal's band,
  // against the floor and the working rule of the run's spatial order.
  const OrderAdvice advice = AdviceForOrder(parametres.OrdreSpatial);
  const std::string atOrder =
      parametres.OrdreSpatial == 2 ? std::string() : " at Spatial Order " + std::to_string(parametres.OrdreSpatial);
  for (const Composante& c : Composantes) {
    const KeyMatch* list = observation.Winner(c.nbEmission);
    for (int k = 0; k < *c.nbEmission; k++) {
      const BarretteEmission& e = (*c.emission)[k];
      if (e.SignalType <= 0 || !(e.SignalFrequency > 0) || slowestMaterial < 0) continue;
      const double top = e.SignalFrequency * (1 + RelativeBandwidth);
      const double wavelength = slowest / top;
      if (wavelength / parametres.H >= advice.minCellsPerWavelength) continue;
      findings.push_back(
          {DescriptorLine(list, *c.nbEmission, k),
           Format("at %g MHz, the top of the band of this %g MHz signal, the shortest wavelength, %.3g mm", top,
                  e.SignalFrequency, wavelength) +
               Format(" (%.4g mm/us in material ", slowest) + std::to_string(slowestMaterial) +
               Format("), spans only %.3g cells: waves below %g cells per wavelength are distorted",
                      wavelength / parametres.H, advice.minCellsPerWavelength) + atOrder,
           Format("use \"Grid Step\" %.3g or less (%g cells per wavelength", wavelength / advice.cellsPerWavelength,
                  advice.cellsPerWavelength) + atOrder +
               Format("), or a centre frequency of %.3g MHz or less",
                      slowest / (advice.cellsPerWavelength * parametres.H * (1 + RelativeBandwidth)))});
    }
  }

  // A higher order at a CFL coefficient well above its own: the leapfrog's
  // time error then dominates the stencil's, and the grid needs nearly the
  // cells of order 2 for the same accuracy (orders.h).
  if (parametres.OrdreSpatial != 2 && parametres.CoeffDeltaT > 1.1 * advice.cfl)
    findings.push_back(
        {LineOf(observation, &parametres.CoeffDeltaT) != 0 ? LineOf(observation, &parametres.CoeffDeltaT)
                                                           : LineOf(observation, &parametres.OrdreSpatial),
         Format("at CFL coefficient %g the time step's error dominates the order-%g stencil's: the %g cells per "
                "wavelength of this order reach the accuracy of order 2 at 15 only up to CFL ",
                parametres.CoeffDeltaT, parametres.OrdreSpatial, advice.cellsPerWavelength) +
             Format("%g (above it the grid needs nearly as many cells as order 2)", advice.cfl),
         "set \"" + KeyLine("CFL Coefficient", Format("%g", advice.cfl)) +
             "\": more steps, on a grid that can be far coarser"});

  // The images folder is only needed at the first snapshot: check it now.
  if (AnySnapshot() && parametres.FoundImageFolder == 1 && parametres.ImageFolder[0] != '\0') {
    const std::string folder = std::string(parametres.Repertoire) + parametres.ImageFolder;
    const int line = LineOf(observation, parametres.ImageFolder);
    std::error_code error;
    if (folder.back() != '/')
      findings.push_back({line, "the images folder does not end with \"/\": snapshots would be named " + folder +
                                    "T22_001.snp2D and so on, beside the folder",
                          "write \"" + KeyLine("Images Folder", std::string(parametres.ImageFolder) + "/") + "\""});
    else if (!fs::is_directory(folder, error))
      findings.push_back({line, "the images folder " + folder + " does not exist: the run would stop at its first "
                                "snapshot", "create it: mkdir -p " + folder});
  }

  // Time reversal replays recorded fields: without them it reverses a field at rest.
  if (parametres.Is_TR_mode_with_initial_condition != 0) {
    bool any = false;
    for (const char* name : NomsConditionsInitiales) any = any || fs::exists(std::string(parametres.Repertoire) + name);
    if (!any)
      findings.push_back({LineOf(observation, &parametres.Is_TR_mode_with_initial_condition),
                          "time-reversal mode is on, but none of the initial fields (Vx0.snp2D, Vy0.snp2D, "
                          "Txx0.snp2D, T220.snp2D, T120.snp2D) is in " + std::string(parametres.Repertoire) +
                              ": the run reverses a medium at rest",
                          "copy the recorded snapshots there under those names, or set \"" +
                              KeyLine("Time Reversal mode", "0") + "\""});
  }

  // A fluid carries pressure only: one normal stress alone is a shear source it
  // cannot hold, and the velocity at the emitter drifts.
  for (int normal = 0; normal < 2; normal++) {
    const Composante& c = Composantes[normal];
    const Composante& other = Composantes[1 - normal];
    const KeyMatch* list = observation.Winner(c.nbEmission);
    for (int k = 0; k < *c.nbEmission; k++) {
      const BarretteEmission& e = (*c.emission)[k];
      bool paired = false;
      for (int j = 0; j < *other.nbEmission; j++) paired = paired || SameGeometry(e, (*other.emission)[j]);
      if (paired || !DrivesFluidOnly(e)) continue;
      findings.push_back({DescriptorLine(list, *c.nbEmission, k),
                          std::string("this emitter drives ") + c.nom + " alone in a fluid: a fluid carries a "
                          "pressure, not one normal stress, and the velocity at the emitter drifts",
                          std::string("drive ") + other.nom + " with the same array as well (under \"Nb of " +
                              other.nom + " Emitters Array\"), so that the source is a pressure"});
    }
  }

  // Output paths: the run's own search, each finding placed on the line of
  // what writes the file: its receiver array, or its quantity's key.
  const auto line = [&](const FichierRecepteur& f) {
    if (f.grandeur >= 0) return LineOf(observation, &Grandeurs[f.grandeur].interrupteur);
    const Composante& c = Composantes[f.composante];
    return DescriptorLine(observation.Winner(c.nbReception), *c.nbReception, f.barrette);
  };
  const auto what = [](const FichierRecepteur& f) {
    if (f.grandeur < 0) return std::string("the receiver file ");
    return std::string(Grandeurs[f.grandeur].maximum ? "the maximum map " : "the snapshot ");
  };
  const auto fix = [](const FichierRecepteur& f) {
    return f.grandeur < 0 ? std::string("give the receiver array another name")
                          : std::string("remove the link, or set \"Images Folder\" to another folder");
  };
  for (const Collision& collision : RechercheCollisions()) {
    const std::string& name = collision.sortie.chemin;
    if (collision.entree != nullptr)
      findings.push_back({line(collision.sortie),
                          what(collision.sortie) + name + " would overwrite " + collision.entree + " of this run",
                          fix(collision.sortie)});
    else
      findings.push_back({line(collision.sortie),
                          what(collision.sortie) + name + " is also written by " +
                              (collision.autre.grandeur < 0 ? "the receiver array" : "the key") + " at line " +
                              std::to_string(line(collision.autre)) + ": one would overwrite the other",
                          collision.sortie.grandeur < 0 ? "give one of the two arrays another name" : fix(collision.sortie)});
  }
}

}  // namespace check
