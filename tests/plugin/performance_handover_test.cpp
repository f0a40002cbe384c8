/*
 * Runs edits, publications, audio blocks and idle ticks on a single thread and compares the UI's
 * copy of a Performance with the audio side's. An accepted edit changes the UI copy at once and
 * goes into a queue and a log. A processed block empties the queue into the audio copy; an idle
 * tick then adopts that copy and replays the logged edits it lacks. A publication hands over a
 * whole new state and makes the commands queued before it stale. The helpers that read or publish
 * the model lock the state mutex themselves, so a caller must not hold it.
 */
#include <cstring>
#include <deque>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "plugin_fixture.h"

namespace vzor {
namespace {

// Compares raw bytes, so a field added to PerformanceState is covered without a change here, and
// any padding counts as well.
bool Same(const PerformanceState& a, const PerformanceState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sets four fields only; hasVoice and the rest stay as the default constructor leaves them.
PerformanceCommand Cmd(int kind, int part, int param, int value) {
  PerformanceCommand c;
  c.kind = kind;
  c.part = part;
  c.param = param;
  c.value = value;
  return c;
}

// Puts a Performance in force on the UI side and publishes it.
uint64_t Activate(Kelvorin& k, const PerformanceState& state) {
  // One lock spans the model write, the publication and the stored generation, so no other holder
  // of the mutex can see a state paired with the wrong generation.
  std::lock_guard<std::mutex> lock(k.StateMutex());
  PerformanceModel& m = k.Model();
  m.activePerformance = state;
  m.performanceActive = true;
  m.performanceGeneration = k.PublishPerformance(state, true);
  return m.performanceGeneration;
}

PerformanceState UiCopy(Kelvorin& k) {
  std::lock_guard<std::mutex> lock(k.StateMutex());
  return k.Model().activePerformance;
}

// The three parts total 4 + 2 + 2 = 8 notes, which leaves the MaxNotes checks no room under the
// default limit.
PerformanceState FourTwoTwo() {
  PerformanceState s;
  s.pced.parts[0].maxNotes = 4;
  s.pced.parts[1].maxNotes = 2;
  s.pced.parts[2].maxNotes = 2;
  return s;
}

// The return value is 0 for an accepted edit, 1 for a refused one and 2 when there is no room for
// it.
TEST(PerformanceHandover, GenerationTextAndLimits) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  EXPECT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdVolume, 0, -1, 5), ""), 1);  // Single mode
  const uint64_t first = Activate(k, FourTwoTwo());
  const uint64_t second = Activate(k, FourTwoTwo());
  // The second activation replaced the first generation, so an edit that still names the first is
  // refused.
  EXPECT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdVolume, 0, -1, 5), std::to_string(first)), 1);
  EXPECT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdVolume, 0, -1, 5), "x"), 1);
  EXPECT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdVolume, 0, -1, 5), std::to_string(second)), 0);
  EXPECT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdVolume, 0, -1, 6), ""), 0);
  EXPECT_EQ(UiCopy(k).pced.parts[0].volume, 6);
  // Part 0 at 5 would bring the three parts to 5 + 2 + 2 = 9 notes: refused by default, accepted
  // with a limit of 16. Lowering it to 3 afterwards gives 7, which fits the default again.
  EXPECT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdMaxNotes, 0, -1, 5), ""), 1);
  EXPECT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdMaxNotes, 0, -1, 5), "", 16), 0);
  EXPECT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdMaxNotes, 0, -1, 3), ""), 0);
  EXPECT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdMicroTune, 0, -1, 1), ""), 1);  // no octave table
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    EXPECT_TRUE(k.Model().performanceDirty);
  }
  // A program-table edit also sets the plug-in's table.
  EXPECT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdProgramTable, -1, 3, 170), ""), 0);
  std::lock_guard<std::mutex> lock(k.StateMutex());
  EXPECT_EQ(k.Model().programChangeTable.entries[3], 170);
  EXPECT_EQ(k.Model().programChangeTable.set[3], 1);
}

TEST(PerformanceHandover, FullLogRefusesEvenWithAnEmptyQueue) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  Activate(k, FourTwoTwo());
  // 256 accepted edits fill the log exactly; the modulo keeps the volume within 0 to 99.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdVolume, 0, -1, i % 100), ""), 0) << i;
  k.ProcessBlock(nullptr, nullptr, 0);  // the audio thread empties the queue
  // With the queue shown to be empty, the refusal on the next line can only come from the log:
  // consuming an edit does not free its log entry.
  EXPECT_EQ(k.PerformanceCommands().Front(nullptr), nullptr);
  EXPECT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdVolume, 0, -1, 1), ""), 2);
  k.OnIdle();  // adoption confirms the log
  EXPECT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdVolume, 0, -1, 1), ""), 0);
  EXPECT_EQ(UiCopy(k).pced.parts[0].volume, 1);
}

