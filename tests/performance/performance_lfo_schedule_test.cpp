// The Performance engine schedules its chip LFOs' steps into the chips and
// skips its parts' pre-applies where no run end can see them: the sound must
// be the same, sample for sample, as with every step and pre-apply ending a
// run.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "performance_engine_test.h"

namespace vzor {
namespace {

// Eight parts of four notes: parts 0 and 1 own the chip LFOs, which parts 0,
// 1, 4 and 5 follow; parts 2, 3, 6 and 7 run LFOs of their own. Speeds,
// waves, syncs and delays differ, so that steps and pre-applies fall between
// each other's; the delay effect starts repeats (with key sync) mid-render.
std::unique_ptr<PerformanceState> LfoBusyState() {
  auto s = perftest::StateWith({4, 4, 4, 4, 4, 4, 4, 4});
  for (int p = 0; p < 8; ++p) {
    VoiceParams& v = s->partVoices[p];
    v[kAlgorithm] = p % 8;
    for (int op = 1; op <= 4; ++op) {
      v[OperatorParamIndex(op, kOpOutputLevel)] = 80 + op;
      v[OperatorParamIndex(op, kOpAmplitudeModEnable)] = (op + p) % 2;
    }
    v[kLfoWave] = p % 4;
    v[kLfoSpeed] = 55 + 5 * p;
    v[kLfoSync] = p % 2;
    v[kLfoDelay] = p % 3 == 1 ? 20 : 0;
    v[kLfoPitchModDepth] = 30 + 5 * p;
    v[kLfoAmpModDepth] = 40;
    v[kPitchModSensitivity] = 3 + p % 5;
    v[kAmpModSensitivity] = 1 + p % 3;
    v[kModWheelPitch] = 60;
    v[kModWheelAmplitude] = 70;
    v[kBreathAmplitude] = 50;
    s->pced.parts[p].receiveChannel = static_cast<uint8_t>(p % 2);
    s->pced.parts[p].lfoSelect = static_cast<uint8_t>(p % 4 < 2 ? 1 + p % 2 : 0);
    s->lfoOwn[p] = p % 4 >= 2;
  }
  s->pced.effectSelect = 1;
  s->effect.bytes[kDelayTime] = 1;
  s->effect.bytes[kDelayFeedback] = 5;
  s->effect.bytes[kDelayLevel] = 80;
  return s;
}

TEST(PerformanceLfoSchedule, RendersAsRunsEndingAtEveryStep) {
  const auto state = LfoBusyState();
  perftest::Loaded a(*state);
  perftest::Loaded b(*state);
  PerformanceEngine* scheduled = a.engine.get();
  PerformanceEngine* reference = b.engine.get();
  reference->lfoStepsScheduled = 0;
  // Pieces of irregular length, with notes, the wheel and breath between
  // them: a controller change reaches the own LFOs at the first run end.
  const int pieces[] = {75, 13, 200, 1, 64, 333, 7, 75, 150, 512};
  std::vector<float> l1(512), r1(512), l2(512), r2(512);
  int compared = 0;
  for (int round = 0; round < 12; ++round) {
    for (perftest::Loaded* loaded : {&a, &b}) {
      PerformanceEngine* e = loaded->engine.get();
      if (round % 3 == 0) e->NoteOn(round % 2, 48 + round, 90);
      if (round % 4 == 1) e->NoteOff(round % 2, 48 + round - 1);
      e->HandleMidi(0xB0, 1, static_cast<uint8_t>(round * 11 % 128));
      if (round % 5 == 2) e->HandleMidi(0xD1, static_cast<uint8_t>(round * 7), 0);
      // A new speed restarts an LFO's step timer from its sample counter.
      ASSERT_EQ(0, loaded->Apply(kCmdVoiceParam, round % 8, 50 + (round * 13) % 45, kLfoSpeed));
      // An own LFO set up again counts its samples from now: its steps fall
      // off the others' whole multiples of 8.
      ASSERT_EQ(0, loaded->Apply(kCmdLfoOwn, 2 + 4 * (round % 2), round % 3 != 1 ? 1 : 0));
    }
    for (int n : pieces) {
      scheduled->Render(l1.data(), r1.data(), n);
      reference->Render(l2.data(), r2.data(), n);
      ASSERT_EQ(0, std::memcmp(l1.data(), l2.data(), sizeof(float) * static_cast<size_t>(n))) << "round " << round;
      ASSERT_EQ(0, std::memcmp(r1.data(), r2.data(), sizeof(float) * static_cast<size_t>(n))) << "round " << round;
      compared += n;
    }
  }
  // The parts were heard, not only silence compared.
  float loudest = 0.0f;
  for (float x : l1) loudest = std::max(loudest, std::abs(x));
  EXPECT_GT(loudest, 0.0f);
  EXPECT_GT(compared, 10000);
}

}  // namespace
}  // namespace vzor
