#include "plugin/performance_model.h"

#include <gtest/gtest.h>

#include "performance/performance_command.h"
#include "plugin_fixture.h"

namespace vzor {
namespace {

TEST(PerformanceModel, DefaultAtConstruction) {
  test::PluginHost p;
  std::lock_guard<std::mutex> lock(p.plug().StateMutex());
  const PerformanceModel& m = p.plug().Model();
  EXPECT_FALSE(m.performanceActive);
  EXPECT_TRUE(m.performancePath.empty());
  EXPECT_FALSE(m.performanceDirty);
  EXPECT_EQ(m.performanceGeneration, 0u);
  EXPECT_TRUE(PerformanceState::IsValid(m.activePerformance));
  EXPECT_FALSE(m.pmemBank.received);
  EXPECT_EQ(m.internalVmemBank.Voice(0), nullptr);
  for (uint8_t s : m.programChangeTable.set) EXPECT_EQ(s, 0);
}

TEST(PerformanceModel, ProgramTableCommandSetsOnlyValidEntries) {
  struct Case { int kind, param, value; bool sets; };
  const Case cases[] = {
      {kCmdProgramTable, 0, 0, true}, {kCmdProgramTable, 127, 183, true},
      {kCmdProgramTable, 128, 5, false}, {kCmdProgramTable, -1, 5, false},
      {kCmdProgramTable, 4, 184, false}, {kCmdProgramTable, 4, -1, false},
      {kCmdMicroTuneFull, 4, 100, false}, {kCmdName, 4, 100, false},
  };
  for (const Case& c : cases) {
    PerformanceModel m;
    PerformanceCommand command;
    command.kind = c.kind;
    command.param = c.param;
    command.value = c.value;
    ApplyProgramTableCommand(m, command);
    int set = 0;
    for (uint8_t s : m.programChangeTable.set) set += s;
    EXPECT_EQ(set, c.sets ? 1 : 0) << c.kind << " " << c.param << " " << c.value;
    if (c.sets) EXPECT_EQ(m.programChangeTable.entries[c.param], c.value);
  }
}

}  // namespace
}  // namespace vzor
