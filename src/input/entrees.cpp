// Opening of the run's input files.  Only a regular file counts as present:
// a directory of the same name must not hide the other parameter-file name,
// and a FIFO or a device (which never ends, or blocks until a writer comes)
// must not be read as a parameter file, a map, a signal or a field.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "input/input.h"

std::FILE* OuvertureEntree(const char* chemin) {
  // Non-blocking, so that opening a FIFO without a writer returns at once;
  // the type is then read from the descriptor itself, not from the name.
  const int fd = ::open(chemin, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat etat;
  if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  const int drapeaux = ::fcntl(fd, F_GETFL);
  if (drapeaux != -1) ::fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) ::close(fd);
  return f;
}
