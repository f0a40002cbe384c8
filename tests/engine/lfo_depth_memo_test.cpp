#include "engine/lfo_depth_memo.h"

#include <gtest/gtest.h>

#include "engine/voice_formulas.h"
#include "engine/voice_params.h"

namespace vzor {
namespace {

void ExpectSame(const LfoDepthBytes& got, const LfoDepthBytes& want, const char* what) {
  EXPECT_EQ(got.amd, want.amd) << what;
  EXPECT_EQ(got.pmd, want.pmd) << what;
  EXPECT_EQ(got.pitchDepth, want.pitchDepth) << what;
}

// Each input that the depths are worked out from, changed alone after the
// memo holds a result: the memo must give the new depths, not the kept ones.
TEST(LfoDepthMemo, EveryInputChangeIsSeen) {
  VoiceParams base{};
  DefaultVoiceParams(base);
  for (const int index : {kModWheelAmplitude, kFootAmplitude, kBreathAmplitude, kLfoAmpModDepth, kModWheelPitch,
                          kFootPitch, kBreathPitch, kLfoPitchModDepth}) {
    base[index] = 20;
  }
  const LfoControllers controllers{0.5, 0.25, 0.75};
  const int scale = 200;

  struct Change {
    const char* what;
    int index;  // voice value to set to 99, or -1
    LfoControllers controllers;
    int scale;
  };
  const Change changes[] = {
      {"mod wheel amplitude", kModWheelAmplitude, controllers, scale},
      {"foot amplitude", kFootAmplitude, controllers, scale},
      {"breath amplitude", kBreathAmplitude, controllers, scale},
      {"amplitude depth", kLfoAmpModDepth, controllers, scale},
      {"mod wheel pitch", kModWheelPitch, controllers, scale},
      {"foot pitch", kFootPitch, controllers, scale},
      {"breath pitch", kBreathPitch, controllers, scale},
      {"pitch depth", kLfoPitchModDepth, controllers, scale},
      {"mod wheel", -1, {1.0, 0.25, 0.75}, scale},
      {"foot", -1, {0.5, 1.0, 0.75}, scale},
      {"breath", -1, {0.5, 0.25, 0.0}, scale},
      {"delay ramp", -1, controllers, 17},
  };
  for (const Change& c : changes) {
    LfoDepthMemo memo;
    ExpectSame(memo.Get(controllers, base, scale), LfoDepth(controllers, base, scale), c.what);
    VoiceParams voice = base;
    if (c.index >= 0) voice[c.index] = 99;
    const LfoDepthBytes want = LfoDepth(c.controllers, voice, c.scale);
    const LfoDepthBytes before = LfoDepth(controllers, base, scale);
    // The change must move the depths, or a memo that missed it would pass.
    ASSERT_TRUE(want.amd != before.amd || want.pmd != before.pmd || want.pitchDepth != before.pitchDepth) << c.what;
    ExpectSame(memo.Get(c.controllers, voice, c.scale), want, c.what);
    // And back: the first inputs again give the first depths.
    ExpectSame(memo.Get(controllers, base, scale), LfoDepth(controllers, base, scale), c.what);
  }
}

}  // namespace
}  // namespace vzor
