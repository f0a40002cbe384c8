/*
 * Checks that a mixer target index splits into part index / 4 + 1 and function index % 4, so 6 is
 * the mute of part 2.
 */
#include "performance/mixer_target_name.h"

#include <gtest/gtest.h>

namespace vzor {
namespace {

TEST(MixerTargetName, PartAndFunctionOfEachTarget) {
  EXPECT_EQ(PerformanceMixerTargetName(0), "part1.pan");
  EXPECT_EQ(PerformanceMixerTargetName(5), "part2.volume");
  EXPECT_EQ(PerformanceMixerTargetName(6), "part2.mute");
  EXPECT_EQ(PerformanceMixerTargetName(31), "part8.solo");
  // Outside 0..31 the name is empty.
  EXPECT_EQ(PerformanceMixerTargetName(32), "");
  EXPECT_EQ(PerformanceMixerTargetName(-1), "");
}

}  // namespace
}  // namespace vzor
