// The reasons behind the run's error stops while reading: the line and the
// cause where the run's own message names neither, and a fix.
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Searching backwards from position 0 can only match at the very start, so the rest of the text is
// never scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Opens the path with OuvertureEntree, the same opener ReadHead uses in inputs.cpp, and closes it
// at once: only whether it opened matters here.
bool RegularFile(const std::string& path) {
  std::FILE* f = OuvertureEntree(path.c_str());
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// The width of 499 leaves one place for the terminator, so TailleLigne must be at least 500. A
// blank line converts nothing and gives the empty string the buffer starts with. A path with a
// space in it is cut at the space.
std::string FirstWord(const std::string& line) {
  char word[TailleLigne] = "";
  std::sscanf(line.c_str(), "%499s", word);
  return word;
}

// The line of the last key match that fills target, from its offset (the
// lines of the matches are not numbered until the reading ends).
int MatchLine(const ParameterFile& file, const Observation& observation, const void* target) {
  int line = 0;
  // No break on a hit: each later match overwrites the line, so a key given twice is reported
  // where it was last given.
  for (const KeyMatch& m : observation.matches)
    if (m.target == target) line = file.LineAt(m.begin);
  return line;
}

int KeyMatchLine(const ParameterFile& file, const Observation& observation, const char* key) {
  int line = 0;
  for (const KeyMatch& m : observation.matches)
    if (m.key == key) line = file.LineAt(m.begin);
  return line;
}

// The geometry of a list descriptor, read again from its lines (the lists
// are released by the time the stop is explained).
struct Geometry {
  // These zeros stand when a line or the header cannot be read. The numbers are 64-bit so that the
  // products formed in ExplainArray do not overflow an int.
  char orientation = 0;
  long long p1 = 0, p2 = 0, n = 0, pitch = 0, width = 0;
};

// The kind is the index into the table of ExplainArray. Kinds 0 and 2 are both text: the second
// line of the descriptor holds the orientation, the third the two positions, the fourth the count,
// pitch and width. Kind 1 is a single line that names a binary file.
Geometry DescriptorGeometry(const ParameterFile& file, int first, int kind) {
  Geometry g;
  int v[5] = {0, 0, 0, 0, 0};
  if (kind == 1) {  // an array source file: its binary header
    std::FILE* f = OuvertureEntree(FirstWord(file.Line(first)).c_str());
    if (f == nullptr) return g;
    // The orientation byte comes first in the file, so the five integers are read only after it
    // was. If it is missing they stay 0.
    if (std::fread(&g.orientation, 1, 1, f) == 1)
      for (int& x : v) LectureEntier32(f, &x);
    std::fclose(f);
    // The binary header puts the element count before the positions, while the text descriptor
    // puts it after them. The two assignments therefore differ in order and must not be merged.
    g.n = v[0], g.p1 = v[1], g.p2 = v[2], g.pitch = v[3], g.width = v[4];
    return g;
  }
  // %c does not skip blanks: the very first character of the line is taken, even a space.
  std::sscanf(file.Line(first + 1).c_str(), "%c", &g.orientation);
  // %i also accepts hexadecimal and octal, so a position written 010 is read as 8.
  std::sscanf(file.Line(first + 2).c_str(), "%i %i", &v[0], &v[1]);
  std::sscanf(file.Line(first + 3).c_str(), "%i %i %i", &v[2], &v[3], &v[4]);
  g.p1 = v[0], g.p2 = v[1], g.n = v[2], g.pitch = v[3], g.width = v[4];
  return g;
}

// "Pb on emitters array T11 number 2": which array, and why it does not fit.
bool ExplainArray(const std::string& message, const ParameterFile& file, int pendingLine, Finding* out) {
  struct Kind {
    const char* prefix;
    const char* what;
    int linesPer;  // descriptor lines per array
  };
  // The order matters: the index is passed to DescriptorGeometry as the kind, and 1 must remain
  // the array source file. The prefixes must match the wording of the stop messages, including the
  // final space.
  const Kind kinds[] = {{"Pb on emitters array ", "emitter array", 5},
                        {"Pb on emission source file ", "array source file", 1},
                        {"Pb on receivers array ", "receiver array", 4}};
  for (int kind = 0; kind < 3; kind++) {
    if (!StartsWith(message, kinds[kind].prefix) || pendingLine <= 0) continue;
    char name[8] = "";
    int number = 0;
    // After the prefix, "T11 number 2" gives the name T11 and the number 2. Seven characters at
    // most fit in the name with its terminator, and both conversions must succeed.
    if (std::sscanf(message.c_str() + std::strlen(kinds[kind].prefix), "%7s number %d", name, &number) != 2)
      return false;
    for (const Composante& c : Composantes) {
      if (std::strcmp(c.nom, name) != 0) continue;
      // The descriptors start on the line after the pending one, and arrays are numbered from 1.
      // With a pending line of 40, emitter array 2 begins at 40 + 1 + 1 x 5 = 46.
      const int line = pendingLine + 1 + (number - 1) * kinds[kind].linesPer;
      const Geometry g = DescriptorGeometry(file, line, kind);
      // Each component has its own field size, the cell counts plus its offsets, so the limits
      // quoted depend on the component named in the message.
      const long long nx = grille.X + c.forme.dx, ny = grille.Y + c.forme.dy;
      std::string cause;
      // The order of the causes matters: the last cell below is worked out only once the
      // orientation names an axis and no number is negative.
      if (!OrientationSelonX(g.orientation) && !OrientationSelonY(g.orientation))
        cause = std::string("its orientation '") + g.orientation + "' is none of 1, 2, X, Y" +
                (kind == 0 ? "" : ", A, B, C, D");
      else if (g.p1 < 0 || g.p2 < 0 || g.n < 0 || g.pitch < 0 || g.width < 0)
        cause = "a position, the element count, the pitch or the width is negative";
      else {
        // Offset of the last cell from the first one. With 16 elements of width 4 at pitch 5 it is
        // 4 + 15 x 5 - 1 = 78, so an array starting at 10 ends at cell 88.
        const long long last = g.width + (g.n - 1) * g.pitch - 1;
        const bool alongY = OrientationSelonY(g.orientation);
        // Only the coordinate along the array's axis moves; the other stays at the position given.
        const long long x = alongY ? g.p1 : g.p1 + last, y = alongY ? g.p2 + last : g.p2;
        cause = "its last cell, (" + std::to_string(x) + ", " + std::to_string(y) + "), is outside the " + c.nom +
                " field of " + std::to_string(nx) + " x " + std::to_string(ny) + " cells";
      }
      *out = {line, std::string("the ") + kinds[kind].what + " " + std::to_string(number) + " of this " + c.nom +
                        " list does not fit: " + cause,
              "cells run from 0 to " + std::to_string(nx - 1) + " along x and from 0 to " + std::to_string(ny - 1) +
                  " along y for " + c.nom + ": move the array, or give fewer elements, a smaller pitch or width"};
      return true;
    }
  }
  return false;
}

}  // namespace

