// The MIDI map's pure rules: controller take-over and the map file readers.

#include "editor/midi_map.h"

#include <gtest/gtest.h>

#include <string>

namespace vzor {
namespace {

using Record = MidiMap::TakeoverState;

// Builds the state left by earlier moves; -1 in a field means that it has not been set yet.
Record Make(int lastCc, double lastSent, double anchor) {
  Record r;
  r.lastCc = lastCc;
  r.lastSent = lastSent;
  r.anchor = anchor;
  return r;
}

// Jump sends value / 127 at once. Pickup waits until the controller meets or crosses the current
// value, or the current value is still the one it last sent. Scale moves by the share of the
// remaining travel: from 64 to 96 is 32 of the 63 steps up to 127, so from 0.5 it covers 32/63 of
// the 0.5 left and lands on 0.753968. If the editor has changed the value to 0.2, the same move
// starts there and covers 32/63 of 0.8.
TEST(MidiMapTakeover, RuleOverModesAndRecords) {
  const struct {
    const char* name;
    int mode;
    Record record;
    int value;
    double current;
    bool apply;
    double x;
  } cases[] = {
      {"jump applies at once", MidiMap::kJump, Make(-1, -1, -1), 100, 0.2, true, 100 / 127.0},
      {"pickup far from the value", MidiMap::kPickup, Make(-1, -1, -1), 20, 0.5, false, 0},
      {"pickup crossing the value", MidiMap::kPickup, Make(20, -1, -1), 70, 0.5, true, 70 / 127.0},
      {"pickup meeting the value", MidiMap::kPickup, Make(-1, -1, -1), 64, 63.7 / 127.0, true, 64 / 127.0},
      {"pickup with the value it sent", MidiMap::kPickup, Make(90, 0.3, -1), 100, 0.3 + 5e-10, true, 100 / 127.0},
      {"pickup after an editor change", MidiMap::kPickup, Make(90, 0.3, -1), 100, 0.31, false, 0},
      {"scale up to the end", MidiMap::kScale, Make(64, 0.5, 0.5), 127, 0.5, true, 1.0},
      {"scale down to the end", MidiMap::kScale, Make(64, 0.5, 0.5), 0, 0.5, true, 0.0},
      {"scale part of the way", MidiMap::kScale, Make(64, 0.5, 0.5), 96, 0.5, true, 0.5 + 32.0 / 63.0 * 0.5},
      {"scale re-anchors after an editor change", MidiMap::kScale, Make(64, 0.5, 0.5), 96, 0.2, true,
       0.2 + 32.0 / 63.0 * 0.8},
      {"scale with a repeated value", MidiMap::kScale, Make(64, 0.5, 0.5), 64, 0.5, false, 0},
      {"scale without a previous value", MidiMap::kScale, Make(-1, -1, -1), 64, 0.5, false, 0},
  };
  for (const auto& c : cases) {
    // Takeover writes to the record, so each case works on a copy.
    Record r = c.record;
    const auto result = MidiMap::Takeover(r, c.mode, c.value, c.current);
    EXPECT_EQ(result.apply, c.apply) << c.name;
    // The value has a meaning only when it is applied; the refused cases just hold 0.
    if (c.apply) {
      EXPECT_NEAR(result.value, c.x, 1e-6) << c.name;
    }
    // The controller value is remembered even when it is refused. Without that, pickup could not
    // see a crossing and scale would have no previous position to measure from.
    EXPECT_EQ(r.lastCc, c.value) << c.name;
  }
  EXPECT_NEAR(0.5 + 32.0 / 63.0 * 0.5, 0.753968, 1e-6);
}

TEST(MidiMapTakeover, PickupThenFollowsAndJumpAndScaleKeepTheAnchor) {
  Record r;
  EXPECT_FALSE(MidiMap::Takeover(r, MidiMap::kPickup, 20, 0.5).apply);
  // A refused value does not count as sent.
  EXPECT_EQ(r.lastSent, -1.0);
  // From 20 to 70 the controller goes from 0.157 to 0.551 and so crosses 0.5.
  auto step = MidiMap::Takeover(r, MidiMap::kPickup, 70, 0.5);
  ASSERT_TRUE(step.apply);
  EXPECT_NEAR(step.value, 0.551181, 1e-6);
  // Takeover leaves this field to its caller. Without it, the next value would again have to meet
  // or cross the current one.
  r.lastSent = step.value;  // what the caller stores
  // The current value equals the one last sent, so even a leap from 70 down to 10 is followed.
  step = MidiMap::Takeover(r, MidiMap::kPickup, 10, step.value);
  EXPECT_TRUE(step.apply);  // from now on every value follows
  EXPECT_NEAR(step.value, 10 / 127.0, 1e-12);

  Record j;
  MidiMap::Takeover(j, MidiMap::kJump, 127, 0.0);
  // 127 / 127: the anchor follows a jump too, so a later change to scale mode starts from the
  // right place.
  EXPECT_DOUBLE_EQ(j.anchor, 1.0);

  Record s = Make(64, 0.5, 0.5);
  step = MidiMap::Takeover(s, MidiMap::kScale, 96, 0.5);
  EXPECT_DOUBLE_EQ(s.anchor, step.value);  // the next move starts from here
}

// Each parser goes through the same array and picks out its own kind of element, passing over the
// others without an error. A controller must be a whole number from 0 to 127, so 7.5, 128 and "7"
// are refused, as are the parameter indices -1 and 160.
TEST(MidiMapFile, ParsersTakeOnlyWellFormedElements) {
  const auto doc = nlohmann::json::parse(R"({"assignments": [
    {"paramIdx": 3, "cc": 7.5},
    {"paramIdx": 160, "cc": 7},
    {"paramIdx": 4, "cc": 127, "action": "presetNext"},
    {"action": "PresetNext", "cc": 9},
    {"action": "presetPrev", "cc": 10},
    {"perfPart": 0, "perfField": "pan", "cc": 11},
    {"perfPart": 8, "perfField": "solo", "cc": 12},
    {"perfPart": 2, "perfField": "Volume", "cc": 13},
    {"paramIdx": -1, "cc": 14},
    {"paramIdx": 5, "cc": 128},
    {"paramIdx": 6, "cc": "7"},
    [1, 2], 5, null
  ]})");
  using Pairs = MidiMap::Pairs;
  EXPECT_EQ(MidiMap::ParseParamAssignments(doc), (Pairs{{4, 127}}));
  // One element can serve two parsers: the one with parameter 4 also names an action. The pairs
  // keep the document's order, with 1 for presetNext and 0 for presetPrev, and names must match in
  // case.
  EXPECT_EQ(MidiMap::ParseActionAssignments(doc), (Pairs{{1, 127}, {0, 10}}));
  // Solo of part 8 is control 31. Part 0 is refused, and so is "Volume" with its capital letter.
  EXPECT_EQ(MidiMap::ParsePerformanceAssignments(doc), (Pairs{{31, 12}}));
  // A missing list, a list of the wrong type and a document that is no object all count as no
  // assignments.
  for (const char* text : {R"({})", R"({"assignments": {}})", R"([])"}) {
    EXPECT_TRUE(MidiMap::ParseParamAssignments(nlohmann::json::parse(text)).empty()) << text;
  }
}

