/*
 * Checks the Performance part of the plug-in's model: its values at construction, the command that
 * writes one program table entry, and the SysEx dumps built from the active Performance. The tests
 * that go through a plug-in object hold StateMutex for their whole body, because they touch the
 * model directly. The command test works on a bare PerformanceModel and needs neither host nor
 * lock.
 */
#include "plugin/performance_model.h"

#include <gtest/gtest.h>

#include "performance/performance_command.h"
#include "plugin_fixture.h"
#include "sysex/sysex_messages.h"

namespace vzor {
namespace {

TEST(PerformanceModel, DefaultAtConstruction) {
  test::PluginHost p;
  std::lock_guard<std::mutex> lock(p.plug().StateMutex());
  const PerformanceModel& m = p.plug().Model();
  EXPECT_FALSE(m.performanceActive);
  // Init SINGLE is set aside as the dormant Performance.
  EXPECT_TRUE(m.performanceDormant);
  EXPECT_EQ(m.performancePath, "- Initialize/Init SINGLE.klp");
  EXPECT_FALSE(m.performanceDirty);
  EXPECT_EQ(m.performanceGeneration, 0u);
  EXPECT_TRUE(PerformanceState::IsValid(m.activePerformance));
  EXPECT_FALSE(m.pmemBank.received);
  EXPECT_EQ(m.internalVmemBank.Voice(0), nullptr);
  for (uint8_t s : m.programChangeTable.set) EXPECT_EQ(s, 0);
}

TEST(PerformanceModel, ProgramTableCommandSetsOnlyValidEntries) {
  struct Case { int kind, param, value; bool sets; };
  // Entry numbers run from 0 to 127 and values from 0 to 183, so the cases take both ends and one
  // step past each. The last two are in range but carry another command kind.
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
    // Summing the flags of the whole table also catches a write that lands on a wrong entry.
    for (uint8_t s : m.programChangeTable.set) set += s;
    EXPECT_EQ(set, c.sets ? 1 : 0) << c.kind << " " << c.param << " " << c.value;
    if (c.sets) { EXPECT_EQ(m.programChangeTable.entries[c.param], c.value); }
  }
}

}  // namespace
}  // namespace vzor

namespace vzor {
namespace {

TEST(PerformanceModel, TableSysExOfTheActivePerformance) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  std::lock_guard<std::mutex> lock(k.StateMutex());
  PerformanceModel& m = k.Model();
  m.activePerformance.tuning.Reset(kOctaveTable);
  EXPECT_TRUE(k.BuildTableSysEx("octave", 0).empty());  // no Performance in force
  m.performanceActive = true;
  struct Case { const char* kind; size_t size; Tx81zMessageKind expected; };
  const Case cases[] = {
      {"octave", 42, Tx81zMessageKind::OctaveTuningBulk}, {"full", 0, Tx81zMessageKind::NotTx81z},
      {"chord", 73, Tx81zMessageKind::EffectBulk}, {"program", 274, Tx81zMessageKind::ProgramTableBulk},
      {"Chord", 0, Tx81zMessageKind::NotTx81z}, {"", 0, Tx81zMessageKind::NotTx81z},
  };
  // "full" gives nothing here because the tuning was reset to the octave table, and "Chord" gives
  // nothing because kinds are matched by case.
  for (const Case& c : cases) {
    const std::vector<uint8_t> m2 = k.BuildTableSysEx(c.kind, 2);
    ASSERT_EQ(m2.size(), c.size) << c.kind;
    if (c.size == 0) continue;
    const SysExClassification r = ClassifySysEx(m2.data(), m2.size());
    EXPECT_EQ(r.kind, c.expected) << c.kind;
    EXPECT_TRUE(r.checksumOk);
    EXPECT_EQ(r.channel, 2);
  }
  m.activePerformance.tuning.Reset(kFullTable);
  m.activePerformance.tuning.SetEntry(kFullTable, 127, 6975);
  const std::vector<uint8_t> full = k.BuildTableSysEx("full", 0);
  ASSERT_EQ(full.size(), 274u);
  // Entry 127 sits at 16 + 2 * 127 and is split by 64: 6975 = 108 * 64 + 63.
  EXPECT_EQ(full[16 + 254], 108);
  EXPECT_EQ(full[16 + 255], 63);
  m.activePerformance.programTable[1] = 183;
  const std::vector<uint8_t> program = k.BuildTableSysEx("program", 0);
  // Program entries split by 128 instead: 183 = 1 * 128 + 55.
  EXPECT_EQ(program[16 + 2], 1);
  EXPECT_EQ(program[16 + 3], 183 - 128);
}

}  // namespace
}  // namespace vzor