TEST(PerformanceHandover, QueuedCommandBeforeAPublicationIsStale) {
  // Both publications come after the queued volume edit, but only the one built from the UI copy
  // already contains it. The fresh one shows whether the stale command was dropped: had it been
  // applied, part 1 would read 42 instead of the default 99.
  for (bool fromUiCopy : {true, false}) {
    test::PluginHost p;
    Kelvorin& k = p.plug();
    Activate(k, FourTwoTwo());
    k.ProcessBlock(nullptr, nullptr, 0);
    ASSERT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdVolume, 1, -1, 42), ""), 0);
    Activate(k, fromUiCopy ? UiCopy(k) : FourTwoTwo());
    k.ProcessBlock(nullptr, nullptr, 0);
    EXPECT_EQ(k.PerformanceCommands().Front(nullptr), nullptr);  // dropped, not applied
    EXPECT_EQ(k.AudioPerformance().state.pced.parts[1].volume, fromUiCopy ? 42 : 99);
  }
}

TEST(PerformanceHandover, AdoptionReplaysEditsInFlight) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  Activate(k, FourTwoTwo());
  ASSERT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdVolume, 0, -1, 10), ""), 0);
  k.ProcessBlock(nullptr, nullptr, 0);
  ASSERT_EQ(k.SubmitUiPerformanceCommand(Cmd(kCmdDetune, 0, -1, 3), ""), 0);  // in flight
  // The audio copy adopted here has volume 10 but not yet detune 3. Without the replay from the
  // log, the UI would fall back to the default detune of 7 until the next adoption.
  k.OnIdle();
  PerformanceState ui = UiCopy(k);
  EXPECT_EQ(ui.pced.parts[0].volume, 10);
  EXPECT_EQ(ui.pced.parts[0].detune, 3);
  EXPECT_EQ(k.AudioPerformance().state.pced.parts[0].detune, 7);
  k.ProcessBlock(nullptr, nullptr, 0);
  k.OnIdle();
  EXPECT_TRUE(Same(UiCopy(k), k.AudioPerformance().state));
}

TEST(PerformanceHandover, NameEdits) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  const char renamed[10] = {'V', 'Z', 'O', 'R', ' ', 'P', 'E', 'A', 'B', 'C'};
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    k.Model().performanceDormant = true;
  }
  k.SubmitPerformanceNameEdit(renamed);  // Single mode: straight into the dormant one
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    EXPECT_EQ(std::memcmp(k.Model().dormantPerformance.pced.name, renamed, 10), 0);
  }
  Activate(k, FourTwoTwo());
  // The audio side does not run after this, so the pushed commands stay in the queue for
  // inspection.
  const uint64_t before = k.PerformanceCommands().PushCount();
  k.SubmitPerformanceNameEdit(renamed);
  // One command is pushed per character that differs, with its position in param. Three pushes
  // starting at position 7 cover positions 7 to 9; the first seven characters already match the
  // default name.
  EXPECT_EQ(k.PerformanceCommands().PushCount(), before + 3);
  const PerformanceCommand* c = k.PerformanceCommands().Front(nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, kCmdName);
  EXPECT_EQ(c->param, 7);
  EXPECT_EQ(std::memcmp(UiCopy(k).pced.name, renamed, 10), 0);
  k.SubmitPerformanceNameEdit(renamed);  // equal: nothing
  EXPECT_EQ(k.PerformanceCommands().PushCount(), before + 3);
}

TEST(PerformanceHandover, SysExEditsPickInternalVoices) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  Activate(k, FourTwoTwo());
  PerformanceCommand voice = Cmd(kCmdVoiceNumber, 0, -1, 5);
  EXPECT_FALSE(k.SubmitSysExPerformanceCommand(voice));  // no bank received
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    k.Model().internalVmemBank.received = true;
    // Marks voice 5 with an algorithm value that can be recognised once the voice has been copied
    // into part 0.
    k.Model().internalVmemBank.voices[5][kAlgorithm] = 4;
  }
  EXPECT_TRUE(k.SubmitSysExPerformanceCommand(voice));
  // The bank holds voices 0 to 31, so 32 is the first number out of range.
  voice.value = 32;
  EXPECT_FALSE(k.SubmitSysExPerformanceCommand(voice));
  const PerformanceState ui = UiCopy(k);
  EXPECT_EQ(ui.partVoices[0][kAlgorithm], 4);
  EXPECT_EQ(ui.pced.parts[0].voiceNumber, 5);
  std::lock_guard<std::mutex> lock(k.StateMutex());
  // Unlike an edit from the UI, an accepted SysEx edit leaves the Performance unmarked.
  EXPECT_FALSE(k.Model().performanceDirty);
}

