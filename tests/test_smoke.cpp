#include <gtest/gtest.h>
#include "solver/solver.h"
TEST(Smoke, HarmonicMeanOfEqualValuesIsTheValue) { EXPECT_DOUBLE_EQ(MoyenneHarmonique2(3.0, 3.0), 3.0); }
