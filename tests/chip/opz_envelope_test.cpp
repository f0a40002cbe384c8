// Envelope times measured on rendered audio against the times the rate and
// increment tables imply.
#include <gtest/gtest.h>

#include <cmath>

#include "opz_test_chip.h"
#include "support/audio_analysis.h"

namespace {

using opz_test::kChipRate;
using opz_test::Operator;
using opz_test::TestChip;

// A 4 kHz fixed-frequency carrier at key code 0, so key scaling adds nothing
// unless a test asks for it.
Operator Carrier4k() {
  Operator op;
  op.fixed = true;
  op.mul = 7;
  op.fine = 13;  // 125
  op.dt1 = 5;    // << 5 = 4000 Hz
  return op;
}

constexpr std::size_t kWindow = 56;  // four periods of the 4 kHz carrier
constexpr std::size_t kHop = 8;

struct LevelTrack {
  std::vector<double> db;  // entry k centred on sample k * kHop + kWindow / 2
  double TimeMs(double entry) const { return (entry * kHop + kWindow / 2.0) * 1000.0 / kChipRate; }
};

LevelTrack Track(const std::vector<double>& audio, double reference_rms) {
  LevelTrack track;
  for (double rms : vzor::test::RmsTrack(audio, kWindow, kHop)) track.db.push_back(vzor::test::ToDb(rms / reference_rms));
  return track;
}

double SteadyRms() {
  TestChip t;
  t.SetLoneCarrier(0, Carrier4k());
  t.SetKey(0, 0);
  t.KeyOn(0, opz_test::kO4);
  return vzor::test::Rms(t.RenderDouble(5600));
}

// Decay and release at effective rates 8..47 run at (4 + rate % 4) / 8 x
// 2^(rate / 4 - 11) ten-bit units per envelope tick, one tick every third
// sample; one ten-bit unit is 4/256 of a halving.
double NonAttackMs(uint32_t effective_rate, double db) {
  double const units = db / (20.0 * std::log10(2.0) * 4.0 / 256.0);
  double const per_tick = (4.0 + (effective_rate & 3)) / 8.0 * std::exp2(double(effective_rate >> 2) - 11.0);
  return units / per_tick * 3.0 * 1000.0 / kChipRate;
}

double DecayTo60dBMs(uint32_t d1r, uint32_t ks = 0, uint32_t key_code = 0) {
  static double const reference = SteadyRms();
  TestChip t;
  Operator op = Carrier4k();
  op.d1r = d1r;
  op.d1l = 15;
  op.ks = ks;
  t.SetLoneCarrier(0, op);
  t.SetKey(0, key_code);
  t.KeyOn(0, opz_test::kO4);
  auto const track = Track(t.RenderDouble(std::size_t(kChipRate * 0.7)), reference);
  auto const entry = vzor::test::FirstFallBelow(track.db, -60.0);
  return entry ? track.TimeMs(*entry) : -1.0;
}

double ReleaseTo60dBMs(uint32_t rr, uint32_t reverb = 0) {
  static double const reference = SteadyRms();
  TestChip t;
  Operator op = Carrier4k();
  op.rr = rr;
  op.reverb = reverb;
  t.SetLoneCarrier(0, op);
  t.SetKey(0, 0);
  t.KeyOn(0, opz_test::kO4);
  t.Render(1000);
  t.KeyOff(0);
  auto const track = Track(t.RenderDouble(std::size_t(kChipRate * 0.7)), reference);
  auto const entry = vzor::test::FirstFallBelow(track.db, -60.0);
  return entry ? track.TimeMs(*entry) : -1.0;
}

TEST(OpzEnvelope, DecayTimesFollowTheRateTable) {
  // D1R 20 is effective rate 40: 137 ms to -60 dB.
  EXPECT_NEAR(NonAttackMs(40, 60.0), 137.3, 0.6);
  struct Case {
    uint32_t d1r, ks, key_code, effective_rate;
  } const cases[] = {
      {20, 0, 0, 40}, {16, 0, 0, 32}, {21, 0, 0, 42}, {22, 0, 0, 44}, {23, 0, 0, 46},
      // KS 3 adds the whole 5-bit key code (28 at octave 7).
      {6, 3, 0x70, 40},
  };
  for (auto const& c : cases) {
    double const expected = NonAttackMs(c.effective_rate, 60.0);
    EXPECT_NEAR(DecayTo60dBMs(c.d1r, c.ks, c.key_code), expected, expected * 0.01 + 0.3) << "D1R " << c.d1r;
  }
}

TEST(OpzEnvelope, SustainPhaseFallsAtTheSecondDecayRate) {
  // D1R 31 reaches decay level 1 (32 ten-bit units, 3 dB) within a few
  // ticks; from there D2R 20 (effective 40) carries the level on down.
  static double const reference = SteadyRms();
  TestChip t;
  Operator op = Carrier4k();
  op.d1r = 31;
  op.d1l = 1;
  op.d2r = 20;
  t.SetLoneCarrier(0, op);
  t.SetKey(0, 0);
  t.KeyOn(0, opz_test::kO4);
  auto const track = Track(t.RenderDouble(std::size_t(kChipRate * 0.3)), reference);
  auto const entry = vzor::test::FirstFallBelow(track.db, -60.0);
  ASSERT_TRUE(entry.has_value());
  double const expected = NonAttackMs(40, 60.0 - 3.01);
  EXPECT_NEAR(track.TimeMs(*entry), expected, expected * 0.01 + 0.3);
}

TEST(OpzEnvelope, FourRateStepsHalveTheTime) {
  double const d18 = DecayTo60dBMs(18);
  double const d20 = DecayTo60dBMs(20);
  double const d22 = DecayTo60dBMs(22);
  EXPECT_NEAR(d18 / d20, 2.0, 0.02);
  EXPECT_NEAR(d20 / d22, 2.0, 0.02);
  // Release rates step by 4: RR 9 and 10 are effective rates 38 and 42.
  double const r9 = ReleaseTo60dBMs(9);
  double const r10 = ReleaseTo60dBMs(10);
  EXPECT_NEAR(r9, NonAttackMs(38, 60.0), NonAttackMs(38, 60.0) * 0.01 + 0.3);
  EXPECT_NEAR(r9 / r10, 2.0, 0.02);
}

TEST(OpzEnvelope, ReleaseTimesFollowTheRateTable) {
  // From effective rate 48 on the increments grow (1, 2, 4, 8 per tick) and
  // every tick applies one; up to 59 the same time formula holds.
  struct Case {
    uint32_t rr, effective_rate;
  } const cases[] = {{11, 46}, {12, 50}, {13, 54}, {14, 58}};
  for (auto const& c : cases) {
    double const expected = NonAttackMs(c.effective_rate, 60.0);
    EXPECT_NEAR(ReleaseTo60dBMs(c.rr), expected, expected * 0.01 + 0.3) << "RR " << c.rr;
  }
}

TEST(OpzEnvelope, AttackTimesFollowTheRateTable) {
  // AR 20 (effective 40) takes one step every 12 samples and 73 steps of
  // a -= ceil((a + 1) / 16) from 1023 to 0: 15.66 ms. AR 22 is twice as fast.
  static double const reference = SteadyRms();
  auto attack_ms = [](uint32_t ar) {
    TestChip t;
    Operator op = Carrier4k();
    op.ar = ar;
    t.SetLoneCarrier(0, op);
    t.SetKey(0, 0);
    t.KeyOn(0, opz_test::kO4);
    auto const track = Track(t.RenderDouble(3000), reference);
    // Half a ten-bit unit below full level: the last step, from 1 to 0.
    auto const entry = vzor::test::FirstRiseAbove(track.db, -0.047);
    return entry ? track.TimeMs(*entry) : -1.0;
  };
  EXPECT_NEAR(attack_ms(20), 15.66, 0.3);
  EXPECT_NEAR(attack_ms(22), 7.83, 0.2);
  // AR 24 (effective 48) steps on every tick, every third sample: 3.92 ms.
  // The 1 ms window lags the last steps of a fast attack by up to half its
  // width.
  EXPECT_NEAR(attack_ms(24), 3.92 + 0.25, 0.15);
}

TEST(OpzEnvelope, InstantAttackStartsAtFullLevel) {
  TestChip t;
  Operator op = Carrier4k();
  op.ar = 31;
  op.ks = 0;
  t.SetLoneCarrier(0, op);
  t.SetKey(0, 0);
  t.KeyOn(0, opz_test::kO4);
  t.Render(1);
  EXPECT_EQ(t.chip.engine().op(24).env_attenuation(), 0u);
  // Attack rate 30 at key code 0x70 with KS 3 also reaches 63.
  TestChip u;
  op.ar = 30;
  op.ks = 3;
  u.SetLoneCarrier(0, op);
  u.SetKey(0, 0x70);
  u.KeyOn(0, opz_test::kO4);
  u.Render(1);
  EXPECT_EQ(u.chip.engine().op(24).env_attenuation(), 0u);
}

TEST(OpzEnvelope, ReverbRateHoldsTheReleaseTail) {
  // Release at rate 50 falls to attenuation 192 (18 dB) within ms; from there
  // the reverb rate 1 (effective 6) moves 3/4 of a ten-bit unit every 1024
  // envelope ticks.
  static double const reference = SteadyRms();
  TestChip t;
  Operator op = Carrier4k();
  op.rr = 12;
  op.reverb = 1;
  t.SetLoneCarrier(0, op);
  t.SetKey(0, 0);
  t.KeyOn(0, opz_test::kO4);
  t.Render(1000);
  t.KeyOff(0);
  auto const track = Track(t.RenderDouble(std::size_t(kChipRate * 0.5)), reference);
  double const at_100ms = track.db[std::size_t(0.1 * kChipRate / kHop)];
  double const at_450ms = track.db[std::size_t(0.45 * kChipRate / kHop)];
  double const ticks = 0.35 * kChipRate / 3.0;
  double const unit_db = 20.0 * std::log10(2.0) * 4.0 / 256.0;
  EXPECT_NEAR(at_100ms, -18.1, 0.3);
  EXPECT_NEAR(at_450ms, at_100ms - unit_db * 0.75 * ticks / 1024.0, 0.15);
  EXPECT_EQ(t.chip.engine().op(24).env_state(), ymfm::EG_REVERB);

  // Without a reverb rate the same release runs on to silence.
  EXPECT_GT(ReleaseTo60dBMs(12), 0.0);
  EXPECT_LT(ReleaseTo60dBMs(12), 40.0);
}

TEST(OpzEnvelope, RetriggerAttacksFromTheCurrentLevel) {
  // A note held at its sustain level (128 ten-bit units) is keyed off and on
  // between two samples with a slow attack: the attack starts from 128, not
  // from full attenuation, and the phase from 0.
  TestChip t;
  Operator op;
  op.d1r = 31;
  op.d1l = 4;
  t.SetLoneCarrier(0, op);
  t.SetKey(0, 0x71);
  t.KeyOn(0, opz_test::kO4);
  t.Render(200);
  auto const& o4 = t.chip.engine().op(24);
  ASSERT_EQ(o4.env_state(), ymfm::EG_SUSTAIN);
  ASSERT_EQ(o4.env_attenuation(), 128u);
  op.ar = 5;  // one step every 512 envelope ticks at the most
  t.SetOperator(0, 3, op);
  t.KeyOff(0);
  t.KeyOn(0, opz_test::kO4);
  t.Render(1);
  EXPECT_EQ(o4.env_state(), ymfm::EG_ATTACK);
  EXPECT_GT(o4.env_attenuation(), 110u);
  EXPECT_LE(o4.env_attenuation(), 128u);
  EXPECT_EQ(o4.phase(), o4.cache().phase_step);
}

TEST(OpzEnvelope, KeyOffStartsTheReleaseBeforeTheNextSample) {
  TestChip t;
  t.SetLoneCarrier(0, Carrier4k());
  t.SetKey(0, 0);
  t.KeyOn(0, opz_test::kO4);
  t.Render(100);
  t.KeyOff(0);
  EXPECT_EQ(t.chip.engine().op(24).env_state(), ymfm::EG_RELEASE);
  EXPECT_FALSE(t.chip.engine().op(24).key_state());
}

TEST(OpzEnvelope, QuietReverbTailLeavesTheActiveMask) {
  TestChip t;
  t.SetLoneCarrier(0, Carrier4k());
  t.SetKey(0, 0);
  t.KeyOn(0, opz_test::kO4);
  t.Render(100);
  EXPECT_TRUE(t.chip.engine().active_channels() & 1);
  t.KeyOff(0);
  // Silent within 400 samples; the mask is renewed at least every 4097.
  t.Render(500);
  EXPECT_TRUE(t.chip.engine().active_channels() & 1);
  t.Render(4097);
  EXPECT_FALSE(t.chip.engine().active_channels() & 1);
}

TEST(OpzEnvelope, KeyOffAndOnBetweenTwoSamplesRestartsTheAttack) {
  // A retrigger of a sounding, decaying note gives the same first sample as
  // a fresh key-on (instant attack, phase back to 0); without a decay the
  // whole note is the same (the envelope counter runs on and would move the
  // decay steps).
  auto first_samples = [](bool retrigger, uint32_t d1r) {
    TestChip t;
    Operator op;
    op.d1r = d1r;
    op.d1l = 4;
    t.SetLoneCarrier(0, op);
    t.SetKey(0, 0x71);
    if (retrigger) {
      t.KeyOn(0, opz_test::kO4);
      t.Render(2345);
      t.KeyOff(0);
    }
    t.KeyOn(0, opz_test::kO4);
    return t.RenderCaptured(0, 8);
  };
  EXPECT_EQ(first_samples(false, 10)[0], first_samples(true, 10)[0]);
  EXPECT_EQ(first_samples(false, 0), first_samples(true, 0));
  EXPECT_NE(first_samples(false, 0)[0], 0);
}

}  // namespace
