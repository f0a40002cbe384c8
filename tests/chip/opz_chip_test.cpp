// Chip-level behaviour: the DAC, key entry, reset and capture.
#include <gtest/gtest.h>

#include <set>

#include "opz_test_chip.h"

namespace {

using opz_test::Operator;
using opz_test::TestChip;

using opz_test::ExpectedDac;

TEST(OpzDac, ConversionKeepsTenBitMantissas) {
  for (int32_t v = -70000; v <= 70000; ++v) ASSERT_EQ(ymfm::opz_dac_convert(v), ExpectedDac(v)) << v;
}

TEST(OpzDac, LoudEightChannelRenderCarriesOnlyDacValues) {
  TestChip t;
  for (uint32_t ch = 0; ch < 8; ++ch) {
    t.SetChannel(ch, ch, ch, true);
    for (uint32_t o = 0; o < 4; ++o) {
      Operator op;
      op.mul = 1 + (ch + o) % 5;
      op.tl = o == 3 ? 0 : 8 * o;
      op.wave = (ch + o) % 2;  // symmetric waveforms reach both clamps
      t.SetOperator(ch, o, op);
    }
    t.SetKey(ch, 0x71);  // in phase, so the sum clamps
    t.KeyOn(ch);
  }
  auto const both = t.RenderBoth(20000);
  std::set<int32_t> drops;
  bool high = false, low = false;
  for (int32_t v : both) {
    // Sums beyond 16 bits clamp to 32767 / -32768; everything else keeps its
    // mantissa (an in-range 32767 itself would become 32704).
    if (v != 32767) {
      ASSERT_EQ(v, ExpectedDac(v));
    }
    high |= v == 32767;
    low |= v == -32768;
    int32_t const magnitude = v >= 0 ? v : -v - 1;
    drops.insert(magnitude < 512 ? 0 : 31 - std::countl_zero(uint32_t(magnitude)) - 8);
  }
  EXPECT_TRUE(high && low) << *std::max_element(both.begin(), both.end()) << " " << *std::min_element(both.begin(), both.end());
  EXPECT_EQ(drops.size(), 7u);  // every exponent occurs
}

TEST(OpzKeys, KeyBitsSelectOperatorsInComputationOrder) {
  TestChip t;
  t.SetLoneCarrier(2, {});
  t.KeyOn(2, opz_test::kO2 | opz_test::kO4);
  t.Render(4);
  auto& engine = t.chip.engine();
  EXPECT_FALSE(engine.op(2).key_state());       // O1: slot 0
  EXPECT_TRUE(engine.op(2 + 16).key_state());   // O2: slot 2
  EXPECT_FALSE(engine.op(2 + 8).key_state());   // O3: slot 1
  EXPECT_TRUE(engine.op(2 + 24).key_state());   // O4: slot 3
  // Attack at 0 -> decay -> sustain (decay level 0) on the first envelope step.
  EXPECT_EQ(engine.op(2 + 16).env_state(), ymfm::EG_SUSTAIN);
  // A key entry with fewer bits keys the others off at the next sample.
  t.KeyOn(2, opz_test::kO2);
  t.Render(1);
  EXPECT_EQ(engine.op(2 + 24).env_state(), ymfm::EG_RELEASE);
  EXPECT_TRUE(engine.op(2 + 16).key_state());
}

TEST(OpzKeys, KeyEntryBeyondChannel7IsRejected) {
  TestChip t;
  t.SetLoneCarrier(0, {});
  t.SetKey(0, 0x71);
  // Asserted in debug builds; ignored otherwise.
  EXPECT_DEBUG_DEATH(t.chip.keyonoff(8, opz_test::kAllOps), "");
  for (int32_t v : t.Render(100)) ASSERT_EQ(v, 0);
}

TEST(OpzReset, ReturnsToSilenceAndDefaultsButKeepsTheCounters) {
  TestChip t;
  for (uint32_t ch = 0; ch < 8; ++ch) {
    t.SetLoneCarrier(ch, {});
    t.SetKey(ch, 0x71);
    t.KeyOn(ch);
  }
  t.Write(0x0F, 0x85);
  t.Write(0x18, 0xFF);
  t.Write(0x1B, 0x03);
  t.chip.set_lfo_position(1, true, 3, 4);
  t.Render(777);
  auto& engine = t.chip.engine();
  uint32_t const env_counter = engine.env_counter();

  t.chip.reset();
  EXPECT_EQ(engine.env_counter(), env_counter);
  EXPECT_EQ(engine.modified_channels(), 0xFFu);
  EXPECT_FALSE(t.chip.capture());
  for (uint32_t r = 0; r < ymfm::opz_registers::REGISTERS; ++r)
    ASSERT_EQ(engine.regs().byte(r), (r >= 0x30 && r <= 0x37) ? 1 : 0);
  for (uint32_t p = 0; p < 256; ++p) ASSERT_EQ(engine.regs().noise_table_entry(p), 0);
  EXPECT_EQ(engine.regs().noise_lfsr(), 1u);
  for (uint32_t op = 0; op < 32; ++op) {
    EXPECT_EQ(engine.op(op).env_state(), ymfm::EG_RELEASE);
    EXPECT_EQ(engine.op(op).env_attenuation(), 0x3FFu);
    EXPECT_EQ(engine.op(op).phase(), 0u);
  }
  // Key-ons right after it play the registers as reset left them, at attack
  // rate 0 (no sound), not the voices that the channels had derived before.
  for (uint32_t ch = 0; ch < 8; ++ch) t.KeyOn(ch);
  for (int32_t v : t.RenderBoth(200)) ASSERT_EQ(v, 0);
}

TEST(OpzCapture, OffByDefaultAndFollowsEveryActiveChannel) {
  TestChip t;
  EXPECT_FALSE(t.chip.capture());
  t.SetLoneCarrier(4, {});
  t.SetKey(4, 0x71);
  t.KeyOn(4, opz_test::kO4);
  t.Render(10);
  EXPECT_EQ(t.chip.captured_output(4), 0);
  t.chip.set_capture(true);
  ymfm::ym2414::output_data frame;
  t.chip.generate(&frame, 1);
  EXPECT_NE(t.chip.captured_output(4), 0);
  EXPECT_EQ(frame.data[0], ymfm::opz_dac_convert(t.chip.captured_output(4)));
}

}  // namespace
