// The noise generator on channel 7's O4.
#include <gtest/gtest.h>

#include "opz_test_chip.h"

namespace {

using opz_test::Operator;
using opz_test::TestChip;

void SetNoiseVoice(TestChip& t, uint32_t frequency, uint32_t tl = 0) {
  Operator carrier;
  carrier.tl = tl;
  t.SetLoneCarrier(7, carrier);
  t.Write(0x0F, uint8_t(0x80 | frequency));
  t.KeyOn(7, opz_test::kO4);
}

TEST(OpzNoise, ShiftRegisterRepeatsEvery131071Samples) {
  // At frequency 0 the noise state takes a new bit at each of the two shifts
  // of a sample: the output is every second bit of a 17-bit maximal sequence,
  // itself maximal.
  constexpr std::size_t kPeriod = 131071;
  TestChip t;
  SetNoiseVoice(t, 0);
  auto const out = t.RenderCaptured(7, kPeriod + 3000);
  std::size_t ones = 0;
  for (std::size_t n = 0; n < kPeriod; ++n) ones += out[n] < 0;
  for (std::size_t n = 0; n < 3000; ++n) ASSERT_EQ(out[n], out[n + kPeriod]) << n;
  // 131071 is prime, so a balanced sequence that repeats after it has no
  // shorter period.
  EXPECT_NEAR(double(ones), kPeriod / 2.0, 1.0);
}

TEST(OpzNoise, FrequencyHoldsEachValueForWholeCounterPeriods) {
  // Frequency 31: the counter restarts after 32 half-sample ticks.
  TestChip t;
  SetNoiseVoice(t, 31);
  auto const out = t.RenderCaptured(7, 20000);
  std::size_t run = 1, changes = 0;
  for (std::size_t n = 1; n < out.size(); ++n) {
    if (out[n] == out[n - 1]) {
      ++run;
      continue;
    }
    if (changes++ > 0) {
      EXPECT_EQ(run % 16, 0u) << "run ending at " << n;
    }
    run = 1;
  }
  EXPECT_GT(changes, 100u);
}

TEST(OpzNoise, LevelFollowsTotalLevelInTenBitUnits) {
  struct Case {
    uint32_t tl;
    int32_t magnitude;  // 8 x (1023 - 8 TL) / 4
  } const cases[] = {{0, 2046}, {10, 1886}, {100, 446}, {127, 14}};
  for (auto const& c : cases) {
    TestChip t;
    SetNoiseVoice(t, 0, c.tl);
    for (int32_t v : t.RenderCaptured(7, 300)) ASSERT_EQ(std::abs(v), c.magnitude) << "TL " << c.tl;
  }
}

TEST(OpzNoise, AmplitudeModulationAddsTheLfoAmValue) {
  // LFO 1 held at a square AM position (AM 255, depth 127: AM value 253);
  // the noise adds 253 << (AMS - 1) ten-bit units when O4's AM is on, not
  // the doubled 12-bit offset of the other operators.
  struct Case {
    bool am;
    uint32_t ams, tl;
    int32_t magnitude;  // 8 x (1023 - min(x, 1023)) / 4
  } const cases[] = {
      {true, 1, 0, 1540}, {true, 2, 0, 1034}, {true, 3, 0, 22}, {true, 3, 10, 0}, {false, 3, 0, 2046},
  };
  for (auto const& c : cases) {
    TestChip t;
    Operator carrier;
    carrier.tl = c.tl;
    carrier.am = c.am;
    t.SetLoneCarrier(7, carrier);
    t.Write(0x19, 0x7F);
    t.Write(0x1B, ymfm::opz_lfo_square);
    t.Write(0x3F, uint8_t(c.ams));
    t.chip.set_lfo_position(0, true, 0, 0);
    t.Write(0x0F, 0x80);
    t.KeyOn(7, opz_test::kO4);
    for (int32_t v : t.RenderCaptured(7, 300)) ASSERT_EQ(std::abs(v), c.magnitude) << "AMS " << c.ams << " TL " << c.tl;
  }
}

TEST(OpzNoise, OnlyChannel7O4BecomesNoise) {
  auto render = [](bool noise) {
    TestChip t;
    for (uint32_t ch = 6; ch < 8; ++ch) {
      t.SetChannel(ch, 7);
      t.SetOperator(ch, 0, {});  // O1 stays a sine on channel 7 too
      Operator silent;
      silent.tl = 127;
      t.SetOperator(ch, 1, silent);
      t.SetOperator(ch, 2, silent);
      t.SetOperator(ch, 3, silent);
      t.SetKey(ch, 0x71);
      t.KeyOn(ch, opz_test::kO1 | opz_test::kO4);
    }
    if (noise) t.Write(0x0F, 0x80);
    return std::pair{t.RenderCaptured(6, 2000), t.RenderCaptured(7, 2000)};
  };
  auto const [plain6, plain7] = render(false);
  auto const [noisy6, noisy7] = render(true);
  EXPECT_EQ(plain6, noisy6);
  // Channel 7: O1's sine plus O4's noise at TL 127 (+-56 at the operator).
  for (std::size_t n = 0; n < plain7.size(); ++n) ASSERT_NEAR(noisy7[n], plain7[n], 14) << n;
  EXPECT_NE(plain7, noisy7);
}

TEST(OpzNoise, ChannelLeavingTheActiveMaskClearsItsCapturedOutput) {
  // Between attenuation 896 and 1023 the noise O4 is still loud enough to
  // give a non-zero value; a channel dropped there must not leave it behind.
  TestChip t;
  Operator carrier;
  carrier.rr = 6;
  t.SetLoneCarrier(7, carrier);
  t.Write(0x0F, 0x80);
  t.KeyOn(7, opz_test::kO4);
  t.RenderCaptured(7, 100);
  t.KeyOff(7);
  auto const& o4 = t.chip.engine().op(31);
  int32_t last = 0;
  while (o4.env_attenuation() < 896) last = t.RenderCaptured(7, 1)[0];
  ASSERT_TRUE(t.chip.engine().active_channels() & 0x80);
  ASSERT_NE(last, 0);
  t.Write(0x08, 0);  // any write makes the next sample prepare every channel
  auto const after = t.RenderCaptured(7, 50);
  EXPECT_FALSE(t.chip.engine().active_channels() & 0x80);
  for (int32_t v : after) ASSERT_EQ(v, 0);
}

}  // namespace
