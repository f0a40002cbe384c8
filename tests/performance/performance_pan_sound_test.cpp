// The Performance's pan effect heard on outputs I (left) and II (right): by
// velocity and by note at the ends and the middle of the range, in both
// directions, and the alternating pan that follows the first part's LFO.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/voice_tables.h"
#include "performance_engine_test.h"
#include "support/audio_analysis.h"

namespace vzor {
namespace {

using perftest::EngineWith;
using perftest::StateWith;

// Part 1 on output I only, part 2 on output II only, both taking every key.
std::unique_ptr<PerformanceState> PanPair(int select, int range, int direction) {
  auto s = StateWith({1, 1});
  s->pced.parts[0].output = 1;
  s->pced.parts[1].output = 2;
  s->pan[0] = -100;
  s->pan[1] = 100;
  s->pced.effectSelect = 2;
  s->effect.bytes[kPanSelect] = static_cast<uint8_t>(select);
  s->effect.bytes[kPanRange] = static_cast<uint8_t>(range);
  s->effect.bytes[kPanDirection] = static_cast<uint8_t>(direction);
  return s;
}

// The carrier's total level (operator 1 of the Init voice, which nothing
// else attenuates): half the pan gain, at most 127.
int CarrierLevel(const PerformanceEngine& e, int voice) {
  return e.bank.chips[0].shadow(OperatorRegister(0x60, 1, voice));
}

double FlooredDb(double x, double reference) { return 20.0 * std::log10(std::max(x, 1e-12) / reference); }

struct PanStep {
  int x;              // velocity or note of the first note
  int gainI, gainII;  // attenuation of the part on output I and II
};
struct PanCase {
  int select, range;
  std::vector<PanStep> steps;
};
// From the effect's scale: attenuation-curve entries of
// (min(r x 127, 8134) + r (2x - 128)) >> 6 for output I and
// (min(r x 129, 8192) + r (128 - 2x)) >> 6 for output II, r = range x 165 / 64.
const PanCase kCases[] = {
    {1, 99, {{1, 0, 255}, {63, 29, 34}, {64, 32, 32}, {65, 34, 29}, {126, 255, 0}, {127, 255, 0}}},
    {2, 99, {{0, 0, 255}, {1, 0, 255}, {63, 29, 34}, {64, 32, 32}, {65, 34, 29}, {127, 255, 0}}},
    {1, 20, {{1, 0, 73}, {63, 22, 24}, {64, 23, 23}, {65, 23, 23}, {126, 70, 0}, {127, 71, 0}}},
    {2, 20, {{0, 0, 74}, {1, 0, 73}, {63, 22, 24}, {64, 23, 23}, {126, 70, 0}, {127, 71, 0}}},
};

TEST(PerformancePanSound, VelocityAndNotePanAtTheEndsAndTheMiddle) {
  for (const PanCase& c : kCases) {
    for (int direction : {0, 1}) {
      for (const PanStep& step : c.steps) {
        SCOPED_TRACE("select " + std::to_string(c.select) + " range " + std::to_string(c.range) + " direction " +
                     std::to_string(direction) + " x " + std::to_string(step.x));
        const int note = c.select == 2 ? step.x : 69;
        const int velocity = c.select == 1 ? step.x : 100;
        auto plain = PanPair(c.select, c.range, direction);
        plain->pced.effectSelect = 0;
        auto ref = EngineWith(*plain);
        ref->NoteOn(0, note, velocity);
        const perftest::Sound unpanned = perftest::Play(*ref, 2000, 8192);

        auto e = EngineWith(*PanPair(c.select, c.range, direction));
        ASSERT_EQ(e->NoteOn(0, note, velocity), 3);
        const int gainI = direction == 0 ? step.gainI : step.gainII;
        const int gainII = direction == 0 ? step.gainII : step.gainI;
        EXPECT_EQ(CarrierLevel(*e, 0), std::min(gainI / 2, 127));
        EXPECT_EQ(CarrierLevel(*e, 1), std::min(gainII / 2, 127));
        const perftest::Sound panned = perftest::Play(*e, 2000, 8192);
        // Each total-level step is 0.75 dB; the level's top is silence.
        const double left = FlooredDb(test::Rms(panned.left), test::Rms(unpanned.left));
        const double right = FlooredDb(test::Rms(panned.right), test::Rms(unpanned.right));
        if (gainI < 255) EXPECT_NEAR(left, -0.75 * (gainI / 2), 0.3);
        else EXPECT_LT(left, -80.0);
        if (gainII < 255) EXPECT_NEAR(right, -0.75 * (gainII / 2), 0.3);
        else EXPECT_LT(right, -80.0);
      }
    }
  }
}

// The pan by velocity and by note over the whole range setting, every first
// velocity and note, both directions, against the effect's scale: the part
// on output I takes AttenuationCurve[(min(r x 127, 8134) + r (2x - 128)) >> 6]
// and the part on output II AttenuationCurve[(min(r x 129, 8192) +
// r (128 - 2x)) >> 6], each index clamped to 0..255 (both ends are reached at
// the wide ranges), r = min(range, 99) x 165 >> 6. Ranges above 99 act as 99.
TEST(PerformancePanSound, VelocityAndNotePanAtEveryRange) {
  const auto unclamped = [](int r, int x, bool invert) {
    const int base = invert ? std::min(r * 129, 8192) : std::min(r * 127, 8134);
    return (base + r * (invert ? 128 - 2 * x : 2 * x - 128)) >> 6;
  };
  const auto scale = [&](int r, int x, bool invert) { return std::clamp(unclamped(r, x, invert), 0, 255); };
  for (int select : {1, 2}) {
    auto e = EngineWith(*PanPair(select, 0, 0));
    int clampedLow = 0, clampedHigh = 0;
    for (int range : [] {
           std::vector<int> all(100);
           for (int r = 0; r < 100; ++r) all[static_cast<size_t>(r)] = r;
           all.push_back(127);
           return all;
         }()) {
      const int r = std::min(range, 99) * 165 >> 6;
      for (int direction : {0, 1}) {
        e->effectData.bytes[kPanRange] = static_cast<uint8_t>(range);
        e->effectData.bytes[kPanDirection] = static_cast<uint8_t>(direction);
        for (int x = select == 1 ? 1 : 0; x < 128; ++x) {
          const int note = select == 2 ? x : 69;
          const int velocity = select == 1 ? x : 100;
          ASSERT_EQ(e->NoteOn(0, note, velocity), 3);
          int gainI = AttenuationCurve[static_cast<size_t>(scale(r, x, false))];
          int gainII = AttenuationCurve[static_cast<size_t>(scale(r, x, true))];
          if (direction == 1) std::swap(gainI, gainII);
          const std::string where = "select " + std::to_string(select) + " range " + std::to_string(range) +
                                    " direction " + std::to_string(direction) + " x " + std::to_string(x);
          ASSERT_EQ(e->PanGain(0), gainI) << where;
          ASSERT_EQ(e->PanGain(1), gainII) << where;
          ASSERT_EQ(CarrierLevel(*e, 0), std::min(gainI / 2, 127)) << where;
          ASSERT_EQ(CarrierLevel(*e, 1), std::min(gainII / 2, 127)) << where;
          for (bool invert : {false, true}) {
            clampedLow += unclamped(r, x, invert) < 0 ? 1 : 0;
            clampedHigh += unclamped(r, x, invert) > 255 ? 1 : 0;
          }
          e->NoteOff(0, note);
        }
      }
    }
    // The table reaches both ends of the clamp.
    EXPECT_GT(clampedLow, 0);
    EXPECT_GT(clampedHigh, 0);
  }
}

// The alternating pan follows the vibrato LFO of the first part: its phase
// folded to a triangle g 0..127 attenuates output I by g and output II by
// 127 - g, each scaled by the range, at every control tick.
TEST(PerformancePanSound, AlternatingPanFollowsTheFirstPartsLfo) {
  auto s = PanPair(0, 99, 0);
  s->partVoices[0][kLfoSpeed] = 70;
  auto e = EngineWith(*s);
  ASSERT_EQ(e->NoteOn(0, 69, 100), 3);
  const int r = 99 * 165 >> 6;
  int loudLeft = 0, loudRight = 0;
  for (int tick = 0; tick < 40; ++tick) {
    perftest::Render(*e, kControlTickSamples);
    const int x = e->vibrato[0].phase >> 7;
    const int g = (x < 256 ? x : 511 - x) / 2;
    const int gainI = AttenuationCurve[std::clamp((g * r) >> 7, 0, 255)];
    const int gainII = AttenuationCurve[std::clamp(((127 - g) * r) >> 7, 0, 255)];
    EXPECT_EQ(CarrierLevel(*e, 0), std::min(gainI / 2, 127)) << "tick " << tick;
    EXPECT_EQ(CarrierLevel(*e, 1), std::min(gainII / 2, 127)) << "tick " << tick;
    loudLeft += gainI < 20 ? 1 : 0;
    loudRight += gainII < 20 ? 1 : 0;
  }
  // It swings from side to side.
  EXPECT_GT(loudLeft, 3);
  EXPECT_GT(loudRight, 3);
}

}  // namespace
}  // namespace vzor
