// The time loop's own barrier: a bounded spin, then a futex.  It leaves the
// runtime's settings alone: the user's OMP_WAIT_POLICY and GOMP_SPINCOUNT
// keep their meaning, and with neither set the threads spin a bounded time.
#include "common/attente.h"

#include <linux/futex.h>
#include <omp.h>
#include <sched.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// "infinite", "infinity" or a count with an optional k, M, G, T suffix;
// -1 when it is neither.
long long LectureTours(const char* texte) {
  while (std::isspace(static_cast<unsigned char>(*texte))) texte++;
  if (strncasecmp(texte, "infinite", 8) == 0 || strncasecmp(texte, "infinity", 8) == 0) return LLONG_MAX;
  char* fin = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(texte, &fin, 10);
  if (fin == texte || errno != 0 || *texte == '-') return -1;
  unsigned long long facteur = 1;
  switch (*fin) {
    case 'k': case 'K': facteur = 1000ULL; fin++; break;
    case 'M': facteur = 1000000ULL; fin++; break;
    case 'G': facteur = 1000000000ULL; fin++; break;
    case 'T': facteur = 1000000000000ULL; fin++; break;
    default: break;
  }
  while (std::isspace(static_cast<unsigned char>(*fin))) fin++;
  if (*fin != '\0') return -1;
  if (n > static_cast<unsigned long long>(LLONG_MAX) / facteur) return LLONG_MAX;
  return static_cast<long long>(n * facteur);
}

struct Reglage {
  long long tours;      // rounds, the team fitting on the processors
  long long surcharge;  // rounds when it does not
  int processeurs;      // processors the process may use
};

Reglage LectureReglage() {
  Reglage r{ToursAttente, 100, 0};
  const char* politique = std::getenv("OMP_WAIT_POLICY");
  if (politique != nullptr && strcasecmp(politique, "active") == 0) {
    r.tours = 30000000000LL;
    r.surcharge = 1000;
  } else if (politique != nullptr && strcasecmp(politique, "passive") == 0) {
    r.tours = r.surcharge = 0;
  }
  const char* compte = std::getenv("GOMP_SPINCOUNT");
  const long long n = compte != nullptr ? LectureTours(compte) : -1;
  if (n >= 0) {
    r.tours = n;
    if (n < r.surcharge) r.surcharge = n;
  }
  cpu_set_t permis;
  if (sched_getaffinity(0, sizeof permis, &permis) == 0) r.processeurs = CPU_COUNT(&permis);
  return r;
}

}  // namespace

long long ToursAttenteEquipe(int equipe) {
  static const Reglage reglage = LectureReglage();
  return reglage.processeurs > 0 && equipe > reglage.processeurs ? reglage.surcharge : reglage.tours;
}

void Barriere::Attendre(int equipe, long long tours) {
  if (equipe <= 1) return;
  const int generation = generation_.load(std::memory_order_acquire);
  if (arrivees_.fetch_add(1, std::memory_order_acq_rel) == equipe - 1) {
    // The last one: the others are all waiting on this generation.
    arrivees_.store(0, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_seq_cst);
    if (dormeurs_.load(std::memory_order_seq_cst) > 0)
      syscall(SYS_futex, reinterpret_cast<int*>(&generation_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    return;
  }
  for (long long k = 0; k < tours; k++) {
    if (generation_.load(std::memory_order_acquire) != generation) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  dormeurs_.fetch_add(1, std::memory_order_seq_cst);
  while (generation_.load(std::memory_order_seq_cst) == generation)
    syscall(SYS_futex, reinterpret_cast<int*>(&generation_), FUTEX_WAIT_PRIVATE, generation, nullptr, nullptr, 0);
  dormeurs_.fetch_sub(1, std::memory_order_relaxed);
}

namespace {
Barriere barriereEquipe;
}  // namespace

void AttenteEquipe() {
  const int equipe = omp_get_num_threads();
  barriereEquipe.Attendre(equipe, ToursAttenteEquipe(equipe));
}
