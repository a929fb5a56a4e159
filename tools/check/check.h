// wave2d-check: reads a run directory with the simulator's own reader, without
// running anything, and explains what the run will do and what looks wrong.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace check {

// One warning: the line of the parameter file it is about (1-based; 0 when no
// line is: the run directory, an input found by its default name), what is
// wrong and how to fix it.
struct Finding {
  int line;
  std::string text;
  std::string fix;
};

// A key the reader scanned, with the setting it fills (null for list
// delimiters).
struct KeyScan {
  std::string key;
  const void* target;
};

// A line the reader matched with a key; [begin, end) is what it read for it
// (the key line and any list after it).
struct KeyMatch {
  std::string key;
  const void* target;
  long begin, end;
  bool readsValue;  // false for list delimiters
  int first, last;  // 1-based lines of begin and end - 1
};

// The parameter file as text, split into physical lines.
class ParameterFile {
 public:
  bool Load(const std::string& path);
  int LineAt(long offset) const;  // 1-based
  int LineCount() const { return static_cast<int>(starts_.size()); }
  std::string Line(int n) const;  // without its line end
  const std::string& Path() const { return path_; }

 private:
  std::string path_, text_;
  std::vector<long> starts_;
};

// Everything the reader told the observer while reading.
struct Observation {
  std::vector<KeyScan> scans;
  std::vector<KeyMatch> matches;
  // The last match that fills target (the one whose value or list the run
  // keeps), or null.
  const KeyMatch* Winner(const void* target) const;
};

// Installs the observer on the reader's key scan, and removes it once the
// reading is over (the matches then get their line numbers).
void StartObserving(Observation* observation);
void StopObserving(const ParameterFile& file);

// Console output of the reader (selected snapshot steps, its error line) is
// held back while it reads; on an error stop, the held lines are shown as the
// reason at exit.
void HoldReaderOutput();
std::string ReleaseReaderOutput();
// The lines of held output that say something (not the snapshot steps).
std::vector<std::string> ReaderMessages(const std::string& text);

// Line-level warnings: key lines the reader ignores or misreads, near misses
// of known keys, short materials lines, keys and lists given twice.
void CheckLines(const ParameterFile& file, const Observation& observation, std::vector<Finding>& findings);

// Materials that the map uses: cells per material index.
struct MaterialUse {
  long long cells[256] = {};
};

// What the run will do, printed as a summary; and the warnings about the case
// as a whole (stability, resolution, folders, sources, output paths).
void PrintSummary(const ParameterFile& file, const MaterialUse& use);
void CheckCase(const ParameterFile& file, const Observation& observation, const MaterialUse& use,
               std::vector<Finding>& findings);

// Inputs as files and the run as a whole: binary inputs shorter or longer
// than their headers say, a run directory without its "/", a parameter file
// with no key the reader knows, arrays whose elements all fall on the same
// cells, receiver arrays with a negative element count, output folders the
// run cannot write, a "skip" left in the directory.
void CheckInputs(const ParameterFile& file, const Observation& observation, std::vector<Finding>& findings);

// Cells of each material: from the map file where the reader left it (right
// after its header) while FichierCarte is open, else from the loaded map.
MaterialUse CountMaterials();

// Every warning about the run directory once it is read, sorted by line.
std::vector<Finding> Analyse(const ParameterFile& file, const Observation& observation, const MaterialUse& use);

// "PATH:LINE: warning: TEXT" (or "PATH: warning: TEXT" for line 0), then
// "    fix: FIX", for each finding.
void PrintFindings(std::FILE* out, const std::string& path, const std::vector<Finding>& findings);

// Why the reader stopped, for the messages of the run that name neither the
// file nor the cause: the line it is about (0: none), the cause and a fix.
// False when there is nothing to add to the message.
bool ExplainStop(const std::string& message, const ParameterFile& file, const Observation& observation,
                 int pendingLine, Finding* explanation);

// --json: the check's findings as one JSON object on standard output
// (directory, parameter_file, status, summary lines, reader lines, error,
// warnings), the exit status unchanged.  Set before the reading starts: an
// error stop then prints the object with its error.
void SetJsonOutput(bool on);
bool JsonOutput();
// A JSON string of text (quotes, backslashes and control characters escaped).
std::string JsonString(const std::string& text);
// The object, for a reading that went through (error: none).
void PrintJson(const std::string& path, int status, const std::vector<std::string>& summary,
               const std::vector<std::string>& reader, const std::vector<Finding>& findings);
// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// The key padded to 31 characters with the value from the 32nd.
std::string KeyLine(const std::string& key, const std::string& value);

// The tables of the five field components and of the recorded quantities
// (names, shapes as offsets from the cell counts, file names, keys), as JSON.
void PrintQuantities(std::FILE* out);

// The settings table (keys in scan order with their conversions, defaults,
// ranges, units), the count keys of the array lists, the keys that open
// lists, and the spatial orders (stencil coefficients and the advice of
// orders.h), as JSON.
void PrintSettings(std::FILE* out);

}  // namespace check
