// wave2d-check DIR/: reads the run directory the way a run does (the same
// reader, up to the allocation of the grids), writes nothing, and prints what
// the run will do and every warning with its line and a fix.
//
// Exit status: 0 clean, 2 with warnings, 1 when the run would stop on an error.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "check.h"
#include "grid/grid.h"
#include "input/input.h"
#include "run/run.h"

namespace {

// Counts the cells of each material, reading the map body where the reader
// left it (right after the header), in blocks: the grid is never allocated.
check::MaterialUse CountMaterials() {
  check::MaterialUse use;
  long long left = static_cast<long long>(X) * Y;
  unsigned char block[1 << 16];
  while (left > 0 && FichierCarte != nullptr) {
    const std::size_t want = static_cast<std::size_t>(std::min<long long>(left, sizeof block));
    const std::size_t got = std::fread(block, 1, want, FichierCarte);
    for (std::size_t k = 0; k < got; k++) use.cells[block[k]]++;
    left -= static_cast<long long>(got);
    if (got < want) break;
  }
  use.cells[0] += left;  // cells missing from a short map keep material 0
  return use;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::printf("usage: wave2d-check DIR/\n"
                "Reads the run directory DIR/ as wave2d would, writes nothing, and prints what the run\n"
                "will do and a warning, with its line and a fix, for every likely mistake.\n"
                "Exit status: 0 clean, 2 with warnings, 1 when the run would stop on an error.\n");
    return argc == 2 ? 0 : 1;
  }
  if (std::strlen(argv[1]) >= sizeof Repertoire) {
    std::printf("Error: path too long: %.60s\n", argv[1]);
    return 1;
  }
  std::strcpy(Repertoire, argv[1]);
  const std::size_t length = std::strlen(Repertoire);
  if (length > 0 && Repertoire[length - 1] != '/' && std::filesystem::is_directory(Repertoire))
    std::printf("Note: %s is a folder but does not end with \"/\": every file name is appended to it as it "
                "stands (write %s/)\n", Repertoire, Repertoire);

  check::ParameterFile file;
  check::Observation observation;
  check::StartObserving(&observation);
  check::HoldReaderOutput();
  LectureEntrees();
  const std::string said = check::ReleaseReaderOutput();
  file.Load(NomParametres);
  check::StopObserving(file);

  const check::MaterialUse use = CountMaterials();
  check::PrintSummary(file, use);
  // Lines the reader printed besides the selected snapshot steps (a signal
  // file longer than the run, for example).
  for (const std::string& line : check::ReaderMessages(said)) std::printf("Reader says     %s\n", line.c_str());

  std::vector<check::Finding> findings;
  check::CheckLines(file, observation, findings);
  check::CheckCase(file, observation, use, findings);
  std::stable_sort(findings.begin(), findings.end(),
                   [](const check::Finding& a, const check::Finding& b) { return a.line < b.line; });
  std::printf("\n");
  for (const check::Finding& f : findings) {
    std::printf("%s:%d: warning: %s\n", file.Path().c_str(), f.line, f.text.c_str());
    std::printf("    fix: %s\n", f.fix.c_str());
  }
  if (findings.empty()) std::printf("No warnings.\n");
  else std::printf("%zu warning%s.\n", findings.size(), findings.size() == 1 ? "" : "s");

  if (FichierCarte != nullptr) std::fclose(FichierCarte);
  FichierCarte = nullptr;
  LiberationMemoire();
  return findings.empty() ? 0 : 2;
}
