/*
 * Checks the JSON that tells the page about MIDI learn: whether it is active, which controller
 * each target has, and which target is selected. One snapshot is compared with literal text and
 * with the fixture shared with the page, then changed and compared again.
 */
#include "editor/midi_learn_state.h"

#include <gtest/gtest.h>

#include "editor/page_messages.h"
#include "kit/base64.h"
#include "support/bridge_fixtures.h"

namespace vzor {
namespace {

TEST(MidiLearnState, AssignmentsByTargetAndNullForNoSelection) {
  MidiLearnSnapshot s;
  // -1 marks a target without a controller; it is left out of the assignments.
  s.paramCc.fill(-1);
  s.presetStepCc.fill(-1);
  s.mixerCc.fill(-1);
  s.paramCc[12] = 74;
  // Targets share one number space: parameters keep their index, preset steps start at 10000 and
  // mixer controls at 20000, so this one becomes "10001". Keys sort as text, which puts it before
  // "12".
  s.presetStepCc[1] = 20;
  s.mixerCc[31] = 64;
  s.mixerCc[3] = 128;  // not a controller
  EXPECT_EQ(JsonMessageText(MidiLearnStateJson(s)),
            R"({"active":false,"assignments":{"10001":20,"12":74,"20031":64},"selectedParamIdx":null})");
  // The page's fixture holds the native side's exact text.
  const auto entry = testsupport::BridgeFixtureEntry("host-to-page.json", "midiLearnStateNone");
  std::vector<uint8_t> fixture;
  ASSERT_TRUE(kit::Base64Decode(entry["data"].get<std::string>(), fixture));
  EXPECT_EQ(std::string(fixture.begin(), fixture.end()), JsonMessageText(MidiLearnStateJson(s)));
  s.active = true;
  // Target 0 and controller 0 are both valid and must not be taken for "none".
  s.selectedTarget = 0;
  s.paramCc[0] = 0;
  EXPECT_EQ(JsonMessageText(MidiLearnStateJson(s)),
            R"({"active":true,"assignments":{"0":0,"10001":20,"12":74,"20031":64},"selectedParamIdx":0})");
}

}  // namespace
}  // namespace vzor
