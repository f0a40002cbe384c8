// A published Performance sounds through the plug-in object: each part on
// its channel and key range at the note's pitch, and a polyphony change
// divides the voices again.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "plugin/param_ids.h"
#include "plugin_fixture.h"
#include "support/audio_analysis.h"

namespace vzor {
namespace {

using test::PluginHost;

// Stores the state in the model and publishes it under one lock, so the model and its generation
// change together. The caller must not already hold StateMutex, which is not recursive.
void Publish(Kelvorin& k, const PerformanceState& state) {
  std::lock_guard<std::mutex> lock(k.StateMutex());
  PerformanceModel& m = k.Model();
  m.activePerformance = state;
  m.performanceActive = true;
  m.performanceGeneration = k.PublishPerformance(state, true);
}

void Midi(Kelvorin& k, uint8_t status, uint8_t d1, uint8_t d2) { k.ProcessMidiMsg(kit::IMidiMsg(0, status, d1, d2)); }

// Semitones (A4 = 69) of what sounds over the next 0.2 s, or NaN for silence.
double Sounding(PluginHost& p) {
  p.Render(2400);  // the attack
  const std::vector<double> x = p.Render(9600);
  if (test::Rms(x) < 1e-3) return std::nan("");
  // When no frequency is found, 1 Hz stands in and comes out near -36, far from the pitches
  // expected here, so the comparison fails.
  const double hz = test::ZeroCrossingFrequency(x, 48000.0).value_or(1.0);
  return 69.0 + 12.0 * std::log2(hz / 440.0);
}

TEST(PerformancePlaying, InitSingleLayoutSoundsOnChannelOne) {
  PluginHost p;
  auto state = std::make_unique<PerformanceState>();
  state->pced.parts[0].maxNotes = 8;
  Publish(p.plug(), *state);
  p.Render(64);
  Midi(p.plug(), 0x90, 69, 100);
  EXPECT_NEAR(Sounding(p), 69.0, 0.1);
  Midi(p.plug(), 0x80, 69, 0);
  Midi(p.plug(), 0x91, 69, 100);  // another channel: no part takes it
  // One second lets the released note die away, or its tail would count as sound.
  p.Render(48000);
  EXPECT_TRUE(std::isnan(Sounding(p)));
}

TEST(PerformancePlaying, EditsFromTheUiSideReachTheNextBlock) {
  PluginHost p;
  auto state = std::make_unique<PerformanceState>();
  state->pced.parts[0].maxNotes = 8;
  Publish(p.plug(), *state);
  p.Render(64);
  Midi(p.plug(), 0x90, 69, 100);
  p.Render(4800);
  // Measured after the attack with the key still down, so the later drop comes from the edit
  // acting on a note already sounding.
  const double loud = test::Rms(p.Render(4800));
  PerformanceCommand c;
  c.kind = kCmdVolume;
  c.part = 0;
  c.value = 30;
  ASSERT_EQ(p.plug().SubmitUiPerformanceCommand(c, ""), 0);
  p.Render(64);
  EXPECT_EQ(p.plug().PerfEngine().parts[0].partVolume, 30);
  EXPECT_LT(test::Rms(p.Render(4800)), loud * 0.5);
  std::lock_guard<std::mutex> lock(p.plug().StateMutex());
  EXPECT_EQ(p.plug().Model().activePerformance.pced.parts[0].volume, 30);
}

TEST(PerformancePlaying, FourPartSplitPlaysEachPartOnItsChannelAndRange) {
  auto state = std::make_unique<PerformanceState>();
  // The ranges meet without gap or overlap, so a note on a given channel can fit one of these four
  // parts at most.
  const int low[] = {0, 48, 60, 72};
  const int high[] = {47, 59, 71, 127};
  for (int part = 0; part < 4; ++part) {
    state->pced.parts[part].maxNotes = 2;
    state->pced.parts[part].receiveChannel = static_cast<uint8_t>(part);
    state->pced.parts[part].lowNote = static_cast<uint8_t>(low[part]);
    state->pced.parts[part].highNote = static_cast<uint8_t>(high[part]);
  }
  state->pced.parts[3].noteShift = 36;  // an octave up
  struct Case {
    int channel, note;
    double pitch;  // NaN: silent
  };
  const double silent = std::nan("");
  // Note 76 with a shift of 36 sounds at 88, so a shift of 24 leaves the pitch alone. In the
  // silent cases, 64 on channel 0 and 50 on channel 2 fall in another part's range, and none of
  // the four parts listens on channel 5.
  const Case cases[] = {{0, 45, 45}, {1, 50, 50}, {2, 64, 64}, {3, 76, 88},
                        {0, 64, silent}, {2, 50, silent}, {5, 64, silent}};
  for (const Case& c : cases) {
    // A new host for each case keeps an earlier note from sounding into the next.
    PluginHost p;
    Publish(p.plug(), *state);
    p.Render(64);
    Midi(p.plug(), static_cast<uint8_t>(0x90 | c.channel), static_cast<uint8_t>(c.note), 100);
    const double got = Sounding(p);
    // NaN compares unequal even to itself, so silence needs its own check.
    if (std::isnan(c.pitch)) {
      EXPECT_TRUE(std::isnan(got)) << c.channel << "/" << c.note;
    } else {
      EXPECT_NEAR(got, c.pitch, 0.1) << c.channel << "/" << c.note;
    }
  }
}

TEST(PerformancePlaying, PolyphonyChangeDividesAgainAndSilences) {
  PluginHost p;
  p.SetFromUi(kParamPolyphony, 3);  // 32 voices
  auto state = std::make_unique<PerformanceState>();
  state->pced.parts[0].maxNotes = 4;
  state->pced.parts[1].maxNotes = 4;
  state->pced.parts[1].receiveChannel = 1;
  Publish(p.plug(), *state);
  p.Render(64);
  Midi(p.plug(), 0x91, 69, 100);
  EXPECT_NEAR(Sounding(p), 69.0, 0.1);
  // 32 voices make four chips, and the 8 voices set below make one, so a chip carries 8 voices.
  EXPECT_EQ(p.plug().PerfEngine().ChipCount(), 4);

  p.SetFromUi(kParamPolyphony, 0);  // 8 voices
  p.Render(64);
  EXPECT_EQ(p.plug().PerfEngine().ChipCount(), 1);
  // Part 0 takes the low four of the 8 voices and part 1 the next four, bits 4 to 7.
  EXPECT_EQ(p.plug().PerfEngine().partMasks[1], 0xF0u);
  // No note-off was sent for note 69, so the silence comes from the new division.
  EXPECT_TRUE(std::isnan(Sounding(p)));
  // A different pitch shows that part 1 plays a new note and has not resumed the old one.
  Midi(p.plug(), 0x91, 57, 100);
  EXPECT_NEAR(Sounding(p), 57.0, 0.1);
}

}  // namespace
}  // namespace vzor
