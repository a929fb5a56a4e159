// The inputs as files and the run as a whole: binary inputs that do not hold
// what their headers say (the run reads them anyway, and fills or ignores the
// difference without a word), settings that are legal but almost surely a
// mistake, output folders the run cannot write; and the reasons behind the
// run's own error messages that name neither the file nor the cause.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "check.h"
#include "components.h"
#include "grid/grid.h"
#include "input/input.h"
#include "run/run.h"

namespace check {

namespace {

namespace fs = std::filesystem;

// Size of a regular file (links followed), or -1.
long long FileSize(const std::string& path) {
  struct stat state;
  // A folder, a device or a pipe gives -1 just like a missing file, and stat finds this out
  // without opening it. Callers treat -1 as nothing to check.
  if (::stat(path.c_str(), &state) != 0 || !S_ISREG(state.st_mode)) return -1;
  return static_cast<long long>(state.st_size);
}

// The first n bytes of a regular file; false when it has fewer.
bool ReadHead(const std::string& path, void* into, std::size_t n) {
  std::FILE* f = OuvertureEntree(path.c_str());
  if (f == nullptr) return false;
  // On a short read the first bytes of the destination may already have been overwritten, so its
  // content counts only when true is returned.
  const bool whole = std::fread(into, 1, n, f) == n;
  std::fclose(f);
  return whole;
}

// Only exactly 1 takes the singular: "0 bytes", "1 byte", "2 bytes".
std::string Count(long long n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What a binary input holds against what its header announces.
struct Layout {
  // Callers fill this structure by position in braces, so a field added or moved here must be
  // moved in each of those lists too.
  std::string what;       // "the map", "the signal file"
  std::string path;
  long long headerBytes;  // before the values
  long long values;       // announced
  int valueBytes;
  std::string unit, units;  // "cell", "cells"
  // Used only in the wording of the warning; nothing is filled in by the check.
  std::string filler;       // what the run puts in place of a missing value
  std::string fix;          // for a short file
};

void CompareSize(int line, const Layout& l, std::vector<Finding>& findings) {
  const long long size = FileSize(l.path);
  // A file that is absent or not regular is passed over without a word, and so is a negative
  // announced count, for which no expected size makes sense.
  if (size < 0 || l.values < 0) return;
  // For a map of 100 x 50 cells with an 8-byte header this is 8 + 5000 x 1 = 5008 bytes. The
  // 64-bit count keeps the product from overflowing.
  const long long expected = l.headerBytes + l.values * l.valueBytes;
  if (size < expected) {
    // A file shorter than its header holds 0 values, not a negative number. The division drops a
    // value cut in the middle: 24 bytes of a signal with a 4-byte header hold 20 / 8 = 2 doubles,
    // so if 5 were announced, 3 are missing.
    const long long held = std::max(0LL, size - l.headerBytes) / l.valueBytes;
    const long long missing = l.values - held;
    findings.push_back({line, l.what + " " + l.path + " is shorter than its header says: it holds " +
                                  std::to_string(held) + " of the " + Count(l.values, l.unit, l.units) +
                                  " announced, and the run puts " + l.filler + " in place of the " +
                                  Count(missing, "missing " + l.unit, "missing " + l.units),
                        l.fix});
  } else if (size > expected) {
    findings.push_back({line, l.what + " " + l.path + " is " + Count(size - expected, "byte", "bytes") +
                                  " longer than its header says (" + Count(l.values, l.unit, l.units) +
                                  "): the run never reads them",
                        "check the header against the data, or cut the file to its " +
                            std::to_string(expected) + " bytes"});
  }
}

// The line of the last match of a key given as text (0 when none).
int KeyLineOf(const Observation& observation, const char* key) {
  int line = 0;
  // Uses the line number stored in the match, which is set only when StopObserving runs. It
  // therefore works after the reading, while explain.cpp has to compute lines from offsets.
  for (const KeyMatch& m : observation.matches)
    if (m.key == key) line = m.first;
  return line;
}

// "run/R1" gives "run", a bare "R1" gives the current directory, and "/R1" gives the root, which
// would otherwise come out as an empty string.
std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a file could not be created in folder, or "" when it can.
std::string Unwritable(const std::string& folder) {
  // With an error_code the test returns false on failure instead of throwing, so a bad path
  // becomes a warning and does not end the check.
  std::error_code error;
  if (!fs::is_directory(folder, error)) return "its folder " + folder + " does not exist";
  // Creating a file in a folder takes both write and search permission on it, so W_OK alone would
  // not be enough.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "its folder " + folder + " is not writable";
  return "";
}

// printf into a string, for messages that mix numbers and names.
__attribute__((format(printf, 1, 2))) std::string Printed(const char* format, ...) {
  // The text is cut at 1199 characters. Long paths are better joined with + outside the format, as
  // most callers do.
  char text[1200];
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// A signal file against the run: empty (the array emits nothing), longer
// than the run (its end is cut), or sampled at another time step than the
// run's, which the toolkit records in a sidecar PATH.dt (the pulse would
// play faster or slower: its frequency scaled by their ratio).
void CheckSignal(int line, const std::string& what, const std::string& path, std::vector<Finding>& findings) {
  std::int32_t n = 0;
  const long long size = FileSize(path);
  // A missing signal file gives no warning here.
  if (size < 0) return;
  // The test covers a file too short for its 4-byte count as well as a count of 0 or less. The
  // message then gives the file's length in the first case, where n was never read whole, and the
  // count in the second.
  if (!ReadHead(path, &n, sizeof n) || n <= 0) {
    findings.push_back({line, what + " " + path + " holds no sample (" +
                                  (size < 4 ? Count(size, "byte", "bytes") + " long" : "its count is " + std::to_string(n)) +
                                  "): it emits nothing, and the run's traces stay at 0",
                        "write the signal: a 32-bit count, then that many doubles, one a time step"});
    // The comparisons below need a positive count, so an empty signal gets this one warning from
    // here.
    return;
  }
  if (n > parametres.IndiceTempsMax) {
    // With 1200 samples and 1000 steps, 200 are cut. A negative step count is taken as 0, so that
    // no more samples are reported cut than the file announces. The time given is this number
    // times DeltaT, in us.
    const long long cut = static_cast<long long>(n) - std::max(0, parametres.IndiceTempsMax);
    findings.push_back({line, what + " " + path + " holds " + Count(n, "sample", "samples") + ", more than the run's " +
                                  Count(parametres.IndiceTempsMax, "step", "steps") + ": its last " +
                                  Count(cut, "sample", "samples") + Printed(" (%.4g us) are cut", cut * parametres.DeltaT),
                        Printed("lengthen \"Simulation Length\" to %.4g us to play it whole, or shorten the signal",
                               n * parametres.DeltaT)});
  }
  std::FILE* f = std::fopen((path + ".dt").c_str(), "r");
  // The sidecar is optional: without it the sampling step is unknown and nothing can be compared.
  if (f == nullptr) return;
  double dt = 0;
  const bool read = std::fscanf(f, "%lf", &dt) == 1;
  std::fclose(f);
  // Written as !(dt > 0) so that a NaN is refused along with 0 and negative steps. The tolerance
  // is relative, one part in 10^9, which lets through the rounding of a step written as text and
  // read back.
  if (!read || !(dt > 0) || std::fabs(dt - parametres.DeltaT) <= 1e-9 * parametres.DeltaT) return;
  // One sample is played per time step, so the speed is the ratio of the two steps: a signal
  // sampled at 0.02 us and run at 0.01 us plays twice as fast, and its frequencies double.
  findings.push_back(
      {line,
       what + " " + path + Printed(" was sampled at DeltaT = %.9g us (%s.dt), but this run's DeltaT is %.9g us: the "
                                  "signal plays %.4g times as fast, its frequencies scaled alike",
                                  dt, path.c_str(), parametres.DeltaT, dt / parametres.DeltaT),
       Printed("write the signal again at DeltaT = %.9g us (a Simulation of the Python toolkit does it when it writes "
              "the case), or give Vmax, Grid Step, CFL Coefficient and Spatial Order the values it was made for",
              parametres.DeltaT)});
}

// Selected snapshot times at or beyond the run's end are never written.
void CheckSnapshotTimes(const Observation& observation, std::vector<Finding>& findings) {
  // Valid steps run from 0 to IndiceTempsMax - 1. Negative times are counted as late too, but as
  // last starts at 0 they never lower it.
  int late = 0, last = 0;
  for (int k = 0; k < parametres.NumberSelectedSnapshots; k++)
    if (parametres.SnapshotsTimeSelection[k] >= parametres.IndiceTempsMax || parametres.SnapshotsTimeSelection[k] < 0) {
      late++;
      last = std::max(last, parametres.SnapshotsTimeSelection[k]);
    }
  if (late == 0) return;
  // One warning covers all the late times. Since steps count from 0, reaching step 500 takes 501
  // of them, hence last + 1 in the advised length.
  findings.push_back({KeyLineOf(observation, "Number of selected Snapshots"),
                      Count(late, "selected snapshot time is", "selected snapshot times are") +
                          Printed(" outside the run, which ends at step %d (%.4g us): ", parametres.IndiceTempsMax - 1,
                                 (parametres.IndiceTempsMax - 1) * parametres.DeltaT) +
                          (late == 1 ? "it is" : "they are") + " never written",
                      Printed("lengthen \"Simulation Length\" to %.6g us or more, or drop %s", (last + 1) * parametres.DeltaT,
                             late == 1 ? "that time" : "those times")});
}

void CheckSizes(const Observation& observation, std::vector<Finding>& findings) {
  // One factor is widened before multiplying, otherwise the product of two ints could overflow on
  // a large grid.
  const long long cells = static_cast<long long>(grille.X) * grille.Y;
  // The announced count comes from the grid already read, not from opening the map again. The line
  // is 0 when the map was found by its default name.
  CompareSize(KeyLineOf(observation, "Carte map2D file name"),
              {"the map", parametres.NomCarte, 8, cells, 1, "cell", "cells", "material 0",
               "write the map again whole: two 32-bit sizes X and Y, then X*Y material bytes"},
              findings);
  if (parametres.ModePhotoAc == 1) {
    CompareSize(KeyLineOf(observation, "Photoacoustic Map"),
                {"the photoacoustic map", parametres.NomCartePhotoAc, 8, cells, 1, "cell", "cells", "index 0",
                 "write the photoacoustic map again whole: X, Y, then X*Y index bytes"},
                findings);
    std::int32_t n = 0;
    // Two checks share this file: CheckSignal judges the count against the run, and CompareSize
    // below judges the bytes against the count.
    CheckSignal(KeyLineOf(observation, "Photoacoustic Signal"), "the photoacoustic signal", parametres.NomSignalPhotoAc,
                findings);
    // Skipped when even the count cannot be read, a case CheckSignal has reported. A negative
    // count is taken as 0, so whatever follows the 4 bytes is reported as surplus.
    if (ReadHead(parametres.NomSignalPhotoAc, &n, sizeof n))
      CompareSize(KeyLineOf(observation, "Photoacoustic Signal"),
                  {"the photoacoustic signal", parametres.NomSignalPhotoAc, 4, std::max<std::int32_t>(n, 0), 8, "sample",
                   "samples", "0", "write the signal again whole: a 32-bit count, then that many doubles"},
                  findings);
  }
  for (const Composante& c : Composantes) {
    // The winner is the match whose list the run keeps. When a list is given twice, the line
    // numbers then point into the one that was used.
    const KeyMatch* emitters = observation.Winner(c.nbEmission);
    for (int k = 0; k < *c.nbEmission; k++) {
      const BarretteEmission& e = (*c.emission)[k];
      std::int32_t n = 0;
      // Only an emitter with a SignalType of 0 or less is checked against a file; for a positive
      // type, SignalFile is not looked at.
      if (e.SignalType <= 0) CheckSignal(DescriptorLine(emitters, *c.nbEmission, k), "the signal file", e.SignalFile, findings);
      if (e.SignalType > 0 || !ReadHead(e.SignalFile, &n, sizeof n)) continue;
      CompareSize(DescriptorLine(emitters, *c.nbEmission, k),
                  {"the signal file", e.SignalFile, 4, std::max<std::int32_t>(n, 0), 8, "sample", "samples", "0",
                   "write the signal again whole: a 32-bit count, then that many doubles"},
                  findings);
    }
    const KeyMatch* sources = observation.Winner(c.nbSourceFiles);
    for (int k = 0; k < *c.nbSourceFiles; k++) {
      const BarretteSourceFile& s = (*c.sourceFiles)[k];
      // One factor is widened here too. With 16 elements and 1000 samples the file should have 41
      // + 16000 x 8 = 128041 bytes.
      CompareSize(DescriptorLine(sources, *c.nbSourceFiles, k),
                  {"the array source file", s.FileName, 41, static_cast<long long>(s.NbElements) * s.NbSamples, 8,
                   "sample", "samples", "0",
                   "write the file again whole: its 41-byte header, then NbElements x NbSamples doubles"},
                  findings);
    }
  }
  // The order must follow NomsConditionsInitiales, since the same index picks the field and its
  // file name. The addresses of the pointers are kept because FormeDe identifies a field by them.
  float* const* const fields[5] = {&grille.Vx, &grille.Vy, &grille.Txx, &grille.Tyy, &grille.Txy};
  for (int k = 0; k < 5; k++) {
    const std::string path = std::string(parametres.Repertoire) + NomsConditionsInitiales[k];
    // Initial fields are optional: one that is not in the run directory is simply not used.
    if (FileSize(path) < 0) continue;
    const Forme shape = FormeDe(fields[k]);
    CompareSize(0,
                {"the initial field", path, 32, shape.Elements(), 4, "value", "values", "0",
                 "give a snapshot of the same grid: " + std::to_string(shape.Nx()) + " x " +
                     std::to_string(shape.Ny()) + " floats after its 32-byte header"},
                findings);
    // The byte count alone cannot reveal swapped sizes: 100 x 200 and 200 x 100 have equally long
    // files. The first two integers of the header are therefore compared with the shape as well.
    std::int32_t size[2] = {0, 0};
    if (ReadHead(path, size, sizeof size) && (size[0] != shape.Nx() || size[1] != shape.Ny()))
      findings.push_back({0, "the initial field " + path + " is a " + std::to_string(size[0]) + " x " +
                                 std::to_string(size[1]) + " snapshot, but the run reads it as " +
                                 std::to_string(shape.Nx()) + " x " + std::to_string(shape.Ny()) +
                                 " values, row after row, whatever its header says",
                          "give a snapshot of this grid (" + std::to_string(shape.Nx()) + " x " +
                              std::to_string(shape.Ny()) + " for this component)"});
  }
}

// Arrays whose elements all fall on the same cells (pitch 0), and receiver
// arrays with a negative element count.
void CheckArrays(const Observation& observation, std::vector<Finding>& findings) {
  const auto samePlace = [&](int line, const char* kind, int n, int pitch, char orientation, int p1, int p2) {
    // A single element needs no pitch, so fewer than 2 are left alone, and so is an array whose
    // orientation follows neither axis.
    if (n < 2 || pitch != 0 || !(OrientationSelonX(orientation) || OrientationSelonY(orientation))) return;
    findings.push_back({line, std::string("the ") + std::to_string(n) + " elements of this " + kind +
                                  " have pitch 0: they all fall on the same cells, from (" + std::to_string(p1) +
                                  ", " + std::to_string(p2) + ")",
                        "give the pitch in cells between the first cells of neighbouring elements (at least the "
                        "element width), or 1 element"});
  };
  for (const Composante& c : Composantes) {
    const KeyMatch* emitters = observation.Winner(c.nbEmission);
    for (int k = 0; k < *c.nbEmission; k++) {
      const BarretteEmission& e = (*c.emission)[k];
      // The same rule serves the three kinds of array; only the structure the numbers come from
      // and the wording differ.
      samePlace(DescriptorLine(emitters, *c.nbEmission, k), "emitter array", e.NbElements, e.Pitch, e.Orientation,
                e.Position1, e.Position2);
    }
    const KeyMatch* sources = observation.Winner(c.nbSourceFiles);
    for (int k = 0; k < *c.nbSourceFiles; k++) {
      const BarretteSourceFile& s = (*c.sourceFiles)[k];
      samePlace(DescriptorLine(sources, *c.nbSourceFiles, k), "array source file", s.NbElements, s.Pitch,
                s.Orientation, s.Position1, s.Position2);
    }
    const KeyMatch* receivers = observation.Winner(c.nbReception);
    for (int k = 0; k < *c.nbReception; k++) {
      const BarretteReception& r = (*c.reception)[k];
      const int line = DescriptorLine(receivers, *c.nbReception, k);
      samePlace(line, "receiver array", r.NbElements, r.Pitch, r.Orientation, r.Position1, r.Position2);
      // A negative count never reaches the pitch warning, which needs 2 elements, so the same
      // array is not reported twice.
      if (r.NbElements < 0)
        findings.push_back({line, "the receiver array " + std::string(r.Name) + " has " +
                                      std::to_string(r.NbElements) + " elements: it records nothing, and its file " +
                                      parametres.Repertoire + r.Name + c.suffixe + " holds no trace",
                            "give the number of elements (1 or more)"});
    }
  }
}

// Folders the run writes into: a folder it cannot write stops the run at its
// first record, with a message that names neither the folder nor the cause.
void CheckOutputFolders(const Observation& observation, std::vector<Finding>& findings) {
  for (const Composante& c : Composantes) {
    const KeyMatch* receivers = observation.Winner(c.nbReception);
    for (int k = 0; k < *c.nbReception; k++) {
      // The name is appended to the directory as written and may itself contain a slash: "run/"
      // with "left/R1" needs the folder "run/left", which is what Folder extracts.
      const std::string path = std::string(parametres.Repertoire) + (*c.reception)[k].Name + c.suffixe;
      const std::string why = Unwritable(Folder(path));
      if (why.empty()) continue;
      // Reported once per array, even when several share the folder, so that each descriptor line
      // gets its own warning.
      findings.push_back({DescriptorLine(receivers, *c.nbReception, k),
                          "the receiver file " + path + " cannot be written: " + why +
                              "; the run would stop at its first record with \"Problem writing receiver file\"",
                          "create the folder, make it writable, or give the array another name"});
    }
  }
  // The image folder matters only if at least one quantity is switched on; a run that writes no
  // image gets no warning about it.
  bool any = false;
  for (const Grandeur& g : ToutesGrandeurs()) any = any || g.interrupteur != 0;
  if (!any) return;
  // The added "x" plays the part of a file name, so that Folder cuts where the run's own names
  // would be cut. "run/img/" gives "run/img", but "run/img" without its slash gives "run", as img
  // is then only the start of the file names.
  const std::string folder = Folder(std::string(parametres.Repertoire) + (parametres.FoundImageFolder == 1 ? parametres.ImageFolder : "") + "x");
  std::error_code error;
  if (!fs::is_directory(folder, error)) return;  // told by the case checks
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return;
  // Points at the line of the folder's key when one was given, otherwise at no line, since the
  // images then go to the run directory itself.
  findings.push_back({parametres.FoundImageFolder == 1 ? LineOf(observation, parametres.ImageFolder) : 0,
                      "the snapshots and maximum maps go to " + folder + ", which is not writable: the run would "
                      "stop at its first image with \"Problem with directory ImageData\"",
                      "make the folder writable, or name another with \"Images Folder\""});
}

}  // namespace

// Works on the settings and the grid as the reader left them and on numbered matches, so it must
// run after the reading and after StopObserving.
void CheckInputs(const ParameterFile& file, const Observation& observation, std::vector<Finding>& findings) {
  const std::size_t length = std::strlen(parametres.Repertoire);
  std::error_code error;
  // The same test as in ExplainStop, for the case where the reading went through all the same.
  // Joined as it stands, "runs/a" turns a receiver R1 into a file "aR1..." inside "runs".
  if (length > 0 && parametres.Repertoire[length - 1] != '/' && fs::is_directory(parametres.Repertoire, error))
    findings.push_back({0, std::string("the run directory ") + parametres.Repertoire + " is a folder but does not end with "
                               "\"/\": every file name is appended to it as it stands (" + file.Path() + ")",
                        std::string("write ") + parametres.Repertoire + "/"});
  if (observation.matches.empty())
    findings.push_back({1, "no line of this file holds a key the reader knows: the run takes the default of every "
                           "setting (a run of one step in water)",
                        "write one key a line, padded with spaces to 31 characters, with its value from column 32 "
                        "(see the manual); keys are case-sensitive"});
  CheckSizes(observation, findings);
  CheckSnapshotTimes(observation, findings);
  CheckArrays(observation, findings);
  CheckOutputFolders(observation, findings);
}

MaterialUse CountMaterials() {
  MaterialUse use;
  const long long cells = static_cast<long long>(grille.X) * grille.Y;
  // Without an open map file the counts come from the map in memory, and if there is none either
  // they are all 0.
  if (deroulement.FichierCarte == nullptr) {
    if (grille.Carte != nullptr)
      for (long long k = 0; k < cells; k++) use.cells[grille.Carte[k]]++;
    return use;
  }
  // The stream must stand on the first cell. It is not rewound afterwards, so a second call, or a
  // later reader of the map, would start where this one ended.
  long long left = cells;
  unsigned char block[1 << 16];
  while (left > 0) {
    // Never asks for more than the cells left, so extra bytes at the end of a long file are not
    // counted as cells.
    const std::size_t want = static_cast<std::size_t>(std::min<long long>(left, sizeof block));
    const std::size_t got = std::fread(block, 1, want, deroulement.FichierCarte);
    // Bytes are unsigned, so the index stays within 0 to 255, the range of the counters.
    for (std::size_t k = 0; k < got; k++) use.cells[block[k]]++;
    left -= static_cast<long long>(got);
    // A short read means the end of the file or a read error; without this exit the loop would not
    // end on a short map.
    if (got < want) break;
  }
  // For 5000 cells and a file holding 4200 this adds 800; after a whole map left is 0 and nothing
  // changes.
  use.cells[0] += left;  // cells missing from a short map keep material 0
  return use;
}

std::vector<Finding> Analyse(const ParameterFile& file, const Observation& observation, const MaterialUse& use) {
  std::vector<Finding> findings;
  CheckLines(file, observation, findings);
  CheckCase(file, observation, use, findings);
  CheckInputs(file, observation, findings);
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return findings;
}

void PrintFindings(std::FILE* out, const std::string& path, const std::vector<Finding>& findings) {
  // Prints in the order received, so the sorting has to be done beforehand, as Analyse does.
  for (const Finding& f : findings) {
    if (f.line > 0) std::fprintf(out, "%s:%d: warning: %s\n", path.c_str(), f.line, f.text.c_str());
    else std::fprintf(out, "%s: warning: %s\n", path.c_str(), f.text.c_str());
    std::fprintf(out, "    fix: %s\n", f.fix.c_str());
  }
}

}  // namespace check
