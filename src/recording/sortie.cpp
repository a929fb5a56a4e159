// Output files replaced whole.  Receiver files and maximum maps are rewritten
// many times during a run; truncating them in place would leave a reader (or
// the disk after a kill, a full disk or a file-size limit) with a short file
// where a complete one stood.  Writing beside it and renaming is atomic on
// POSIX file systems: the name always holds a complete file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "recording/recording_internal.h"

// The file a path finally names: symbolic links are followed one by one (a
// relative target counts from the link's folder), so that the link itself
// stays and its target is replaced.  Stops at the first name that is not a
// link, existing or not.
static std::string CibleFinale(const std::string& chemin) {
  std::string courant = chemin;
  for (int sauts = 0; sauts < 40; sauts++) {
    struct stat etat;
    if (::lstat(courant.c_str(), &etat) != 0 || !S_ISLNK(etat.st_mode)) return courant;
    std::string lien(static_cast<std::size_t>(etat.st_size > 0 ? etat.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(courant.c_str(), &lien[0], lien.size());
    if (n < 0 || static_cast<std::size_t>(n) >= lien.size()) return courant;
    lien.resize(static_cast<std::size_t>(n));
    if (lien.empty() || lien[0] == '/') {
      courant = lien;
    } else {
      const std::size_t barre = courant.rfind('/');
      courant = (barre == std::string::npos ? std::string() : courant.substr(0, barre + 1)) + lien;
    }
  }
  return courant;
}

bool OuvertureSortie(const char* chemin, FichierSortie* sortie) {
  sortie->cible = CibleFinale(chemin);
  sortie->temporaire.clear();
  struct stat etat;
  const bool special = ::stat(sortie->cible.c_str(), &etat) == 0 && !S_ISREG(etat.st_mode);
  if (special) {
    sortie->f = std::fopen(sortie->cible.c_str(), "w+b");
  } else {
    sortie->temporaire = sortie->cible + ".part";
    sortie->f = std::fopen(sortie->temporaire.c_str(), "w+b");
  }
  return sortie->f != nullptr;
}

bool FermetureSortie(FichierSortie* sortie, bool ok) {
  if (sortie->f != nullptr && std::fclose(sortie->f) != 0) ok = false;
  sortie->f = nullptr;
  if (sortie->temporaire.empty()) return ok;
  if (ok && std::rename(sortie->temporaire.c_str(), sortie->cible.c_str()) != 0) ok = false;
  if (!ok) std::remove(sortie->temporaire.c_str());
  return ok;
}