// Random schedules of submissions, publications, audio blocks and adoptions
// against a reference: the UI copy is always the last publication plus every
// accepted edit since, and once the queue is drained and adopted it equals
// the audio copy.
PerformanceCommand RandomCommand(std::mt19937& rng) {
  PerformanceCommand c;
  c.kind = static_cast<int>(rng() % 28);
  // Gives parts 0 to 8 and now and then one less, so -1 and an index past the eight parts both
  // occur.
  c.part = static_cast<int>(rng() % 9) - (rng() % 16 == 0 ? 1 : 0);
  c.param = static_cast<int>(rng() % 130) - 1;
  const int range[] = {100, 4, 100, 49, 15, 2, 4, 17, 128, 128, 9, 160, 201, 2, 2, 2, 2, 13, 2, 4, 12, 50, 127, 2, 6976, 6976, 184, 2};
  // Draws from -1 up to and including the table entry: an entry of 100 gives -1 to 100, so values
  // just outside 0 to 99 are tried too. The table needs one entry for each of the 28 kinds.
  c.value = static_cast<int>(rng() % static_cast<unsigned>(range[c.kind] + 2)) - 1;
  if (c.kind == kCmdMicroTuneOctave || c.kind == kCmdMicroTuneFull) c.value = 800 + static_cast<int>(rng() % 6300);
  if (c.kind == kCmdVoiceNumber || c.kind == kCmdPartVoice) c.hasVoice = rng() % 4 != 0;
  if (c.kind == kCmdVoiceParam) c.value = static_cast<int>(rng() % 8);
  return c;
}

TEST(PerformanceHandover, ModelOfRandomSchedules) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  std::mt19937 rng(2414);
  auto base = std::make_unique<PerformanceState>();
  std::vector<PerformanceCommand> accepted;
  bool active = false;
  int acceptedTotal = 0;
  for (int step = 0; step < 40000; ++step) {
    const unsigned action = rng() % 100;
    if (action < 70) {
      const int r = k.SubmitUiPerformanceCommand(RandomCommand(rng), "", rng() % 2 ? 8 : 32);
      if (r == 0) {
        ++acceptedTotal;
        ASSERT_TRUE(active);
        std::lock_guard<std::mutex> lock(k.StateMutex());
        // Takes the edit as logged, not as generated, so the reference applies the same command
        // that a replay would.
        accepted.push_back(k.Model().commandLog.entries[k.Model().commandLog.count - 1].command);
      }
      if (!active) { ASSERT_EQ(r, 1); }
    } else if (action < 73) {
      // A publication, built from the UI copy or a fresh Performance; now
      // and then Single mode.
      const bool enable = rng() % 5 != 0;
      std::lock_guard<std::mutex> lock(k.StateMutex());
      PerformanceModel& m = k.Model();
      if (rng() % 2) *base = m.activePerformance;
      else *base = FourTwoTwo();
      m.activePerformance = *base;
      m.performanceActive = enable;
      m.performanceGeneration = k.PublishPerformance(*base, enable);
      active = enable;
      // Edits accepted earlier are either already part of the new base or discarded with the old
      // state; keeping them would apply them to the reference a second time or wrongly.
      accepted.clear();
    } else if (action < 88) {
      k.ProcessBlock(nullptr, nullptr, 0);
    } else {
      k.OnIdle();
    }
    // The reference: the publication plus every accepted edit.
    if (active) {
      auto expected = std::make_unique<PerformanceState>(*base);
      for (const PerformanceCommand& c : accepted) PerformanceCommand::ApplyTo(c, *expected);
      // Checked after every step, so an adoption that loses an edit, or a refused command that
      // still changes the UI copy, fails at the step that caused it.
      ASSERT_TRUE(Same(UiCopy(k), *expected)) << "step " << step;
    }
  }
  k.ProcessBlock(nullptr, nullptr, 0);
  k.ProcessBlock(nullptr, nullptr, 0);
  k.OnIdle();
  if (active) { EXPECT_TRUE(Same(UiCopy(k), k.AudioPerformance().state)); }
  // Without adoptions confirming the log, edits would stop at 256.
  EXPECT_GT(acceptedTotal, 2000);
}

}  // namespace
}  // namespace vzor
