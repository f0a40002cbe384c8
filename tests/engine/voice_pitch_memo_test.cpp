#include "engine/voice_pitch_memo.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/voice_formulas.h"
#include "engine/voice_params.h"

namespace vzor {
namespace {

struct PitchInputs {
  VoiceParams voice{};
  double pitch = 61.3;
  double masterTune = 12.0;
  double bend = 0.25;
  double breath = 0.5;
  int noteShift = 2;
  int detune = 9;

  double Plain() const { return VoicePitch(voice, pitch, masterTune, bend, breath, noteShift, detune); }
  double From(VoicePitchMemo& memo) const { return memo.Get(voice, pitch, masterTune, bend, breath, noteShift, detune); }
};

// Each input of the pitch changed alone after the memo holds a result: the
// memo must give the new pitch, not the kept one; and a NaN pitch, which
// never equals itself, still gives VoicePitch's answer.
TEST(VoicePitchMemo, EveryInputChangeIsSeen) {
  PitchInputs base;
  DefaultVoiceParams(base.voice);
  base.voice[kPitchBendRange] = 4;
  base.voice[kBreathPitchBias] = 70;
  base.voice[kTranspose] = 24;

  struct Change {
    const char* what;
    void (*apply)(PitchInputs&);
  };
  const Change changes[] = {
      {"pitch", [](PitchInputs& in) { in.pitch = 64.0; }},
      {"master tune", [](PitchInputs& in) { in.masterTune = -30.0; }},
      {"bend", [](PitchInputs& in) { in.bend = -0.5; }},
      {"breath", [](PitchInputs& in) { in.breath = 1.0; }},
      {"note shift", [](PitchInputs& in) { in.noteShift = -5; }},
      {"detune", [](PitchInputs& in) { in.detune = 0; }},
      {"bend range", [](PitchInputs& in) { in.voice[kPitchBendRange] = 12; }},
      {"breath bias", [](PitchInputs& in) { in.voice[kBreathPitchBias] = 20; }},
      {"transpose", [](PitchInputs& in) { in.voice[kTranspose] = 30; }},
      {"NaN pitch", [](PitchInputs& in) { in.pitch = std::numeric_limits<double>::quiet_NaN(); }},
  };
  for (const Change& c : changes) {
    VoicePitchMemo memo;
    EXPECT_EQ(base.From(memo), base.Plain()) << c.what;
    PitchInputs changed = base;
    c.apply(changed);
    // The change must move the pitch, or a memo that missed it would pass.
    ASSERT_NE(changed.Plain(), base.Plain()) << c.what;
    EXPECT_EQ(changed.From(memo), changed.Plain()) << c.what;
    EXPECT_EQ(changed.From(memo), changed.Plain()) << c.what << ", asked again";
    EXPECT_EQ(base.From(memo), base.Plain()) << c.what << ", back";
  }
}

}  // namespace
}  // namespace vzor
