// What the reader does, seen from outside: the keys it scans and the lines it
// matches (through its key-scan observer), and its console output.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "check.h"
#include "input/input.h"
#include "run/run.h"

namespace check {

// Returns false and leaves the earlier contents untouched when the file can't be opened. Binary
// mode keeps every byte, carriage returns included, so positions in text_ are byte offsets in the
// file, which is what LineAt looks up.
bool ParameterFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  path_ = path;
  text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  starts_.assign(1, 0);
  // A newline that is the last byte opens no further line: "a\nb\n" gives the starts 0 and 2, two
  // lines. An empty file keeps the single start 0.
  for (std::size_t k = 0; k < text_.size(); k++)
    if (text_[k] == '\n' && k + 1 < text_.size()) starts_.push_back(static_cast<long>(k + 1));
  return true;
}

int ParameterFile::LineAt(long offset) const {
  return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
}

// Lines count from 1, and a number out of range gives an empty string. The line ending is cut off,
// carriage return included.
std::string ParameterFile::Line(int n) const {
  if (n < 1 || n > LineCount()) return "";
  const std::size_t begin = static_cast<std::size_t>(starts_[static_cast<std::size_t>(n - 1)]);
  std::size_t end = text_.find('\n', begin);
  if (end == std::string::npos) end = text_.size();
  while (end > begin && (text_[end - 1] == '\r' || text_[end - 1] == '\n')) end--;
  return text_.substr(begin, end - begin);
}

// Runs through all matches without stopping early, so the last one recorded for the target wins;
// nullptr when there is none.
const KeyMatch* Observation::Winner(const void* target) const {
  const KeyMatch* winner = nullptr;
  for (const KeyMatch& m : matches)
    if (m.target == target) winner = &m;
  return winner;
}

namespace {

// Borrowed from the caller of StartObserving and null again after StopObserving; the exit handler
// tests it before use, Observe does not.
Observation* current = nullptr;

// The key line whose action is under way: where an error stop comes from.
std::string pendingKey;
// Byte offset, -1 when no key is under way. It becomes a line number only once the file has been
// loaded.
long pendingBegin = -1;

// The signs of the offsets tell three events apart: a negative begin is a key being scanned for, a
// negative end is a key whose action starts, and two real offsets are a finished match.
void Observe(const char* key, const void* target, long begin, long end) {
  if (begin < 0) {
    current->scans.push_back({key, target});
  } else if (end < 0) {
    pendingKey = key;
    pendingBegin = begin;
  } else {
    // The two zeros are the first and last line, which StopObserving fills in from the offsets.
    current->matches.push_back({key, target, begin, end, target != nullptr, 0, 0});
    // Cleared so that a later stop is not blamed on a key that was already finished.
    pendingBegin = -1;
  }
}

// Also serves as the flag that output is being held: -1 means stdout is in its normal place.
int savedStdout = -1;
std::FILE* held = nullptr;

bool jsonOutput = false;

std::string JsonFinding(const Finding& f) {
  return "{\"line\": " + std::to_string(f.line) + ", \"text\": " + JsonString(f.text) +
         ", \"fix\": " + JsonString(f.fix) + "}";
}

// Items are pasted in as they are, so they must already be JSON; plain text goes through
// JsonStrings first.
std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t k = 0; k < items.size(); k++) out += (k > 0 ? ", " : "") + items[k];
  return out + "]";
}

std::vector<std::string> JsonStrings(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) out.push_back(JsonString(l));
  return out;
}

// error is ready-made JSON too, either null or a whole object.
void PrintJsonObject(const std::string& path, int status, const std::vector<std::string>& summary,
                     const std::vector<std::string>& reader, const std::string& error,
                     const std::vector<Finding>& findings) {
  std::vector<std::string> warnings;
  for (const Finding& f : findings) warnings.push_back(JsonFinding(f));
  std::printf("{\"directory\": %s, \"parameter_file\": %s, \"status\": %d, \"summary\": %s, \"reader\": %s, "
              "\"error\": %s, \"warnings\": %s}\n",
              JsonString(parametres.Repertoire).c_str(), JsonString(path).c_str(), status,
              JsonList(JsonStrings(summary)).c_str(), JsonList(JsonStrings(reader)).c_str(), error.c_str(),
              JsonList(warnings).c_str());
}

