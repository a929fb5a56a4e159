// wave2d-check --quantities and --settings: the simulator's tables of the
// five field components, of the recorded quantities and of the settings, as
// JSON on standard output, for the tools that read and write a run's files
// without linking the simulator (the Python toolkit takes its names, keys,
// defaults and shapes from here).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "check.h"
#include "common/stencils.h"
#include "grid/grandeurs.h"
#include "input/barrettes.h"
#include "input/input.h"
#include "orders.h"

namespace check {

namespace {


std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p != '\0'; p++) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out + "\"";
}

// A number that reads back to the same double; null for an infinite bound.
std::string Number(double v) {
  if (!std::isfinite(v)) return "null";
  char text[32];
  for (int digits = 1; digits <= 17; digits++) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

const char* ConversionName(Conversion c) {
  switch (c) {
    case Conversion::Entier: return "int";
    case Conversion::Reel: return "real";
    case Conversion::Frequence: return "frequency";
    default: return "word";
  }
}

const char* StageName(Etape e) {
  switch (e) {
    case Etape::Fichiers: return "files";
    case Etape::Temps: return "time";
    case Etape::Couches: return "edges";
    case Etape::Marqueurs: return "markers";
    case Etape::Sorties: return "outputs";
    default: return "sources";
  }
}

std::string Extent(const Forme& f) { return "[" + std::to_string(f.dx) + ", " + std::to_string(f.dy) + "]"; }

}  // namespace

void PrintQuantities(std::FILE* out) {
  std::fprintf(out, "{\n  \"components\": [\n");
  for (int k = 0; k < NbComposantes; k++) {
    const Composante& c = Composantes[k];
    std::fprintf(out, "    {\"name\": %s, \"extent\": %s, \"receiver_suffix\": %s}%s\n", Quoted(c.nom).c_str(),
                 Extent(c.forme).c_str(), Quoted(c.suffixe).c_str(), k + 1 < NbComposantes ? "," : "");
  }
  std::fprintf(out, "  ],\n  \"quantities\": [\n");
  for (int k = 0; k < NbGrandeurs; k++) {
    const Grandeur& g = Grandeurs[k];
    std::string keys;
    for (const char* const* key = g.cles; *key != nullptr; key++) keys += (keys.empty() ? "" : ", ") + Quoted(*key);
    const std::string file = g.maximum ? "Max" + std::string(g.nom) + ".snp2D" : std::string(g.nom) + "_NNN.snp2D";
    std::fprintf(out,
                 "    {\"name\": %s, \"label\": %s, \"unit\": %s, \"maximum\": %s, \"computed\": %s, "
                 "\"extent\": %s, \"file\": %s, \"keys\": [%s]}%s\n",
                 Quoted(g.nom).c_str(), Quoted(g.libelle).c_str(), Quoted(g.unite).c_str(), g.maximum ? "true" : "false",
                 !g.maximum && g.tableau == nullptr ? "true" : "false",
                 Extent(g.forme).c_str(), Quoted(file.c_str()).c_str(), keys.c_str(), k + 1 < NbGrandeurs ? "," : "");
  }
  std::fprintf(out, "  ]\n}\n");
}

void PrintSettings(std::FILE* out) {
  std::fprintf(out, "{\n  \"settings\": [\n");
  for (int k = 0; k < NbReglages; k++) {
    const Reglage& r = Reglages[k];
    std::string keys;
    for (const CleReglage* c = r.cles; c->texte != nullptr; c++)
      keys += (keys.empty() ? "" : ", ") + std::string("{\"key\": ") + Quoted(c->texte) +
              ", \"conversion\": \"" + ConversionName(c->conversion) + "\"}";
    const bool word = r.cles[0].conversion == Conversion::Mot;
    std::fprintf(out,
                 "    {\"name\": %s, \"stage\": \"%s\", \"keys\": [%s], \"default\": %s, \"min\": %s, "
                 "\"min_exclusive\": %s, \"max\": %s, \"unit\": %s, \"description\": %s}%s\n",
                 Quoted(r.nom).c_str(), StageName(r.etape), keys.c_str(), word ? "null" : Number(r.defaut).c_str(),
                 Number(r.minimum).c_str(), r.minimumExclu ? "true" : "false", Number(r.maximum).c_str(),
                 Quoted(r.unite).c_str(), Quoted(r.sens).c_str(), k + 1 < NbReglages ? "," : "");
  }
  std::fprintf(out, "  ],\n  \"lists\": [\n");
  const char* const kinds[] = {"emitters", "array_source_files", "receivers"};
  for (int k = 0; k < NbClesListes; k++) {
    const CleListe& c = ClesListes[k];
    std::fprintf(out, "    {\"key\": %s, \"kind\": \"%s\", \"component\": %s}%s\n", Quoted(c.texte).c_str(),
                 kinds[c.genre], Quoted(Composantes[c.composante].nom).c_str(), k + 1 < NbClesListes ? "," : "");
  }
  std::fprintf(out, "  ],\n  \"blocks\": {\"selected_snapshots\": %s, \"materials\": [%s, %s], "
                    "\"coefficients\": [%s, %s]},\n",
               Quoted(CleInstantanesSelectionnes).c_str(), Quoted(CleDebutMateriaux).c_str(),
               Quoted(CleFinMateriaux).c_str(), Quoted(CleDebutCoefficients).c_str(),
               Quoted(CleFinCoefficients).c_str());
  std::fprintf(out, "  \"value_column\": %d,\n  \"spatial_orders\": [\n", ColonneValeur);
  for (int k = 0; k < NbStencilsSpatiaux; k++) {
    const StencilSpatial& s = StencilsSpatiaux[k];
    const OrderAdvice a = AdviceForOrder(s.ordre);
    std::string coefficients;
    for (int j = 0; j < s.rayon; j++) coefficients += (j == 0 ? "" : ", ") + Number(s.a[j]);
    std::fprintf(out,
                 "    {\"order\": %d, \"coefficients\": [%s], \"coefficient_sum\": %s, \"cfl\": %s, "
                 "\"cells_per_wavelength\": %s, \"min_cells_per_wavelength\": %s, \"update_cost\": %s}%s\n",
                 s.ordre, coefficients.c_str(), Number(s.sommeModules).c_str(), Number(a.cfl).c_str(),
                 Number(a.cellsPerWavelength).c_str(), Number(a.minCellsPerWavelength).c_str(),
                 Number(a.updateCost).c_str(), k + 1 < NbStencilsSpatiaux ? "," : "");
  }
  std::fprintf(out, "  ]\n}\n");
}

}  // namespace check
