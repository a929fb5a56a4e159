// Line-level warnings.  The reader decides which lines it uses (the observer
// reports them); these checks explain the lines it did not use as the writer
// meant, and the lines it used in a way the writer probably did not mean.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "check.h"
#include "grid/grandeurs.h"
#include "input/input.h"
#include "input/reglages.h"

namespace check {

namespace {

constexpr std::size_t ValueColumn = 31;  // offset of the 32nd character

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

std::string TabsToSpaces(std::string s) {
  std::replace(s.begin(), s.end(), '\t', ' ');
  return s;
}

// First word after position from, or "VALUE" when there is none.
std::string ValueAfter(const std::string& line, std::size_t from) {
  const std::string s = TabsToSpaces(line);
  const std::size_t begin = s.find_first_not_of(' ', std::min(from, s.size()));
  if (begin == std::string::npos) return "VALUE";
  return s.substr(begin, s.find(' ', begin) - begin);
}

// Optimal string alignment distance: insertions, deletions, substitutions and
// transpositions of neighbours each cost 1.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); i++) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); j++) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); i++)
    for (std::size_t j = 1; j <= b.size(); j++) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

bool IsNumber(const std::string& word) {
  char* end = nullptr;
  std::strtod(word.c_str(), &end);
  return !word.empty() && end != nullptr && *end == '\0';
}

// The part of a free line that would be its key: up to the first gap of two
// spaces, without trailing numbers ("Grid Stepp 0.05" gives "Grid Stepp").
// Linear in the line's length, however many numbers it holds.
std::string KeyPart(const std::string& line) {
  const std::string s = TabsToSpaces(line);
  const std::size_t begin = std::min(s.size(), s.find_first_not_of(' '));
  auto blank = [&](std::size_t k) { return std::isspace(static_cast<unsigned char>(s[k])) != 0; };
  std::size_t end = std::min(s.size(), s.find("  ", begin));
  while (end > begin && blank(end - 1)) end--;
  while (end > begin) {
    const std::size_t space = s.rfind(' ', end - 1);
    if (space == std::string::npos || space < begin || !IsNumber(s.substr(space + 1, end - space - 1))) break;
    end = space;
    while (end > begin && blank(end - 1)) end--;
  }
  return s.substr(begin, end - begin);
}

// How the reader converts the value of a key that fills target: a whole
// number ("%i") or a real ("%lf"); 0 for words, frequencies and keys it
// reads itself.  The keys that take their whole value are left out: the
// reader refuses anything else.
char Conversion(const KeyMatch& m) {
  for (int k = 0; k < NbReglages; k++) {
    const Reglage& r = Reglages[k];
    if (r.cible != m.target || r.valeurEntiere) continue;
    for (const CleReglage* c = r.cles; c->texte != nullptr; c++)
      if (m.key == c->texte) return c->conversion == ::Conversion::Entier ? 'i' : c->conversion == ::Conversion::Reel ? 'f' : 0;
  }
  for (const Grandeur& g : ToutesGrandeurs())
    if (&g.interrupteur == m.target) return 'i';
  return 0;
}

// A value with text after its number, or no number at all: the reader takes
// the number and ignores the rest, or ignores the line.  Said with the value
// the run uses.
void CheckWholeValue(const KeyMatch& m, const std::string& line, std::vector<Finding>& findings) {
  const char conversion = Conversion(m);
  if (conversion == 0) return;
  const std::string field = TrimRight(line.substr(ValueColumn));
  const char* begin = field.c_str();
  while (*begin == ' ' || *begin == '\t') begin++;
  char* end = nullptr;
  std::string used;
  if (conversion == 'i') {
    const long v = std::strtol(begin, &end, 0);
    used = std::to_string(static_cast<int>(v));
  } else {
    const double v = std::strtod(begin, &end);
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    used = text;
  }
  const std::string quoted = "\"" + TrimRight(m.key) + "\"";
  const std::string key = TrimRight(m.key) == "Vmax" ? m.key : TrimRight(m.key);
  if (end == begin)
    findings.push_back({m.first, "the value of " + quoted + " is \"" + std::string(begin) +
                        "\", which is not a number: the line is ignored",
                        "write a number from column 32: \"" + KeyLine(key, conversion == 'i' ? "0" : "0.0") + "\""});
  else if (*end != '\0')
    findings.push_back({m.first, "the value of " + quoted + " is \"" + std::string(begin) + "\": the run uses " +
                        used + (conversion == 'i' ? " (a whole number)" : "") + " and ignores the rest",
                        "write the number alone: \"" + KeyLine(key, used) + "\""});
}

// A key line the reader matched: is its value where the reader reads it?
void CheckValueColumn(const ParameterFile& file, const KeyMatch& m, std::vector<Finding>& findings) {
  const std::string line = file.Line(m.first);
  const std::size_t at = line.find(m.key);
  if (at == std::string::npos) return;  // a line longer than the reader's buffer
  const std::size_t keyEnd = at + m.key.size();
  const std::string fix = "write it as \"" + KeyLine(TrimRight(m.key) == "Vmax" ? m.key : TrimRight(m.key),
                                                  ValueAfter(line, keyEnd)) +
                          "\": the key padded with spaces to 31 characters, the value from column 32";
  const std::string quoted = "\"" + TrimRight(m.key) + "\"";
  if (keyEnd > ValueColumn) {
    findings.push_back({m.first, quoted + " ends after column 31, so the reader looks for its value inside the key; "
                        "the line is ignored or misread", fix});
  } else if (line.find('\t') < ValueColumn) {
    findings.push_back({m.first, "a tab stands before column 32 in the " + quoted +
                        " line: the reader counts a tab as one character, so the value is not where it reads it",
                        fix});
  } else if (line.find_first_not_of(' ', ValueColumn) == std::string::npos) {
    findings.push_back({m.first, quoted + " has no value from column 32: the line is ignored", fix});
  } else {
    const std::size_t value = line.find_first_not_of(' ', keyEnd);
    if (value < ValueColumn)
      findings.push_back({m.first, "the value of " + quoted + " starts at column " + std::to_string(value + 1) +
                          ", before column 32: the reader reads only \"" + ValueAfter(line, ValueColumn) + "\"",
                          fix});
    else
      CheckWholeValue(m, line, findings);
  }
}

// A line the reader did not use at all: a key with a wrong case, a near miss,
// or a key broken by a tab.
void CheckUnusedLine(int n, const std::string& line, const std::vector<std::string>& keys,
                     std::vector<Finding>& findings) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  // A key that starts before the value column lies within this prefix: the
  // cost of a line does not grow with its length beyond it.
  const std::size_t longest = keys.empty() ? 0 : keys.front().size();
  const std::string lower = Lower(line.substr(0, ValueColumn + longest));
  for (const std::string& key : keys) {  // longest first
    const std::size_t at = lower.find(Lower(key));
    if (at == std::string::npos || at >= ValueColumn || line.compare(at, key.size(), key) == 0) continue;
    findings.push_back({n, "\"" + line.substr(at, key.size()) + "\" is not read: keys are case-sensitive",
                        "write it as \"" + KeyLine(key, ValueAfter(line, at + key.size())) + "\""});
    return;
  }
  const std::string part = KeyPart(line);
  if (part.empty()) return;
  if (part == "Vmax") {  // the one key that ends in spaces
    findings.push_back({n, "\"Vmax\" is not read: the key is \"Vmax\" followed by four spaces",
                        "write it as \"" + KeyLine("Vmax", ValueAfter(line, line.find("Vmax") + 4)) + "\""});
    return;
  }
  // Only keys within two edits count, so only lengths within two of the
  // candidate's: a long free line costs no distance at all.
  if (part.size() > longest + 2) return;
  const std::string candidate = Lower(part);
  std::size_t best = std::string::npos;
  std::string nearest;
  for (const std::string& key : keys) {
    if (candidate.size() > key.size() + 2 || key.size() > candidate.size() + 2) continue;
    const std::size_t d = EditDistance(candidate, Lower(key));
    if (d < best) best = d, nearest = key;
  }
  if (nearest.empty() || best > 2 || best * 5 > nearest.size()) return;
  const std::string flat = TabsToSpaces(line);
  const std::string value = ValueAfter(flat, flat.find(part) + part.size());
  const std::string text = best == 0 ? "a tab stands inside the key \"" + nearest + "\": the line is not read"
                                     : "\"" + part + "\" is not a key: the line is not read";
  findings.push_back({n, text, "did you mean \"" + nearest + "\"? Write \"" + KeyLine(nearest, value) + "\""});
}

// Materials-list lines that yield fewer values than their form: skipped whole.
void CheckMaterialLines(const ParameterFile& file, const KeyMatch& m, std::vector<Finding>& findings) {
  const int wanted = parametres.TypeAbsorption == 0 ? 6 : 12;
  for (int n = m.first + 1; n <= m.last; n++) {
    const std::string line = file.Line(n);
    if (line.find("Ends Materials List") != std::string::npos) break;
    int index;
    double values[11];
    const int got = LectureValeursMateriau(line.c_str(), &index, values);
    if (got < 1 || got >= wanted) continue;
    std::string fix = wanted == 6 ? "give the 6 values: index, density, C11, C22, C12, C33"
                                  : "give the 12 values: index, density, C11, C22, C12, C33, X11, X22, X12, X33, a, c";
    if (wanted == 12 && got == 6) fix += ", or set \"Absorption Type\" to 0 for the 6-value form";
    findings.push_back({n, "this materials line gives " + std::to_string(got) + " of its " + std::to_string(wanted) +
                        " values and is skipped whole: material " + std::to_string(index & 0xFF) +
                        " keeps the water defaults", fix});
  }
}

// Two lines filling the same setting: the earlier one is silently replaced.
void CheckRepeats(const Observation& observation, std::vector<Finding>& findings) {
  std::map<const void*, std::vector<const KeyMatch*>> byTarget;
  for (const KeyMatch& m : observation.matches)
    if (m.readsValue) byTarget[m.target].push_back(&m);
  for (const auto& entry : byTarget) {
    const std::vector<const KeyMatch*>& lines = entry.second;
    if (lines.size() < 2) continue;
    const KeyMatch& last = *lines.back();
    for (std::size_t k = 0; k + 1 < lines.size(); k++) {
      const KeyMatch& m = *lines[k];
      if (m.first == last.first) continue;
      const std::string key = "\"" + TrimRight(m.key) + "\"";
      const std::string by = "line " + std::to_string(last.first) + " (\"" + TrimRight(last.key) + "\")";
      if (m.key.rfind("Nb of ", 0) == 0 || m.key == "Number of selected Snapshots")
        findings.push_back({m.first, "the list declared here by " + key + " is discarded: " + by +
                            " declares the same list again and replaces it",
                            "declare all of them under one count line, with the total count, and delete the other"});
      else
        findings.push_back({m.first, key + " is set again at " + by + ", which the reader applies later: this line "
                            "has no effect", "keep one of the two lines"});
    }
  }
}

}  // namespace

