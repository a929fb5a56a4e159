// wave2d-check --quantities: the simulator's tables of the five field
// components and of the recorded quantities, as JSON on standard output, for
// the tools that read a run's files without linking the simulator (the Python
// toolkit takes its lists of snapshot names, keys and shapes from here).
#include <cstdio>
#include <string>

#include "check.h"
#include "grid/grandeurs.h"
#include "input/barrettes.h"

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
                 "    {\"name\": %s, \"maximum\": %s, \"computed\": %s, \"extent\": %s, \"file\": %s, "
                 "\"keys\": [%s]}%s\n",
                 Quoted(g.nom).c_str(), g.maximum ? "true" : "false", g.tableau == nullptr ? "true" : "false",
                 Extent(g.forme).c_str(), Quoted(file.c_str()).c_str(), keys.c_str(), k + 1 < NbGrandeurs ? "," : "");
  }
  std::fprintf(out, "  ]\n}\n");
}

}  // namespace check