// The cases are told apart by the text of the message alone, so a change to the wording of a stop
// must be repeated here. The explanation is written only when true is returned.
bool ExplainStop(const std::string& message, const ParameterFile& file, const Observation& observation,
                 int pendingLine, Finding* out) {
  if (message == "Error: PML Efficiency must not be negative") {
    char value[64];
    std::snprintf(value, sizeof value, "%g", parametres.CoeffPML);
    *out = {MatchLine(file, observation, &parametres.CoeffPML),
            std::string("the absorbing layers' efficiency is ") + value +
                ": a negative efficiency makes the layers amplify what enters them",
            "set \"" + KeyLine("PML Efficiency", "80") + "\" (the default) or another value of 0 or more"};
    return true;
  }
  int material = -1;
  // The count reaches 1 as soon as the number is converted; the words after it are not compared.
  // For other messages material stays at -1.
  if (std::sscanf(message.c_str(), "Error: the attenuation of material %d would amplify", &material) == 1) {
    int line = 0;
    // Stops at the first line after the pending one that fits. If none does, line stays 0 and the
    // finding is given without a line.
    for (int n = pendingLine + 1; n <= file.LineCount() && line == 0; n++) {
      int index;
      double v[11];
      // 12 conversions mean the index and all 11 values were read. The index is compared by its
      // low byte, so 258 counts as material 2. Type 1 looks at the signs of v[5] to v[8]; any
      // other type needs a negative product, as with 0.5 and -2.
      if (LectureValeursMateriau(file.Line(n).c_str(), &index, v) == 12 && (index & 0xFF) == material &&
          (parametres.TypeAbsorption == 1 ? (v[5] < 0 || v[6] < 0 || v[7] < 0 || v[8] < 0) : v[9] * v[10] < 0))
        line = n;
    }
    if (parametres.TypeAbsorption == 1)
      *out = {line, "material " + std::to_string(material) + " has a negative viscosity coefficient (X11, X22, "
                    "X12 or X33): with \"Absorption Type\" 1 it feeds energy into the waves",
              "give X11, X22, X12 and X33 values of 0 or more"};
    else
      *out = {line, "material " + std::to_string(material) + " has an attenuation a x c below 0: with \"Absorption "
                    "Type\" 2 the waves grow by a factor at every step",
              "give the last two values (a and c, whose product is the rate in dB per unit time) the same sign"};
    return true;
  }
  double needed = 0;
  // Both numbers must convert, hence 2. The fix passes the limit through AtLeast, which rounds up
  // to four digits: 6.32046 becomes 6.321, whereas rounding to nearest could advise a value just
  // below the limit.
  if (std::sscanf(message.c_str(), "Error: the time step is beyond the stability limit of material %d: Vmax must be "
                  "at least %lf", &material, &needed) == 2) {
    *out = {MatchLine(file, observation, &parametres.Vmax),
            Format("with Vmax %g and the CFL coefficient %g the time step, DeltaT = %.6g us, is beyond the stability "
                   "limit of material ", parametres.Vmax, parametres.CoeffDeltaT, parametres.DeltaT) +
                std::to_string(material) +
                ": its fastest wave on the grid needs a Vmax of " + Format("%.6g", needed) +
                " or more, and every field would grow without bound from the first step",
            "set \"" + KeyLine("Vmax    ", AtLeast(needed)) + "\" or more (Vmax is the largest wave speed of the "
            "medium, in mm/us)"};
    return true;
  }
  if (message == "Error: more selected snapshots than time steps") {
    *out = {pendingLine, std::to_string(parametres.NumberSelectedSnapshots) + " selected snapshots are asked of a run of " +
                             std::to_string(parametres.IndiceTempsMax) + " steps",
            "list at most " + std::to_string(parametres.IndiceTempsMax) + " times, or make the run longer (\"Simulation "
            "Length\")"};
    return true;
  }
  // The beginning is tested too because the array source file stop, handled further down, also
  // contains NOT FOUND.
  if (message.find("NOT FOUND ...") != std::string::npos && StartsWith(message, "Param")) {
    const std::size_t length = std::strlen(parametres.Repertoire);
    std::error_code error;
    // The directory is joined to file names as it stands, so "runs/a" would look for
    // "runs/aParametres.ini2D". The length test keeps the index valid for an empty directory, and
    // the error_code form of is_directory does not throw.
    const bool noSlash = length > 0 && parametres.Repertoire[length - 1] != '/' && fs::is_directory(parametres.Repertoire, error);
    *out = {0, std::string("neither ") + parametres.Repertoire + "Parametres.ini2D nor " + parametres.Repertoire +
                   "Parameters.ini2D is a regular file" +
                   (noSlash ? std::string(": ") + parametres.Repertoire + " is a folder, given without its \"/\"" : ""),
            noSlash ? std::string("write ") + parametres.Repertoire + "/" : "write the parameter file into the run directory"};
    return true;
  }
  if (StartsWith(message, "Problem opening map file")) {
    const int line = KeyMatchLine(file, observation, "Carte map2D file name");
    const std::string first = line > 0 ? "the file named at this line" : std::string(parametres.Repertoire) + "carte.map2D";
    *out = {line, "no map: neither " + first + " nor " + parametres.Repertoire + "Geometry.map2D is a regular file",
            std::string("write the map as ") + parametres.Repertoire +
                "Geometry.map2D, or name it with \"Carte map2D file name\""};
    return true;
  }
  if (StartsWith(message, "Problem with the photoacoustic map")) {
    *out = {KeyMatchLine(file, observation, "Photoacoustic Map"),
            std::string("the photoacoustic map ") + parametres.NomCartePhotoAc + " is missing or not a regular file",
            "give the path of the photoacoustic map (as written, the run directory is not put before it), or delete "
            "the \"Photoacoustic Map\" line"};
    return true;
  }
  if (StartsWith(message, "ArraySourceFile NOT FOUND")) {
    int line = 0;
    std::string name;
    // The message does not give the name, so the first line whose first word does not open is
    // taken as the culprit. The loop ends as soon as line is set, which leaves name holding that
    // line's word for the message.
    for (int n = pendingLine + 1; n <= file.LineCount() && line == 0; n++) {
      name = FirstWord(file.Line(n));
      if (!RegularFile(name)) line = n;
    }
    // Every remaining line names a file that opens now, so there is no line to blame and the run's
    // own message stands alone.
    if (line == 0) return false;
    *out = {line, "the array source file \"" + name + "\" is missing or not a regular file",
            "give its path as the run sees it: the name is used as written, the run directory is not put before "
            "it"};
    return true;
  }
  // Whatever is left can only be an array that does not fit; any other message comes back as
  // false.
  return ExplainArray(message, file, pendingLine, out);
}

}  // namespace check
