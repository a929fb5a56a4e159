// wave2d-check DIR/: reads the run directory the way a run does (the same
// reader, up to the allocation of the grids), writes nothing, and prints what
// the run will do and every warning with its line and a fix.
//
// Exit status: 0 clean, 2 with warnings, 1 when the run would stop on an error.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "grid/grid.h"
#include "input/input.h"
#include "run/run.h"

namespace {

// A "skip" in the directory stops the run at once; its lock tells a run that
// is going on from one that ended without finishing.
void CheckSkip(std::vector<check::Finding>& findings) {
  const std::string path = std::string(parametres.Repertoire) + "skip";
  struct stat state;
  if (::stat(path.c_str(), &state) == 0 && S_ISDIR(state.st_mode)) {
    findings.push_back({0, path + " is a folder, not the marker of a run: the run stops at once with \"skip file "
                           "found...\" all the same", "remove or rename the folder " + path});
    return;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const bool live = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  if (live)
    findings.push_back({0, "a run is going on in this directory (" + path + " is locked): a second run would stop "
                           "at once with \"skip file found...\"", "wait for that run to end"});
  else
    findings.push_back({0, path + " is left by a run that is no longer running: this run would stop at once with "
                           "\"skip file found...\"", "remove " + path + " to run the directory again"});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--quantities") == 0) {
    check::PrintQuantities(stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--settings") == 0) {
    check::PrintSettings(stdout);
    return 0;
  }
  // --json DIR/: the same findings as one JSON object.
  if (argc == 3 && std::strcmp(argv[1], "--json") == 0) {
    check::SetJsonOutput(true);
    argv++;
    argc--;
  }
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::printf("usage: wave2d-check DIR/\n"
                "       wave2d-check --json DIR/\n"
                "       wave2d-check --quantities\n"
                "       wave2d-check --settings\n"
                "Reads the run directory DIR/ as wave2d would, writes nothing, and prints what the run\n"
                "will do and a warning, with its line and a fix, for every likely mistake.\n"
                "Exit status: 0 clean, 2 with warnings, 1 when the run would stop on an error.\n"
                "--json prints the same as one JSON object: directory, parameter_file, status, summary\n"
                "(its lines), reader (the lines the reader printed), error (null, or the message, its\n"
                "line, text and fix) and warnings (line, text and fix of each).\n"
                "--quantities prints the field components and the snapshot and maximum-map quantities\n"
                "(names, keys, shapes, file names) as JSON.\n"
                "--settings prints the settings of the parameter file (keys, defaults, ranges, units)\n"
                "and the count keys of the array lists as JSON.\n");
    return argc == 2 ? 0 : 1;
  }
  if (std::strlen(argv[1]) >= sizeof parametres.Repertoire) {
    if (check::JsonOutput())
      std::printf("{\"directory\": %s, \"parameter_file\": \"\", \"status\": 1, \"summary\": [], \"reader\": [], "
                  "\"error\": {\"message\": %s, \"line\": 0, \"text\": null, \"fix\": null}, \"warnings\": []}\n",
                  check::JsonString(argv[1]).c_str(),
                  check::JsonString("Error: path too long: " + std::string(argv[1]).substr(0, 60)).c_str());
    else
      std::printf("Error: path too long: %.60s\n", argv[1]);
    return 1;
  }
  std::strcpy(parametres.Repertoire, argv[1]);
  // The check explains the run's stops itself, with their lines.
  crochets.ExplicationsSurErreurStandard = false;
  check::ParameterFile file;
  check::Observation observation;
  check::StartObserving(&observation);
  check::HoldReaderOutput();
  LectureEntrees();
  // The run refuses a time step beyond the stability limit of a material of
  // its map once the map is loaded: the same stop, with its reason.
  const check::MaterialUse use = check::CountMaterials();
  bool present[256];
  for (int m = 0; m < 256; m++) present[m] = use.cells[m] != 0;
  VerificationLimiteStabilite(present);
  const std::string said = check::ReleaseReaderOutput();
  file.Load(parametres.NomParametres);
  check::StopObserving(file);

  if (check::JsonOutput()) check::HoldReaderOutput();
  check::PrintSummary(file, use);
  const std::string summary = check::JsonOutput() ? check::ReleaseReaderOutput() : std::string();
  // Lines the reader printed besides the selected snapshot steps (a signal
  // file longer than the run, for example).
  if (!check::JsonOutput())
    for (const std::string& line : check::ReaderMessages(said)) std::printf("Reader says     %s\n", line.c_str());

  std::vector<check::Finding> findings = check::Analyse(file, observation, use);
  CheckSkip(findings);
  std::stable_sort(findings.begin(), findings.end(),
                   [](const check::Finding& a, const check::Finding& b) { return a.line < b.line; });
  if (check::JsonOutput()) {
    check::PrintJson(file.Path(), findings.empty() ? 0 : 2, check::Lines(summary), check::ReaderMessages(said),
                     findings);
    if (deroulement.FichierCarte != nullptr) std::fclose(deroulement.FichierCarte);
    deroulement.FichierCarte = nullptr;
    LiberationMemoire();
    return findings.empty() ? 0 : 2;
  }
  std::printf("\n");
  check::PrintFindings(stdout, file.Path(), findings);
  if (findings.empty()) std::printf("No warnings.\n");
  else std::printf("%zu warning%s.\n", findings.size(), findings.size() == 1 ? "" : "s");

  if (deroulement.FichierCarte != nullptr) std::fclose(deroulement.FichierCarte);
  deroulement.FichierCarte = nullptr;
  LiberationMemoire();
  return findings.empty() ? 0 : 2;
}
