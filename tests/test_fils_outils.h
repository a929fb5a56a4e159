// Shared by the tests of whole runs on several thread counts: the same run
// on 1 .. N threads must write the same bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

// Calls lance(t) for t = 1 .. fils (the run on t threads: its directory, or
// "" when it failed) and expects each of `fichiers` to be written by the
// one-thread run and to hold the same bytes on every other count; `quoi`
// names the case in the failures.  Returns the one-thread run's directory
// ("" on a failed run).
template <class Lance>
std::string MemesOctetsSurLesFils(const std::vector<std::string>& fichiers, Lance lance,
                                  const std::string& quoi = "", int fils = 3) {
  std::vector<std::vector<char>> premiers;
  std::string premier;
  for (int t = 1; t <= fils; t++) {
    const std::string d = lance(t);
    EXPECT_FALSE(d.empty()) << quoi << ", threads " << t;
    if (d.empty()) return "";
    if (t == 1) premier = d;
    for (size_t k = 0; k < fichiers.size(); k++) {
      const std::vector<char> octets = harness::LireFichier(d + fichiers[k]);
      if (t == 1) {
        premiers.push_back(octets);
        EXPECT_GT(octets.size(), 0u) << fichiers[k] << ", " << quoi;
      } else {
        EXPECT_EQ(octets, premiers[k]) << fichiers[k] << ", " << quoi << ", threads " << t;
      }
    }
  }
  return premier;
}