// Either field is enough: the format decides even against another kind, and a format that is not a
// string is passed over so that the kind can still decide. Only an object can be a map document.
TEST(MidiMapFile, IsMapDocumentByFormatOrKind) {
  const struct {
    const char* text;
    bool map;
  } cases[] = {
      {R"({"kind": "midi-map"})", true},
      {R"({"format": "com.kelvorin.midi-map", "kind": "voice"})", true},
      {R"({"format": 5, "kind": "midi-map"})", true},
      {R"({"format": "com.kelvorin.voice", "kind": "voice"})", false},
      {R"({"format": ["com.kelvorin.midi-map"]})", false},
      {R"([{"kind": "midi-map"}])", false},
      {R"("midi-map")", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MidiMap::IsMapDocument(nlohmann::json::parse(c.text)), c.map) << c.text;
}

// An empty message leaves the key out altogether. The keys come out in sorted order, whatever
// order they were set in.
TEST(MidiMapFile, ReplyCarriesTheMessageOnlyWhenThereIsOne) {
  EXPECT_EQ(MakeMidiMapReply("save", "cancel", "").dump(), R"({"op":"save","status":"cancel"})");
  EXPECT_EQ(MakeMidiMapReply("load", "error", "x").dump(), R"({"message":"x","op":"load","status":"error"})");
}

}  // namespace
}  // namespace vzor
