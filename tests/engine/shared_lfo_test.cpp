#include "engine/shared_lfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "chip/register_trace.h"
#include "engine/chip_bank.h"
#include "engine/lfo_delay_ramp.h"
#include "engine/register_bytes.h"

namespace vzor {
namespace {

VoiceParams LfoVoice(int wave, int speed) {
  VoiceParams v{};
  DefaultVoiceParams(v);
  v[kLfoWave] = wave;
  v[kLfoSpeed] = speed;
  return v;
}

TEST(SharedLfoNextPosition, ExtraStepsExactlyMantissaTimesInSixteen) {
  for (int m = 0; m < 16; ++m) {
    int extra = 0;
    int longest_gap = 0;
    int gap = 0;
    for (int k = 0; k < 16; ++k) {
      const int moved = 100 - SharedLfo::NextPosition(false, k, m, 0, 0, 0, 100);
      ASSERT_TRUE(moved == 1 || moved == 2);
      extra += moved - 1;
      gap = moved == 2 ? 0 : gap + 1;
      longest_gap = std::max(longest_gap, gap);
    }
    EXPECT_EQ(extra, m) << "mantissa " << m;
    // Spread evenly: with eight or more extras no two plain steps in a row.
    if (m >= 8) {
      EXPECT_LE(longest_gap, 1) << "mantissa " << m;
    }
  }
  // The position wraps below 0.
  EXPECT_EQ(SharedLfo::NextPosition(false, 0, 8, 0, 0, 0, 1), 255);
}

TEST(SharedLfoNextPosition, NoiseTakesTheLatchAndRefreshesItsLowBits) {
  const int32_t latch = 0x1A5A5;  // bits 9..16 = 0xD2
  // Neither the counter's bit 3 nor an extra step: the latch alone.
  EXPECT_EQ(SharedLfo::NextPosition(true, 15, 15, 0, latch, 0, 7), 0xD2);
  // Bit 3 of the sample counter: only the two low bits may change.
  const uint8_t refreshed = SharedLfo::NextPosition(true, 15, 0, 0, latch, 8, 7);
  EXPECT_EQ(refreshed & 0xFC, 0xD0);
  const uint8_t by_extra = SharedLfo::NextPosition(true, 0, 8, 0, latch, 0, 7);
  EXPECT_EQ(by_extra, refreshed);
}

TEST(SharedLfo, StepLengthFollowsTheRate) {
  const struct {
    int wave, speed, shift;
  } cases[] = {
      {0, 0, 18},   // rate 0: one step every 262,144 samples
      {0, 99, 3},   // rate 255: steps of 8 samples
      {0, 50, 5},   // rate 223 = exponent 13
      {3, 0, 18},   // noise: exponent (speed x 660) >> 12
      {3, 99, 3},   // exponent 15
      {3, 50, 10},  // exponent 8
      {3, 150, 3},  // clamped to 99
  };
  for (const auto& c : cases) {
    VoiceParams v = LfoVoice(c.wave, c.speed);
    SharedLfo lfo(nullptr, &v);
    EXPECT_EQ(lfo.RateShift(), c.shift) << c.wave << "/" << c.speed;
    EXPECT_EQ(lfo.SamplesToStep(), 1 << c.shift);
  }
}

// Applied positions are complements: after reset 0, then the first step
// moves the position by 1 or 2.
TEST(SharedLfo, SawPositionRisesBySixteenPlusMantissaPerSixteenSteps) {
  for (int speed : {10, 60, 71, 99}) {  // mantissas 4, 8, 0, 15
    VoiceParams v = LfoVoice(0, speed);
    SharedLfo lfo(nullptr, &v);
    lfo.Reset();
    EXPECT_EQ(lfo.applied_am(), 0);
    const int m = LfoRateByte(speed) & 15;
    const int length = 1 << lfo.RateShift();
    int total = 0;
    int previous = lfo.applied_pm();
    for (int step = 0; step < 16; ++step) {
      lfo.Advance(length - 1);
      EXPECT_FALSE(lfo.last_step());
      EXPECT_EQ(lfo.applied_pm(), previous);
      lfo.Advance(1);
      EXPECT_TRUE(lfo.last_step());
      const int moved = (lfo.applied_pm() - previous) & 0xFF;
      EXPECT_TRUE(moved == 1 || moved == 2);
      EXPECT_EQ(lfo.applied_am(), lfo.applied_pm());
      total += moved;
      previous = lfo.applied_pm();
    }
    EXPECT_EQ(total, 16 + m) << "speed " << speed;
  }
}

TEST(SharedLfo, RunsEndFiveSamplesBeforeAStepWhereTheAmPositionMovesFirst) {
  VoiceParams v = LfoVoice(0, 99);  // steps of 8 samples
  SharedLfo lfo(nullptr, &v);
  lfo.Reset();
  lfo.PreApplyIfDue();  // 8 samples away: not yet
  EXPECT_EQ(lfo.RunLimit(), 3);
  EXPECT_FALSE(lfo.pre_applied());
  lfo.Advance(3);
  EXPECT_FALSE(lfo.pre_applied());
  lfo.PreApplyIfDue();
  EXPECT_TRUE(lfo.pre_applied());
  EXPECT_EQ(lfo.RunLimit(), 5);
  const uint8_t coming = lfo.applied_am();
  EXPECT_NE(coming, 0);
  EXPECT_EQ(lfo.applied_pm(), 0);
  lfo.Advance(2);
  lfo.PreApplyIfDue();  // already pre-applied: nothing again
  EXPECT_EQ(lfo.applied_am(), coming);
  EXPECT_EQ(lfo.RunLimit(), 3);  // up to the step
  lfo.Advance(3);
  EXPECT_EQ(lfo.applied_pm(), coming);
  EXPECT_EQ(lfo.applied_am(), coming);
  EXPECT_FALSE(lfo.pre_applied());
  EXPECT_EQ(lfo.RunLimit(), 3);
}

TEST(SharedLfo, RestartAndRetune) {
  VoiceParams v = LfoVoice(0, 99);
  SharedLfo lfo(nullptr, &v);
  lfo.Reset();
  lfo.Advance(8 * 5 + 3);
  ASSERT_NE(lfo.position(), 255);
  lfo.Restart();
  EXPECT_EQ(lfo.position(), 255);
  EXPECT_EQ(lfo.applied_am(), 0);
  EXPECT_EQ(lfo.step_phase(), 43u);  // the step phase runs on
  // A retune right after a step redoes that step with the stored mantissa
  // and restarts the phase from the sample counter.
  lfo.Advance(5);  // reaches the step at 48
  ASSERT_TRUE(lfo.last_step());
  const uint8_t stepped = lfo.position();
  v[kLfoSpeed] = 0;
  lfo.Retune();
  EXPECT_EQ(lfo.position(), stepped);
  EXPECT_FALSE(lfo.last_step());
  EXPECT_EQ(lfo.step_phase(), lfo.sample_counter() & 7u);
}

// The noise wave applies its position itself (no complement) and a retune
// right after a step redraws that step with the mantissa of the new speed.
TEST(SharedLfo, NoiseWaveRetuneAndReapply) {
  bool told_apart = false;
  for (const int new_speed : {10, 40, 51, 77, 99}) {
    VoiceParams v = LfoVoice(3, 60);  // rate 154: steps of 512 samples
    SharedLfo lfo(nullptr, &v);
    lfo.Reset();
    lfo.Advance(512 * 3 - 1);
    const uint8_t before = lfo.position();
    const uint8_t k = lfo.step_counter();
    lfo.Advance(1);
    ASSERT_TRUE(lfo.last_step());
    const uint8_t stored_mantissa = (60 * 660 >> 8) & 15;
    const uint8_t new_mantissa = (new_speed * 660 >> 8) & 15;
    const uint8_t expected = SharedLfo::NextPosition(true, k, new_mantissa, lfo.noise_register(),
                                                     lfo.noise_latch(), lfo.sample_counter(), before);
    told_apart |= expected != SharedLfo::NextPosition(true, k, stored_mantissa, lfo.noise_register(),
                                                      lfo.noise_latch(), lfo.sample_counter(), before);
    v[kLfoSpeed] = new_speed;
    lfo.Retune();
    EXPECT_EQ(lfo.position(), expected) << new_speed;
    lfo.Reapply();
    EXPECT_EQ(lfo.applied_am(), expected);
    EXPECT_EQ(lfo.applied_pm(), expected);
  }
  EXPECT_TRUE(told_apart);
}

// Engines hold arrays of LFOs: made by default they are detached and still,
// and once bound to chips they write the chip LFO they were given.
TEST(SharedLfo, ArraysBindLaterToTheirChipLfo) {
  std::array<SharedLfo, 8> parts;
  for (SharedLfo& lfo : parts) {
    lfo.Reset();
    EXPECT_EQ(lfo.RateShift(), 18);
    lfo.Advance(100);
    lfo.Restart();  // writes nothing anywhere
  }
  auto bank = std::make_unique<ChipBank>();
  bank->active = 2;
  VoiceParams v = LfoVoice(0, 99);
  std::array<SharedLfo, 2> chip_lfos;
  chip_lfos[0].Bind(bank.get(), &v);
  chip_lfos[1].Bind(bank.get(), &v, true);
  for (int n = 0; n < 2; ++n) {
    for (OpzChip& chip : bank->chips) chip.trace().Clear();
    chip_lfos[n].Reset();
    chip_lfos[n].Restart();
    for (int c = 0; c < 4; ++c) {
      const RegisterTrace& trace = bank->chips[c].trace();
      bool first = false, second = false;
      for (size_t i = 0; i < trace.size(); ++i) {
        first |= trace[i].reg == kTraceLfoAm;
        second |= trace[i].reg == kTraceLfoAm + 1;
      }
      EXPECT_EQ(first, c < 2 && n == 0) << "chip " << c << ", LFO " << n;
      EXPECT_EQ(second, c < 2 && n == 1) << "chip " << c << ", LFO " << n;
    }
  }
}

TEST(SharedLfo, NoiseRegisterIsSeventeenBitsAndLatchedEverySixteenSamples) {
  VoiceParams v = LfoVoice(3, 0);
  SharedLfo lfo(nullptr, &v);
  lfo.Reset();
  lfo.Advance(15);
  EXPECT_EQ(lfo.noise_latch(), 0);
  lfo.Advance(1);
  EXPECT_EQ(lfo.noise_latch(), static_cast<int32_t>(lfo.noise_register()));
  EXPECT_NE(lfo.noise_register(), 0u);
  // The feedback never locks up and never leaves 17 bits.
  uint32_t seen_or = 0;
  for (int i = 0; i < 5000; ++i) {
    lfo.Advance(1);
    seen_or |= lfo.noise_register();
  }
  EXPECT_EQ(seen_or, 0x1FFFFu);
}

TEST(SharedLfo, NoiseRegisterMovesByRunsAsSampleBySample) {
  // Runs of every length up to past several latches, from every counter
  // phase, and runs longer than the register can follow in one pass.
  VoiceParams v = LfoVoice(3, 0);
  SharedLfo lfo(nullptr, &v);
  lfo.Reset();
  uint32_t reg = 0;
  int32_t latch = 0;
  int counter = 0;
  for (int c = 1; c <= 110; ++c) {
    for (int i = 0; i < c; ++i) {
      reg = (reg >> 1) | (~(reg ^ (reg >> 3)) & 1u) << 16;
      counter = (counter + 1) & 15;
      if (counter == 0) latch = static_cast<int32_t>(reg);
    }
    lfo.Advance(c);
    ASSERT_EQ(lfo.noise_register(), reg) << "run of " << c;
    ASSERT_EQ(lfo.noise_latch(), latch) << "run of " << c;
    ASSERT_EQ(lfo.sample_counter(), counter) << "run of " << c;
  }
}

// The (AM, PM) positions that reached a chip, with their samples, leaving
// out each that repeats the one before it.
struct GivenPosition {
  uint64_t sample;
  uint8_t am;
  uint8_t pm;
  bool operator==(const GivenPosition&) const = default;
};
std::vector<GivenPosition> ChangesOfPosition(const RegisterTrace& trace, uint8_t am, uint8_t pm) {
  std::vector<GivenPosition> changes;
  for (size_t j = 0; j + 1 < trace.size(); ++j) {
    if (trace[j].reg != kTraceLfoAm || trace[j + 1].reg != kTraceLfoPm) continue;
    if (trace[j].value != am || trace[j + 1].value != pm) {
      am = trace[j].value;
      pm = trace[j + 1].value;
      changes.push_back({trace[j].sample, am, pm});
    }
  }
  return changes;
}

// A deferred render moves the LFO over a piece in one call: the same changes
// of position must reach the same chips at the same samples, and the LFO end
// each piece in the same state, as when it moves stretch by stretch; every
// position given must find room in the schedules (one taken at once would
// land early). The pieces are owed without a render until the schedules
// fill, so that pieces also end early for want of room. The fastest noise
// wave often steps to the position it has.
TEST(SharedLfo, AdvanceScheduledMovesAsStretchByStretch) {
  struct Case {
    int wave;
    int speed;
  };
  constexpr Case kCases[] = {{0, 99}, {1, 70}, {2, 85}, {2, 20}, {3, 99}, {3, 60}};
  constexpr int kPieces[] = {1, 7, 64, 3, 256, 5, 200, 13, 74};
  constexpr int kLength = 6000;
  for (const Case& k : kCases) {
    SCOPED_TRACE(testing::Message() << "wave " << k.wave << ", speed " << k.speed);
    VoiceParams v = LfoVoice(k.wave, k.speed);
    auto ref_bank = std::make_unique<ChipBank>();
    auto bank = std::make_unique<ChipBank>();
    ref_bank->active = bank->active = 3;
    SharedLfo ref(ref_bank.get(), &v);
    SharedLfo lfo(bank.get(), &v);
    for (SharedLfo* l : {&ref, &lfo}) {
      l->Reset();
      l->Reapply();
    }
    const uint8_t first_am = lfo.applied_am(), first_pm = lfo.applied_pm();
    for (int c = 0; c < 4; ++c) {
      ref_bank->chips[c].trace().Clear();
      bank->chips[c].trace().Clear();
    }
    const int full_room = LfoScheduleRoom(*bank);
    std::vector<float> ref_left(kLength), ref_right(kLength), left(kLength), right(kLength);
    size_t given_before_render = 0;  // trace entries of chip 0
    int done = 0;
    for (int i = 0; done + 256 <= kLength; ++i) {
      const int piece = kPieces[i % std::size(kPieces)];
      for (int c = 0; c < piece;) {
        if (LfoScheduleRoom(*ref_bank) < 2) RenderDeferred(*ref_bank);
        int r_done = 0;
        ScheduleLfoAt(*ref_bank, 0);
        for (;;) {
          ref.PreApplyIfDue();
          const int r = std::min(piece - c - r_done, ref.RunLimit());
          r_done += r;
          ScheduleLfoAt(*ref_bank, r_done);
          ref.Advance(r);
          if (c + r_done >= piece || LfoScheduleRoom(*ref_bank) < 2) break;
        }
        DeferSamples(*ref_bank, ref_left.data() + done + c, ref_right.data() + done + c, r_done);
        c += r_done;
      }
      for (int c = 0; c < piece;) {
        if (LfoScheduleRoom(*bank) < 2) {
          RenderDeferred(*bank);
          given_before_render = bank->chips[0].trace().size();
        }
        const int moved = lfo.AdvanceScheduled(piece - c);
        ASSERT_GE(moved, 1);
        ASSERT_TRUE(c + moved == piece || LfoScheduleRoom(*bank) < 2) << "piece " << i;
        const size_t given = (bank->chips[0].trace().size() - given_before_render) / 2;
        ASSERT_EQ(static_cast<size_t>(full_room - LfoScheduleRoom(*bank)), given) << "piece " << i;
        DeferSamples(*bank, left.data() + done + c, right.data() + done + c, moved);
        c += moved;
      }
      ASSERT_EQ(lfo.position(), ref.position()) << "piece " << i;
      ASSERT_EQ(lfo.applied_am(), ref.applied_am()) << "piece " << i;
      ASSERT_EQ(lfo.applied_pm(), ref.applied_pm()) << "piece " << i;
      ASSERT_EQ(lfo.pre_applied(), ref.pre_applied()) << "piece " << i;
      ASSERT_EQ(lfo.last_step(), ref.last_step()) << "piece " << i;
      ASSERT_EQ(lfo.step_counter(), ref.step_counter()) << "piece " << i;
      ASSERT_EQ(lfo.step_phase(), ref.step_phase()) << "piece " << i;
      ASSERT_EQ(lfo.noise_register(), ref.noise_register()) << "piece " << i;
      ASSERT_EQ(lfo.noise_latch(), ref.noise_latch()) << "piece " << i;
      ASSERT_EQ(lfo.sample_counter(), ref.sample_counter()) << "piece " << i;
      done += piece;
    }
    RenderDeferred(*ref_bank);
    RenderDeferred(*bank);
    // What a retune takes back from the last step.
    ref.Retune();
    lfo.Retune();
    EXPECT_EQ(lfo.position(), ref.position());
    for (int c = 0; c < 4; ++c) {
      const std::vector<GivenPosition> want =
          ChangesOfPosition(ref_bank->chips[c].trace(), first_am, first_pm);
      EXPECT_EQ(want.empty(), c == 3) << "chip " << c;
      EXPECT_TRUE(ChangesOfPosition(bank->chips[c].trace(), first_am, first_pm) == want) << "chip " << c;
    }
  }
}

TEST(LfoDelayRamp, Delay99CountsDownThenRamps) {
  LfoDelayRamp ramp;
  ramp.SetDelay(99);
  ramp.Restart();
  EXPECT_EQ(ramp.depth_scale(), 0);
  int ticks = 0;
  while (ramp.countdown() > 0) {
    ramp.Advance(584);
    ++ticks;
    EXPECT_EQ(ramp.ramp(), 0);
  }
  EXPECT_EQ(ticks, 1024);
  int ramp_ticks = 0;
  while (ramp.depth_scale() < 255) {
    ASSERT_LT(ramp_ticks, 3000);
    ramp.Advance(584);
    ++ramp_ticks;
  }
  EXPECT_EQ(ramp_ticks, 1020);
  EXPECT_EQ(ramp.ramp(), LfoDelayRamp::kRampTop);
}

TEST(LfoDelayRamp, ShortDelaysTakeBiggerStepsAndZeroFinishesAtOnce) {
  LfoDelayRamp ramp;
  ramp.SetDelay(20);  // 99 - 20 = 79: (15 | 16) << 4 = 496 per tick
  ramp.Restart();
  ramp.Advance(584 * 2);
  EXPECT_EQ(ramp.countdown(), 16384 - 2 * 496);
  // Samples under a tick stay in the accumulator.
  EXPECT_FALSE(ramp.Advance(583));
  EXPECT_EQ(ramp.SamplesToTick(), 1);
  ramp.SetDelay(0);
  EXPECT_EQ(ramp.countdown(), 0);
  EXPECT_EQ(ramp.depth_scale(), 255);
  ramp.Restart();  // no delay: nothing restarts
  EXPECT_EQ(ramp.depth_scale(), 255);
  ramp.SetDelay(150);
  EXPECT_EQ(ramp.delay(), 99);
}

}  // namespace
}  // namespace vzor