std::string KeyLine(const std::string& key, const std::string& value) {
  std::string line = key;
  if (line.size() < ValueColumn) line.append(ValueColumn - line.size(), ' ');
  return line + value;
}

void CheckLines(const ParameterFile& file, const Observation& observation, std::vector<Finding>& findings) {
  std::vector<bool> used(static_cast<std::size_t>(file.LineCount()) + 1, false);
  for (const KeyMatch& m : observation.matches) {
    for (int n = m.first; n <= m.last; n++) used[static_cast<std::size_t>(n)] = true;
    if (m.readsValue) CheckValueColumn(file, m, findings);
    if (m.key == "Starts Materials List") CheckMaterialLines(file, m, findings);
    if (m.key == "Starts Materials List" && file.Line(m.last).find("Ends Materials List") == std::string::npos)
      findings.push_back({m.first, "this materials list has no \"Ends Materials List\" line: every line up to the "
                          "end of the file is read as a materials line", "end the list with a line "
                          "\"Ends Materials List\""});
  }
  std::set<std::string> unique;
  for (const KeyScan& s : observation.scans) unique.insert(TrimRight(s.key));
  std::vector<std::string> keys(unique.begin(), unique.end());
  std::stable_sort(keys.begin(), keys.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (int n = 1; n <= file.LineCount(); n++)
    if (!used[static_cast<std::size_t>(n)]) CheckUnusedLine(n, file.Line(n), keys, findings);
  CheckRepeats(observation, findings);
}

}  // namespace check
