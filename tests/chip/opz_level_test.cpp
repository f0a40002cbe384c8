// Output levels against the attenuation scale: total level, decay level and
// the EG-shift floors.
#include <gtest/gtest.h>

#include <cmath>

#include "opz_test_chip.h"
#include "support/audio_analysis.h"

namespace {

using opz_test::Operator;
using opz_test::TestChip;
using vzor::test::Rms;
using vzor::test::ToDb;

// One attenuation unit of the 12-bit scale is 1/256 of a halving.
double UnitsToDb(double units) { return -20.0 * std::log10(2.0) * units / 256.0; }

// Level of channel 0 relative to a full-scale channel sine (32767 / 4 peak),
// measured on the captured channel output over whole periods of the exact key
// (344 index units per sample: 1024 samples are 43 periods).
double ChannelLevelDb(TestChip& t, std::size_t settle) {
  t.RenderCaptured(0, settle);
  auto const captured = t.RenderCaptured(0, 1024);
  auto const audio = vzor::test::ToDouble(captured);
  return ToDb(Rms(audio) * std::sqrt(2.0) / (32767.0 / 4.0));
}

TEST(OpzLevel, EachTotalLevelStepIs0_7526dB) {
  EXPECT_NEAR(UnitsToDb(32), -0.7526, 0.0001);
  for (uint32_t tl : {0u, 1u, 8u, 20u, 40u, 64u}) {
    TestChip t;
    Operator carrier;
    carrier.tl = tl;
    t.SetLoneCarrier(0, carrier);
    t.SetKey(0, 0x71);
    t.KeyOn(0, opz_test::kO4);
    // g(a) = 2^(-(a + 1) / 256) with a = 32 x TL; at TL 64 the channel peak
    // is 32, where rounding noise adds a few hundredths of a dB.
    EXPECT_NEAR(ChannelLevelDb(t, 16), UnitsToDb(32.0 * tl + 1.0), tl >= 64 ? 0.1 : 0.03) << "TL " << tl;
  }
}

TEST(OpzLevel, TotalLevel127IsSilent) {
  TestChip t;
  Operator carrier;
  carrier.tl = 127;
  t.SetLoneCarrier(0, carrier);
  t.SetKey(0, 0x71);
  t.KeyOn(0, opz_test::kO4);
  for (int32_t v : t.RenderCaptured(0, 500)) ASSERT_EQ(v, 0);
}

TEST(OpzLevel, EachDecayLevelStepIs3_01dB) {
  for (uint32_t d1l : {1u, 2u, 5u, 10u, 14u}) {
    TestChip t;
    Operator carrier;
    carrier.d1r = 20;  // small increments, so the sustain point is met closely
    carrier.d1l = d1l;
    t.SetLoneCarrier(0, carrier);
    t.SetKey(0, 0x71);
    t.KeyOn(0, opz_test::kO4);
    // 32 ten-bit units (128 twelve-bit units) per step
    EXPECT_NEAR(ChannelLevelDb(t, 12000), UnitsToDb(128.0 * d1l + 1.0), 0.06) << "D1L " << d1l;
  }
}

TEST(OpzLevel, DecayLevel15DecaysToSilence) {
  TestChip t;
  Operator carrier;
  carrier.d1r = 31;
  carrier.d1l = 15;
  t.SetLoneCarrier(0, carrier);
  t.SetKey(0, 0x71);
  t.KeyOn(0, opz_test::kO4);
  t.RenderCaptured(0, 3000);
  for (int32_t v : t.RenderCaptured(0, 500)) ASSERT_EQ(v, 0);
  EXPECT_EQ(t.chip.engine().op(24).env_attenuation(), 0x3FFu);
}

TEST(OpzLevel, EgShiftFloorsAtFullAttenuation) {
  // With the envelope at full attenuation an EG shift of 1, 2, 3 leaves the
  // operator 8, 4, 2 halvings down. The shift applies to slots 0-2 only, so the
  // carrier here is O1 (slot 0) in algorithm 7.
  double const floors[4] = {0.0, -48.16, -24.08, -12.04};
  for (uint32_t shift = 1; shift <= 3; ++shift) {
    TestChip t;
    t.SetChannel(0, 7);
    Operator carrier;
    carrier.d1r = 31;
    carrier.d1l = 15;
    carrier.eg_shift = shift;
    t.SetOperator(0, 0, carrier);
    t.SetKey(0, 0x71);
    t.KeyOn(0, opz_test::kO1);
    EXPECT_NEAR(ChannelLevelDb(t, 3000), floors[shift], 0.05) << "EG shift " << shift;
  }
}

TEST(OpzLevel, EgShiftDoesNothingOnSlot3) {
  TestChip t;
  Operator carrier;
  carrier.d1r = 31;
  carrier.d1l = 15;
  carrier.eg_shift = 3;
  t.SetLoneCarrier(0, carrier);
  t.SetKey(0, 0x71);
  t.KeyOn(0, opz_test::kO4);
  t.RenderCaptured(0, 3000);
  for (int32_t v : t.RenderCaptured(0, 500)) ASSERT_EQ(v, 0);
}

TEST(OpzLevel, FullLevelSineChannelPeaksNear8192AndEightReachTheClamp) {
  TestChip t;
  for (uint32_t ch = 0; ch < 8; ++ch) {
    t.SetLoneCarrier(ch, {});
    t.SetKey(ch, 0x71);
    t.KeyOn(ch, opz_test::kO4);
  }
  auto const captured = vzor::test::ToDouble(t.RenderCaptured(0, 1024));
  double const peak = vzor::test::PeakAbs(captured);
  EXPECT_GE(peak, 8150.0);
  EXPECT_LE(peak, 8192.0);
  t.chip.set_capture(false);
  auto const mixed = t.Render(1024);
  EXPECT_EQ(*std::max_element(mixed.begin(), mixed.end()), 32767);
  EXPECT_EQ(*std::min_element(mixed.begin(), mixed.end()), -32768);
}

}  // namespace
