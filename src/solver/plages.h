// Runs of constant material along a row of the map.  The fast kernels form a
// coefficient once per run, with the same operations on the same inputs as at
// every node, and sweep the run with a plain loop the compiler vectorises.
#pragma once

#include <cstdint>
#include <cstring>

// First index k in (debut, fin] whose material differs from ligne[debut], fin
// when the run reaches it.  Eight cells are compared at a time (little-endian
// words: the lowest differing byte is the first differing cell).
inline int FinPlage(const unsigned char* ligne, int debut, int fin) {
  const unsigned char m = ligne[debut];
  const std::uint64_t motif = 0x0101010101010101ull * m;
  int k = debut + 1;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; k + 8 <= fin; k += 8) {
    std::uint64_t mot;
    std::memcpy(&mot, ligne + k, sizeof mot);
    const std::uint64_t ecart = mot ^ motif;
    if (ecart != 0) return k + (__builtin_ctzll(ecart) >> 3);
  }
#else
  (void)motif;  // other byte orders: one cell at a time
#endif
  while (k < fin && ligne[k] == m) k++;
  return k;
}

// Same, for two rows at once: the run on which both keep their material.
inline int FinPlage2(const unsigned char* a, const unsigned char* b, int debut, int fin) {
  const int ea = FinPlage(a, debut, fin);
  const int eb = FinPlage(b, debut, ea);
  return eb;
}
