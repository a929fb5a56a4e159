// Pieces of the recording subsystem shared between its source files.
#pragma once

#include <cstdio>
#include <string>

// An output file being written.  A reader of the run directory must only ever
// see a complete file, the previous one or the new one: the data go to the
// final path followed by ".part", in the same folder, and that file is renamed
// over the final path once it has been written and closed.
struct FichierSortie {
  std::FILE* f = nullptr;
  std::string cible;       // the file that is replaced (a link's target)
  std::string temporaire;  // empty when written in place
};

// Opens the output for writing ("w+b"); false when it cannot be created.  A
// final path that exists and is not a regular file (a device, a FIFO) is
// written in place, as nothing may be renamed over it.
bool OuvertureSortie(const char* chemin, FichierSortie* sortie);
// Closes the output; when ok (every write succeeded) and the close succeeds,
// puts the new file in place.  Otherwise removes the temporary file, leaving
// the previous content, and returns false.
bool FermetureSortie(FichierSortie* sortie, bool ok);
