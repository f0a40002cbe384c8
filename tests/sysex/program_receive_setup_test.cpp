/*
 * Checks the default receive settings and that Set stores a value exactly when the parameter
 * number is known and the value in its range, returning whether it did.
 */
#include "sysex/program_receive_setup.h"

#include <gtest/gtest.h>

namespace vzor {
namespace {

TEST(ProgramReceiveSetup, DefaultsAreOmniWithExclusiveOn) {
  const ProgramReceiveSetup s;
  EXPECT_EQ(s.basicChannel, 16);
  EXPECT_EQ(s.programChangeMode, 0);
  EXPECT_FALSE(s.memoryProtect);
  EXPECT_TRUE(s.exclusive);
}

TEST(ProgramReceiveSetup, SetStoresOnlyKnownParametersInRange) {
  struct Case {
    int parameter, value;
    bool stored;
  };
  const Case cases[] = {
      {1, 0, true},   {1, 16, true}, {1, 17, false}, {1, -1, false}, {3, 2, true}, {3, 3, false},
      {7, 0, true},   {7, 2, false}, {8, 1, true},   {8, 2, false},  {2, 0, false}, {9, 1, false},
  };
  for (const Case& c : cases) {
    ProgramReceiveSetup s;
    // Channel 5 and mode 1 are not among the accepted values below, so a stored value always shows
    // as a change; with the default 16, storing {1, 16} would look like a refusal.
    s.basicChannel = 5;
    s.programChangeMode = 1;
    const ProgramReceiveSetup before = s;
    EXPECT_EQ(s.Set(c.parameter, c.value), c.stored) << c.parameter << "=" << c.value;
    const bool changed = s.basicChannel != before.basicChannel || s.programChangeMode != before.programChangeMode ||
                         s.memoryProtect != before.memoryProtect || s.exclusive != before.exclusive;
    EXPECT_EQ(changed, c.stored) << c.parameter << "=" << c.value;
  }
}

}  // namespace
}  // namespace vzor
