// The console lines: progress with its remaining-time estimate, and the total
// computation time.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "input/input.h"
#include "run/run.h"

TEST(Console, DurationSplitsIntoWholeHoursMinutesSeconds) {
  int h, m, s;
  DecoupageDuree(3725, &h, &m, &s);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(s, 5);
  DecoupageDuree(201, &h, &m, &s);
  EXPECT_EQ(h * 10000 + m * 100 + s, 321);
  DecoupageDuree(0.9, &h, &m, &s);
  EXPECT_EQ(h + m + s, 0);
}

TEST(Console, TotalTimeIsRightAlignedInItsFields) {
  deroulement.TempsDebut = std::time(nullptr) - 3725;
  testing::internal::CaptureStdout();
  AffichageDureeSimul();
  const std::string ligne = testing::internal::GetCapturedStdout();
  // Allow the clock to tick once between the two readings.
  EXPECT_TRUE(std::regex_match(ligne, std::regex("Total computation time:   1h  2min  [56]sec \n"))) << ligne;
  EXPECT_GE(deroulement.TempsRestant, 3725.0);
}

TEST(Console, ProgressLineEstimatesTheRemainingTime) {
  // 201 steps of 0.05 us, right after step 0 with one second elapsed: 1 * (202/1 - 1) = 201 s.
  parametres.IndiceTempsMax = 201;
  parametres.DeltaT = 0.05;
  IndiceTemps = 0;
  deroulement.TempsDebut = std::time(nullptr) - 1;
  testing::internal::CaptureStdout();
  AffichageTempsRestant();
  const std::string ligne = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ligne == "\nComputed: 0.0/10.0 us <--> Step: 0/200   Remaining time: 0h 3m 21s " ||
              ligne == "\nComputed: 0.0/10.0 us <--> Step: 0/200   Remaining time: 0h 6m 42s ")
      << ligne;
  parametres.IndiceTempsMax = 0;
  parametres.DeltaT = 0;
}
