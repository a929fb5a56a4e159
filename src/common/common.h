// Helpers shared by every subsystem: the run directory prefix, the one routine
// that stops the run on an error, the saturating double-to-integer conversion
// and the bounded path builder.  A leaf: it includes no other subsystem.
#pragma once

#include <cstddef>
#include <cstdio>

#include "common/parametres.h"

// --- The state of the run ------------------------------------------------------
// What is left global, each for its reason:
//   parametres   the settings, filled once by the reader (common/parametres.h)
//   milieu       the material tables and photoacoustic data (input/input.h)
//   grille       the grid's size, maps and fields (grid/grid.h)
//   listes       the emitter, source-file and receiver lists (input/barrettes.h)
//   profils      the absorbing layers' profiles (pml/pml.h)
//   deroulement  the clocks of the console and the map file left open between
//                the header and the contents (run/run.h)
//   Grandeurs    the recorded quantities, each row owning its switch and map
//                (grid/grandeurs.h)
//   crochets     the hooks through which tools observe or take over the run
//   IndiceTemps  the current step, which every error message and record reads
//   MemoireDisponible  the memory limit, which tests may lower (grid/grid.h)
// Each is one object with external linkage; the kernels receive views of them
// as arguments.
extern Parametres parametres;

// Current step n, 0 .. IndiceTempsMax-1: the clock that sources and records read.
extern int IndiceTemps;

// Hooks (null: none).  RetourSurErreur: called by ArretSurErreur in place of
// exit(1), after the message and the release of memory; it must not return
// (it may throw or jump): a test harness runs a reader many times in one
// process.  AvantLectureEntrees and AvantPremierPas: called right before the
// start-up reads the inputs, and once start-up is complete, before the first
// step (the map loaded, the map file closed); they must not write to standard
// output.  ObservateurCle: told of the key scan (input/input.h), for tools
// that explain a parameter file.
struct Crochets {
  void (*RetourSurErreur)() = nullptr;
  void (*AvantLectureEntrees)() = nullptr;
  void (*AvantPremierPas)() = nullptr;
  void (*ObservateurCle)(const char* cle, const void* cible, long debut, long fin) = nullptr;
  // Whether the explanations of a refusal go to standard error (a tool that
  // gives its own, the check, turns them off).
  bool ExplicationsSurErreurStandard = true;
};
extern Crochets crochets;

// Prints one line (printf format, the text carries its own line feed), releases
// every array and exits with status 1. Every failure of the run goes through here.
[[noreturn]] void ArretSurErreur(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Writes a message of the run on standard error (printf format, the text
// carries its own line feed) with SIGPIPE ignored, so that a standard error
// whose reader has gone fails the write instead of killing the run.  Nothing
// is written while crochets.ExplicationsSurErreurStandard is false (a tool that gives
// its own explanations turns them off).
void EcritureErreurStandard(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// While an object of this class lives, SIGPIPE is ignored: a write to a pipe
// whose reader has gone fails (EPIPE) instead of ending the process.  For
// messages on standard error, which must never stop a run.
class SigpipeIgnored {
 public:
  SigpipeIgnored();
  ~SigpipeIgnored();
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  void (*previous_)(int);
};

// Releases every array and exits with status 1, printing nothing (through
// RetourSurErreur when it is set, like ArretSurErreur).
[[noreturn]] void ArretSansMessage();

// The release of everything the run holds.  Each subsystem that creates
// memory inscribes, once, the routine that releases its own (safe at any
// point, pointers left null); LiberationMemoire calls every inscribed routine,
// so the error routine needs to know none of them.  InscriptionLiberation
// returns true, for use in a namespace-scope initializer.
bool InscriptionLiberation(void (*liberation)());
void LiberationMemoire();

// Truncation toward zero saturated to the signed 32-bit range; NaN gives 0.
int TronqueEntier(double valeur);

// dest = a + b (+ c), refused with "Error: path too long: ..." when the result
// does not fit in taille bytes (terminator included).
void ConstruireChemin(char* dest, std::size_t taille, const char* a, const char* b,
                      const char* c = nullptr);

// Array orientations: '1' or 'X', elements one after another along y on the
// line x = Position1; '2' or 'Y', along x on the line y = Position2.
inline bool OrientationSelonY(char o) { return o == '1' || o == 'X'; }
inline bool OrientationSelonX(char o) { return o == '2' || o == 'Y'; }

// Reads one little-endian 32-bit integer into *valeur; false, *valeur
// unchanged, when the file has no four more bytes.
bool LectureEntier32(std::FILE* f, int* valeur);

// Kernels with fewer nodes than this run on the calling thread alone: below
// it, starting the thread team costs more than the work it would share.
constexpr long long SeuilParallele = 1 << 11;
