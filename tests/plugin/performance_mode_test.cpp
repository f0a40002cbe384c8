// Single and Performance mode: the dormant Performance, the two effect sets
// under FX Chain Lock, the dip, the program table copy, the restore point
// capture and the Performance state message.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/file_io.h"
#include "editor/message_tags.h"
#include "presets/builtin_performances.h"
#include "presets/preset_library.h"
#include "plugin_fixture.h"
#include "support/log_mark.h"

namespace vzor {
namespace {

using nlohmann::json;
using test::LogMark;
using test::PluginHost;

// Parameter numbers, not positions in an FxBlock: BlockWith subtracts kParamFxFirst, so these two
// land at positions 1 and 2.
constexpr int kFxValue0 = kParamFxFirst + 1;  // slot 1, first value
constexpr int kFxValue1 = kParamFxFirst + 2;

// Builds a block that is zero except for one value. The index must be an effect parameter's
// number; one below kParamFxFirst would wrap to a huge position in the cast.
FxBlock BlockWith(int index, double value) {
  FxBlock b{};
  b[static_cast<size_t>(index - kParamFxFirst)] = value;
  return b;
}

// Changes the note counts of parts 0 and 1 only. The casts keep 8 bits, so counts must stay within
// 0 to 255.
PerformanceState TwoParts(int notes1, int notes2) {
  PerformanceState s;
  s.pced.parts[0].maxNotes = static_cast<uint8_t>(notes1);
  s.pced.parts[1].maxNotes = static_cast<uint8_t>(notes2);
  return s;
}

// Holds copies, not references, so a test can compare the model before and after a call without
// keeping the mutex.
struct ModelView {
  bool active, dormant, dirty;
  std::string path;
  uint64_t generation;
  PerformanceState dormantState;
};
// Locks the state mutex, so it must not be called by code that already holds it. The copy is
// complete before the lock is released.
ModelView View(Kelvorin& k) {
  std::lock_guard<std::mutex> lock(k.StateMutex());
  const PerformanceModel& m = k.Model();
  return {m.performanceActive, m.performanceDormant, m.performanceDirty, m.performancePath, m.performanceGeneration,
          m.dormantPerformance};
}

// Effect values pass through the parameters' conversions: equal to 1e-9.
::testing::AssertionResult SameFx(const FxBlock& a, const FxBlock& b) {
  // Stops at the first value that differs and reports its position with both numbers, which a
  // plain comparison of the blocks would not show.
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::fabs(a[i] - b[i]) > 1e-9) {
      return ::testing::AssertionFailure() << "value " << i << ": " << a[i] << " vs " << b[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// Reads exactly 10 characters, because the name is padded with blanks and needs no terminator;
// "Init" therefore compares with six blanks after it.
std::string ProgramTableName(const PerformanceState& s) { return std::string(s.pced.name, 10); }

// A new instance starts in Single mode but already has a Performance to return to, which is what
// lets SelectPerformance succeed without an earlier activation.
TEST(PerformanceMode, NewInstanceIsSingleWithInitSingleDormant) {
  PluginHost h;
  const ModelView v = View(h.plug());
  EXPECT_FALSE(v.active);
  EXPECT_TRUE(v.dormant);
  EXPECT_FALSE(v.dirty);
  EXPECT_EQ(v.path, "- Initialize/Init SINGLE.klp");
  EXPECT_EQ(ProgramTableName(v.dormantState), "Init      ");
  EXPECT_EQ(v.dormantState.pced.parts[0].maxNotes, 8);
  EXPECT_FALSE(h.plug().PerformanceEffectsInForce());
}

TEST(PerformanceMode, UnreadableBuiltinLeavesNothingDormant) {
  // Must come before the host is built, since the built-in Performance is read during
  // construction. The log mark is also set first, so that it catches the message from there.
  ReplaceBuiltinPerformanceTextForTesting(3, R"({"format": 1})");
  LogMark mark;
  {
    PluginHost h;
    EXPECT_TRUE(mark.Has("Performance: Embedded Init.klp is not a valid Performance"));
    const ModelView v = View(h.plug());
    EXPECT_FALSE(v.dormant);
    EXPECT_TRUE(v.path.empty());
    // Nothing to re-activate: selectPerformance stays in Single mode.
    EXPECT_FALSE(h.plug().SelectPerformance(nullptr));
    EXPECT_FALSE(View(h.plug()).active);
    // A program table received with neither: only the plug-in's table.
    std::lock_guard<std::mutex> lock(h.plug().StateMutex());
    PerformanceModel& m = h.plug().Model();
    m.programChangeTable.entries[5] = 170;
    m.programChangeTable.set[5] = 1;
    // Called with the state mutex held, as in the other tests that use it; the caller has just
    // changed the table under the same lock.
    h.plug().ApplyProgramTableToPerformance();
    EXPECT_EQ(m.programChangeTable.entries[5], 170);
    // The dormant state's entry 5 keeps its default, which is its own index.
    EXPECT_EQ(m.dormantPerformance.programTable[5], 5);
  }
  // The replacement is not tied to the host and would reach later tests. The block above uses
  // EXPECT rather than ASSERT, so a failed check there still gets to this call.
  ReplaceBuiltinPerformanceTextForTesting(3, "");
}

// FX Chain Lock off and on, through activation with the Performance's own
// effects, selecting Single and re-activation.
TEST(PerformanceMode, EffectSetsUnderFxChainLock) {
  // Two effect sets exist, one for Single mode and one for the Performance, and the set not
  // running is parked. Without the lock, a mode change swaps them; with it, the running effects
  // stay and the Performance's set is only stored.
  for (const bool lock : {false, true}) {
    SCOPED_TRACE(lock ? "lock on" : "lock off");
    PluginHost h;
    Kelvorin& k = h.plug();
    h.SetFromUi(kParamFxChainLock, lock ? 1.0 : 0.0);
    k.SetParameterValue(kFxValue0, 0.3);
    k.SetPatchVolume(-3.0, nullptr);
    // Read back after the edits rather than built by hand, so it holds the whole running set,
    // including the values this test never sets.
    const FxBlock single = k.GetFxBlock();
    const FxBlock performance = BlockWith(kFxValue1, 0.7);

    // Activation alone does not install the Performance's effects; the call to
    // ApplyPerformanceEffects below puts them in force.
    k.ActivatePerformance(TwoParts(4, 4), "", false);
    json reply = json::object();
    k.ApplyPerformanceEffects(performance, -6.0, &reply);
    EXPECT_TRUE(k.PerformanceEffectsInForce());
    EXPECT_TRUE(SameFx(k.ParkedPerformanceEffects(), performance));  // stored either way
    if (!lock) {
      EXPECT_TRUE(SameFx(k.GetFxBlock(), performance));
      EXPECT_NEAR(k.PatchVolumeDb(), -6.0, 1e-6);
      EXPECT_TRUE(SameFx(k.ParkedSingleEffects(), single));
      EXPECT_NEAR(k.ParkedSinglePatchVolumeDb(), -3.0, 1e-6);
      EXPECT_TRUE(reply.contains("106"));
      // The reply lists changed parameters under their number as text. With the lock on nothing
      // changes, so the reply stays an empty object.
      EXPECT_DOUBLE_EQ(reply.value(std::to_string(kFxValue1), -1.0), 0.7);
    } else {
      EXPECT_TRUE(SameFx(k.GetFxBlock(), single));
      EXPECT_NEAR(k.PatchVolumeDb(), -3.0, 1e-6);
      EXPECT_EQ(reply, json::object());
    }
    // Installing a set is not an edit, although it moves the same parameters that a user would.
    EXPECT_FALSE(k.PerformanceEffectsEdited());

    // An effect edit in the Performance marks it; leaving stores it only
    // without the lock.
    k.SetParameterValue(kFxValue0, 0.55);
    EXPECT_TRUE(k.PerformanceEffectsEdited());
    // Without the lock this is the Performance's set, with 0.55 added beside its 0.7. With the
    // lock it is the Single set, whose 0.3 has become 0.55.
    const FxBlock edited = k.GetFxBlock();
    k.SelectSingle(nullptr);
    EXPECT_FALSE(k.PerformanceEffectsInForce());
    if (!lock) {
      EXPECT_TRUE(SameFx(k.GetFxBlock(), single));
      EXPECT_NEAR(k.PatchVolumeDb(), -3.0, 1e-6);
      EXPECT_TRUE(SameFx(k.ParkedPerformanceEffects(), edited));
      EXPECT_NEAR(k.ParkedPerformancePatchVolumeDb(), -6.0, 1e-6);
    } else {
      EXPECT_TRUE(SameFx(k.GetFxBlock(), edited));  // the running effects stay
      EXPECT_TRUE(SameFx(k.ParkedPerformanceEffects(), performance));
    }

    // Without the lock this brings back the set parked on leaving, edit included, and parks the
    // Single set again. With the lock no swap happens, so the same values are expected for a
    // different reason.
    ASSERT_TRUE(k.SelectPerformance(nullptr));
    EXPECT_TRUE(View(k).active);
    EXPECT_TRUE(SameFx(k.GetFxBlock(), edited));  // unlocked: the stored set; locked: still running
    if (!lock) { EXPECT_TRUE(SameFx(k.ParkedSingleEffects(), single)); }
  }
}

TEST(PerformanceMode, ApplyPerformanceEffectsClearsTheEditedMark) {
  PluginHost h;
  Kelvorin& k = h.plug();
  k.ActivatePerformance(TwoParts(4, 0), "", false);
  k.ApplyPerformanceEffects(FxBlock{}, 0.0, nullptr);
  k.SetParameterValue(kFxValue0, 0.4);
  ASSERT_TRUE(k.PerformanceEffectsEdited());
  // A freshly applied set becomes the new reference for edits, so the mark left by the 0.4 must
  // not survive it.
  k.ApplyPerformanceEffects(BlockWith(kFxValue0, 0.2), 0.0, nullptr);
  EXPECT_FALSE(k.PerformanceEffectsEdited());
  // Patch Volume set by a switch is no edit either.
  k.SetPatchVolume(-9.0, nullptr);
  EXPECT_FALSE(k.PerformanceEffectsEdited());
}

// Selecting Single while already in Single mode still publishes, seen in the higher generation,
// but must not park or swap effects or touch the dormant Performance. A swap here would replace
// the running effects with the parked set.
TEST(PerformanceMode, SelectSingleInSingleModeRepublishesAndKeepsTheRest) {
  PluginHost h;
  Kelvorin& k = h.plug();
  k.SetParameterValue(kFxValue0, 0.3);
  const FxBlock fx = k.GetFxBlock();
  const FxBlock parked = k.ParkedPerformanceEffects();
  const ModelView before = View(k);
  LogMark mark;
  k.SelectSingle(nullptr);
  const ModelView after = View(k);
  EXPECT_GT(after.generation, before.generation);
  EXPECT_TRUE(after.dormant);
  EXPECT_EQ(after.path, before.path);
  EXPECT_EQ(std::memcmp(&after.dormantState, &before.dormantState, sizeof(PerformanceState)), 0);
  EXPECT_TRUE(SameFx(k.GetFxBlock(), fx));
  EXPECT_TRUE(SameFx(k.ParkedPerformanceEffects(), parked));
  EXPECT_TRUE(mark.Has("Performance: single selected from UI, generation=" + std::to_string(after.generation)));
}

TEST(PerformanceMode, ActivationDipsFortyMillisecondsUnlessALongerDipRuns) {
  {
    PluginHost h(48000.0);
    h.plug().ActivatePerformance(TwoParts(4, 0), "", false);
    // 40 ms at 48000 Hz is 0.04 * 48000 = 1920 samples. No block has been rendered, so the
    // remaining count still equals the total.
    EXPECT_EQ(h.plug().Output().DipCounts().total, 1920);
    EXPECT_EQ(h.plug().Output().DipCounts().remaining, 1920);
  }
  {
    PluginHost h(48000.0);
    h.plug().RequestOutputDip(0.1);
    h.plug().ActivatePerformance(TwoParts(4, 0), "", false);
    // The dip already requested lasts 0.1 * 48000 = 4800 samples. Activation must not cut it down
    // to its own 1920.
    EXPECT_EQ(h.plug().Output().DipCounts().remaining, 4800);
  }
  {
    PluginHost h(48000.0);
    LogMark mark;
    ASSERT_TRUE(h.plug().SelectPerformance(nullptr));  // re-activation of Init SINGLE
    EXPECT_EQ(h.plug().Output().DipCounts().remaining, 1920);
    EXPECT_TRUE(mark.Has("Performance: re-activated the dormant Performance, generation=" +
                         std::to_string(View(h.plug()).generation)));
    EXPECT_EQ(View(h.plug()).path, "- Initialize/Init SINGLE.klp");
  }
}

// A mode change on the UI side reaches the audio side only when a block is rendered, so the old
// mode is still expected between the activation and the next Render.
TEST(PerformanceMode, AudioThreadFollowsTheModeAtItsNextBlock) {
  PluginHost h;
  Kelvorin& k = h.plug();
  h.Render(64);
  EXPECT_FALSE(k.PerformanceModeOnAudio());
  k.ActivatePerformance(TwoParts(4, 4), "", false);
  EXPECT_FALSE(k.PerformanceModeOnAudio());
  h.Render(64);
  EXPECT_TRUE(k.PerformanceModeOnAudio());
  k.SelectSingle(nullptr);
  h.Render(64);
  EXPECT_FALSE(k.PerformanceModeOnAudio());
}

TEST(PerformanceMode, ProgramTableGoesIntoTheActiveOrTheDormantPerformance) {
  {
    PluginHost h;
    Kelvorin& k = h.plug();
    k.ActivatePerformance(TwoParts(4, 0), "", false);
    uint64_t before = 0;
    {
      std::lock_guard<std::mutex> lock(k.StateMutex());
      PerformanceModel& m = k.Model();
      before = m.performanceGeneration;
      m.programChangeTable.entries[5] = 170;
      m.programChangeTable.set[5] = 1;
      // Only entries whose set flag is 1 are copied. Entry 6 is unset and keeps its default of 6,
      // while entry 5 becomes 170.
      m.programChangeTable.set[6] = 0;
      k.ApplyProgramTableToPerformance();
      EXPECT_EQ(m.activePerformance.programTable[5], 170);
      EXPECT_EQ(m.activePerformance.programTable[6], 6);
      EXPECT_TRUE(m.performanceDirty);
      // The audio side works on its own copy of the active Performance, so the changed table has
      // to be published; the next block then picks it up.
      EXPECT_GT(m.performanceGeneration, before);
    }
    h.Render(64);
    EXPECT_EQ(k.AudioPerformance().state.programTable[5], 170);
  }
  {
    PluginHost h;
    Kelvorin& k = h.plug();
    std::lock_guard<std::mutex> lock(k.StateMutex());
    PerformanceModel& m = k.Model();
    // Kept to show that a change to the dormant Performance publishes nothing: the audio side is
    // not playing it.
    const uint64_t generation = m.performanceGeneration;
    m.programChangeTable.entries[7] = 160;
    m.programChangeTable.set[7] = 1;
    k.ApplyProgramTableToPerformance();
    EXPECT_EQ(m.dormantPerformance.programTable[7], 160);
    EXPECT_FALSE(m.performanceActive);
    EXPECT_EQ(m.performanceGeneration, generation);  // nothing published
  }
}

// Captures three times: in Single mode, in a Performance whose effects are not yet in force, and
// after they have been installed and edited.
TEST(PerformanceMode, CaptureCurrentPatchInBothModesAndEitherEffectSet) {
  PluginHost h;
  Kelvorin& k = h.plug();
  k.SetParameterValue(kFxValue0, 0.3);
  k.CaptureCurrentPatch();
  {
    const RestorePoint& r = k.GetRestorePoint();
    EXPECT_TRUE(r.valid);
    EXPECT_FALSE(r.isPerformance);
    EXPECT_EQ(r.singleVoiceName, "Init");
  }
  // Active, but its effect set not yet installed: the stored set counts.
  k.ActivatePerformance(TwoParts(4, 4), "Pads/Warm.klp", true);
  k.CaptureCurrentPatch();
  {
    const RestorePoint& r = k.GetRestorePoint();
    EXPECT_TRUE(r.isPerformance);
    EXPECT_EQ(r.performancePath, "Pads/Warm.klp");
    EXPECT_TRUE(r.performanceDirty);
    EXPECT_EQ(r.performance->pced.parts[1].maxNotes, 4);
    EXPECT_TRUE(SameFx(r.effects, k.ParkedPerformanceEffects()));
    EXPECT_NEAR(r.patchVolumeDb, k.ParkedPerformancePatchVolumeDb(), 1e-9);
  }
  // From here the Performance's effects are the running ones, so the capture must read the live
  // values, with 0.8 beside the applied 0.6, and not the stored set.
  k.ApplyPerformanceEffects(BlockWith(kFxValue1, 0.6), -4.0, nullptr);
  k.SetParameterValue(kFxValue0, 0.8);
  k.CaptureCurrentPatch();
  const RestorePoint& r = k.GetRestorePoint();
  EXPECT_TRUE(SameFx(r.effects, k.GetFxBlock()));
  EXPECT_NEAR(r.patchVolumeDb, -4.0, 1e-6);
  EXPECT_TRUE(r.effectsEdited);
}

TEST(PerformanceMode, MemoryProtectReadsTheSetup) {
  PluginHost h;
  EXPECT_FALSE(h.plug().IsMemoryProtected());
  {
    std::lock_guard<std::mutex> lock(h.plug().StateMutex());
    // Protection is read from the setup on each call, so setting this entry to 1 takes effect
    // without any further step.
    h.plug().Model().programReceive.Set(8, 1);
  }
  EXPECT_TRUE(h.plug().IsMemoryProtected());
}

// --- The Performance state message. ---

json Golden(const std::string& name) {
  // The environment variable names the directory that holds "data"; without it the current
  // directory is used. A failed read is reported but does not stop the test, so the comparison
  // that follows may fail too.
  const char* dir = std::getenv("KELVORIN_TEST_DATA");
  json doc;
  std::string error;
  EXPECT_TRUE(ReadJsonFile(std::filesystem::path(dir ? dir : ".") / "data" / "performance_state" / name, doc, error))
      << error;
  return doc;
}

json StateMessage(Kelvorin& k) {
  json out = json::object();
  k.BuildPerformanceStateJson(out);
  return out;
}

TEST(PerformanceStateMessage, SingleWithInitSingleDormantAndNoPorts) {
  PluginHost h;
  json out = json::object();
  // The builder writes into an object that the caller may have filled before, so members that do
  // not apply in Single mode have to be removed, not just left unwritten.
  out["performanceParts"] = "stale";  // replaced or removed
  h.plug().BuildPerformanceStateJson(out);
  EXPECT_EQ(out, Golden("single-init-dormant.json")) << out.dump(2);
}

// A Performance from the unit (no path, a name with trailing blanks) with a
// muted part, a part whose output contradicts its pan, 16 notes at
// Polyphony 8 and no VMEM bank yet.
TEST(PerformanceStateMessage, PerformanceFromTheUnit) {
  PluginHost h;
  Kelvorin& k = h.plug();
  h.SetFromUi(kParamPolyphony, 0.0);
  // Two parts of 8 notes ask for 16, twice the Polyphony of 8 set above.
  PerformanceState s = TwoParts(8, 8);
  // Copies exactly 10 bytes with the trailing blanks and no terminator, as the name field holds
  // them.
  std::memcpy(s.pced.name, "UNIT PF   ", 10);
  s.pced.parts[0].output = 0;
  s.pan[0] = 30;
  s.pced.parts[1].output = 1;
  s.pan[1] = 30;
  s.tuning.Reset(kOctaveTable);
  std::strcpy(s.sources[1].hardwareName, "E.PIANO 1");
  std::strcpy(s.sources[2].path, "builtin:init");
  k.ActivatePerformance(s, "", false);
  const json out = StateMessage(k);
  EXPECT_EQ(out, Golden("unit-performance.json")) << out.dump(2);
}

TEST(PerformanceStateMessage, DerivedMembers) {
  PluginHost h;
  Kelvorin& k = h.plug();
  // An absolute path goes in, while the message gives it relative to the performances root and
  // takes the name from the file without its extension.
  k.ActivatePerformance(TwoParts(4, 4), (PresetLibrary::Roots().performances / "Pads" / "Warm.klp").string(), false);
  // Puts the Performance's effects in force, so that the parameter change further down counts as
  // an edit to them.
  k.ApplyPerformanceEffects(FxBlock{}, 0.0, nullptr);
  json out = StateMessage(k);
  EXPECT_EQ(out["performancePath"], "Pads/Warm.klp");
  EXPECT_EQ(out["performanceName"], "Warm");
  EXPECT_EQ(out["performanceDirty"], false);
  EXPECT_EQ(out["performanceEditableParameters"].size(), 100u);
  EXPECT_EQ(out["microTuneTable"], out["performanceCommon"]["microTuneTable"]);
  // Without a received bank there is no voice to offer, so the list is empty; once the bank is
  // marked as received, it has 32 entries.
  EXPECT_EQ(out["performanceParts"][0]["selectableVoices"], json::array());
  EXPECT_EQ(out["performanceOverCapacity"], false);
  // An effect edit makes the Performance dirty.
  k.SetParameterValue(kFxValue0, 0.4);
  EXPECT_EQ(StateMessage(k)["performanceDirty"], true);
  {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    k.Model().internalVmemBank.received = true;
  }
  out = StateMessage(k);
  EXPECT_EQ(out["performanceParts"][3]["selectableVoices"].size(), 32u);
  EXPECT_EQ(out["hardwareVmemReceived"], true);
  // Back in Single mode the Performance's members go.
  k.SelectSingle(nullptr);
  out = StateMessage(k);
  EXPECT_FALSE(out.contains("performanceParts"));
  EXPECT_FALSE(out.contains("microTuneTable"));
  // Leaving the Performance makes it the dormant one, so its name is still reported although its
  // parts are gone.
  EXPECT_EQ(out["performanceDormantName"], "Warm");
}

TEST(PerformanceStateMessage, IdleTickSendsOncePerRaisedFlag) {
  PluginHost h;
  h.host().OpenEditor(true);
  // Lets the messages caused by opening the editor go out, then clears the recordings so that only
  // later sends are counted.
  h.host().Idle(1);
  h.host().ClearRecordings();
  auto count204 = [&h] {
    int n = 0;
    // rfind with position 0 matches only at the start of the script, and the comparison adds 1 or
    // 0 to the count.
    for (const std::string& s : h.host().Scripts()) n += s.rfind("SAMFD(204, ", 0) == 0;
    return n;
  };
  h.host().Idle(1);
  EXPECT_EQ(count204(), 0);
  h.plug().SelectSingle(nullptr);
  h.plug().ActivatePerformance(TwoParts(2, 0), "", false);  // raised twice, sent once
  h.host().Idle(1);
  EXPECT_EQ(count204(), 1);
  // Two further ticks send nothing, which shows that sending clears the flag.
  h.host().Idle(2);
  EXPECT_EQ(count204(), 1);
}

}  // namespace
}  // namespace vzor
