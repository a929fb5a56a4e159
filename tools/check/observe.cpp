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

bool ParameterFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  path_ = path;
  text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  starts_.assign(1, 0);
  for (std::size_t k = 0; k < text_.size(); k++)
    if (text_[k] == '\n' && k + 1 < text_.size()) starts_.push_back(static_cast<long>(k + 1));
  return true;
}

int ParameterFile::LineAt(long offset) const {
  return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
}

std::string ParameterFile::Line(int n) const {
  if (n < 1 || n > LineCount()) return "";
  const std::size_t begin = static_cast<std::size_t>(starts_[static_cast<std::size_t>(n - 1)]);
  std::size_t end = text_.find('\n', begin);
  if (end == std::string::npos) end = text_.size();
  while (end > begin && (text_[end - 1] == '\r' || text_[end - 1] == '\n')) end--;
  return text_.substr(begin, end - begin);
}

const KeyMatch* Observation::Winner(const void* target) const {
  const KeyMatch* winner = nullptr;
  for (const KeyMatch& m : matches)
    if (m.target == target) winner = &m;
  return winner;
}

namespace {

Observation* current = nullptr;

// The key line whose action is under way: where an error stop comes from.
std::string pendingKey;
long pendingBegin = -1;

void Observe(const char* key, const void* target, long begin, long end) {
  if (begin < 0) {
    current->scans.push_back({key, target});
  } else if (end < 0) {
    pendingKey = key;
    pendingBegin = begin;
  } else {
    current->matches.push_back({key, target, begin, end, target != nullptr, 0, 0});
    pendingBegin = -1;
  }
}

int savedStdout = -1;
std::FILE* held = nullptr;

// An error stop of the reader ends the process: show what it printed.
void ShowReaderOutputAtExit() {
  if (savedStdout < 0) return;
  const std::string text = ReleaseReaderOutput();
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

void StopObserving(const ParameterFile& file) {
  crochets.ObservateurCle = nullptr;
  for (KeyMatch& m : current->matches) {
    m.first = file.LineAt(m.begin);
    m.last = std::max(m.first, file.LineAt(m.end - 1));
  }
  current = nullptr;
}

void HoldReaderOutput() {
  std::fflush(stdout);
  held = std::tmpfile();
  if (held == nullptr) return;
  savedStdout = ::dup(1);
  ::dup2(::fileno(held), 1);
  static bool registered = false;
  if (!registered) std::atexit(ShowReaderOutputAtExit);
  registered = true;
}

std::string ReleaseReaderOutput() {
  if (savedStdout < 0) return "";
  std::fflush(stdout);
  ::dup2(savedStdout, 1);
  ::close(savedStdout);
  savedStdout = -1;
  std::string text;
  std::rewind(held);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, held)) > 0) text.append(buffer, n);
  std::fclose(held);
  held = nullptr;
  return text;
}

}  // namespace check