// An error stop of the reader ends the process: show what it printed.
void ShowReaderOutputAtExit() {
  // Output already released means that the process is not ending in the middle of a hold, so there
  // is nothing to show.
  if (savedStdout < 0) return;
  // Comes before any printing, since until then stdout still leads to the temporary file.
  const std::string text = ReleaseReaderOutput();
  if (jsonOutput) {
    ParameterFile file;
    const bool loaded = file.Load(parametres.NomParametres);
    int pendingLine = 0;
    if (pendingBegin >= 0 && loaded) pendingLine = file.LineAt(pendingBegin);
    std::vector<std::string> messages = ReaderMessages(text);
    // The last message is taken as the error itself; those before it stay in the reader list.
    const std::string message = messages.empty() ? std::string() : messages.back();
    if (!messages.empty()) messages.pop_back();
    Finding why;
    std::string error = "{\"message\": " + JsonString(message);
    if (!message.empty() && current != nullptr && ExplainStop(message, file, *current, pendingLine, &why))
      error += ", \"line\": " + std::to_string(why.line) + ", \"text\": " + JsonString(why.text) +
               ", \"fix\": " + JsonString(why.fix) + "}";
    else
      error += ", \"line\": " + std::to_string(pendingLine) + ", \"text\": null, \"fix\": null}";
    PrintJsonObject(loaded ? parametres.NomParametres : "", 1, {}, messages, error, {});
    std::fflush(stdout);
    return;
  }
  std::printf("The run would stop while reading its inputs:\n");
  for (const std::string& line : ReaderMessages(text)) std::printf("  %s\n", line.c_str());
  ParameterFile file;
  const bool loaded = file.Load(parametres.NomParametres);
  int pendingLine = 0;
  if (pendingBegin >= 0 && loaded) {
    pendingLine = file.LineAt(pendingBegin);
    std::printf("while reading what follows \"%s\" at %s:%d\n", pendingKey.c_str(), parametres.NomParametres, pendingLine);
  }
  // The cause, and the line, where the message names neither.
  const std::vector<std::string> messages = ReaderMessages(text);
  Finding why;
  if (!messages.empty() && current != nullptr &&
      ExplainStop(messages.back(), file, *current, pendingLine, &why)) {
    if (why.line > 0) std::printf("%s:%d: error: %s\n", parametres.NomParametres, why.line, why.text.c_str());
    else std::printf("%s: error: %s\n", loaded ? parametres.NomParametres : parametres.Repertoire, why.text.c_str());
    std::printf("    fix: %s\n", why.fix.c_str());
  }
  std::fflush(stdout);
}

}  // namespace

void SetJsonOutput(bool on) { jsonOutput = on; }
bool JsonOutput() { return jsonOutput; }

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void PrintJson(const std::string& path, int status, const std::vector<std::string>& summary,
               const std::vector<std::string>& reader, const std::vector<Finding>& findings) {
  PrintJsonObject(path, status, summary, reader, "null", findings);
}

// Keeps empty lines, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// Drops empty lines and those made only of digits, minus signs and spaces: "12 -3" goes, "1.5"
// stays because of its point.
std::vector<std::string> ReaderMessages(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    // Selected snapshot steps are echoed by the reader as it goes; not news.
    if (line.find_first_not_of("0123456789- ") != std::string::npos) lines.push_back(line);
    begin = end + 1;
  }
  return lines;
}

void StartObserving(Observation* observation) {
  current = observation;
  crochets.ObservateurCle = Observe;
}

// Needs the file loaded, as the offsets are turned into lines here. The observer is detached
// before current becomes null, because Observe dereferences it.
void StopObserving(const ParameterFile& file) {
  crochets.ObservateurCle = nullptr;
  for (KeyMatch& m : current->matches) {
    m.first = file.LineAt(m.begin);
    m.last = std::max(m.first, file.LineAt(m.end - 1));
  }
  current = nullptr;
}

void HoldReaderOutput() {
  // Text buffered earlier must reach the real stdout before descriptor 1 is redirected.
  std::fflush(stdout);
  held = std::tmpfile();
  // Without a temporary file nothing is redirected, and ReleaseReaderOutput returns an empty
  // string.
  if (held == nullptr) return;
  savedStdout = ::dup(1);
  ::dup2(::fileno(held), 1);
  static bool registered = false;
  // Registered once, however many times output is held.
  if (!registered) std::atexit(ShowReaderOutputAtExit);
  registered = true;
}

std::string ReleaseReaderOutput() {
  if (savedStdout < 0) return "";
  // Pushes the buffered text into the temporary file while descriptor 1 still points there.
  std::fflush(stdout);
  ::dup2(savedStdout, 1);
  ::close(savedStdout);
  savedStdout = -1;
  std::string text;
  // The duplicated descriptor shares its file position, which stands after the last write.
  std::rewind(held);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, held)) > 0) text.append(buffer, n);
  std::fclose(held);
  held = nullptr;
  return text;
}

}  // namespace check
