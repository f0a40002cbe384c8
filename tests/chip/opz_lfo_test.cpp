// LFO amplitude and pitch modulation, rates, external positions and the
// shared waveform tables.
#include <gtest/gtest.h>

#include <cmath>

#include "chip/opz_tables.h"
#include "opz_test_chip.h"
#include "support/audio_analysis.h"

namespace {

using opz_test::kChipRate;
using opz_test::Operator;
using opz_test::TestChip;
using vzor::test::Rms;
using vzor::test::ToDb;
using vzor::test::ZeroCrossingFrequency;

struct LfoSetup {
  uint32_t lfo = 0;        // 0 = LFO 1, 1 = LFO 2
  uint8_t rate = 0xC0;     // position +1 every 64 samples: 16384-sample period
  uint32_t waveform = ymfm::opz_lfo_square;
  uint32_t am_depth = 0;
  uint32_t pm_depth = 0;
  uint32_t ams = 0;
  uint32_t pms = 0;
};

void ApplyLfo(TestChip& t, uint32_t ch, const LfoSetup& s) {
  bool const second = s.lfo == 1;
  t.Write(second ? 0x16 : 0x18, s.rate);
  t.Write(second ? 0x17 : 0x19, uint8_t(s.am_depth & 0x7F));
  t.Write(second ? 0x17 : 0x19, uint8_t(0x80 | (s.pm_depth & 0x7F)));
  uint8_t const wave_bits = uint8_t(t.chip.engine().regs().byte(0x1B) & ~(3u << (2 * s.lfo)));
  t.Write(0x1B, uint8_t(wave_bits | s.waveform << (2 * s.lfo)));
  t.Write(0x38 + ch, uint8_t((second ? 0x80 : 0) | (s.pms & 7) << 4 | (s.ams & 3)));
}

// With the square wave, positions 0..127 give AM 255 and PM +127, positions
// 128..255 AM 0 and PM -127. Windows well inside each half of the 16384-sample
// period.
constexpr std::size_t kFirstHalfStart = 1000, kSecondHalfStart = 9192, kHalfWindow = 6000;

std::vector<double> Slice(const std::vector<double>& x, std::size_t start, std::size_t n) {
  return std::vector<double>(x.begin() + std::ptrdiff_t(start), x.begin() + std::ptrdiff_t(start + n));
}

TEST(OpzLfo, AmplitudeModulationDepths) {
  struct Case {
    uint32_t lfo, ams;
    double db;  // attenuation in the AM 255 half; infinity = silent
  } const cases[] = {
      {0, 1, 23.80}, {0, 2, 47.60}, {0, 3, INFINITY}, {1, 1, 23.80}, {1, 2, 47.60}, {1, 3, INFINITY}, {0, 0, 0.0},
  };
  for (auto const& c : cases) {
    TestChip t;
    Operator carrier;
    carrier.am = true;
    t.SetLoneCarrier(0, carrier);
    t.SetKey(0, 0x71);
    ApplyLfo(t, 0, {.lfo = c.lfo, .am_depth = 127, .ams = c.ams});
    t.KeyOn(0, opz_test::kO4);
    auto const audio = vzor::test::ToDouble(t.RenderCaptured(0, 16384));
    double const low = Rms(Slice(audio, kFirstHalfStart, kHalfWindow));
    double const high = Rms(Slice(audio, kSecondHalfStart, kHalfWindow));
    EXPECT_GT(high, 5000.0);
    if (std::isinf(c.db)) {
      EXPECT_EQ(low, 0.0) << "LFO " << c.lfo + 1 << " AMS " << c.ams;
    } else {
      // At 47.6 dB down the channel peak is 34: rounding noise adds a little.
      EXPECT_NEAR(ToDb(high / low), c.db, c.db > 40 ? 0.08 : 0.03) << "LFO " << c.lfo + 1 << " AMS " << c.ams;
    }
  }
}

TEST(OpzLfo, AmplitudeModulationOnlyOnEnabledOperators) {
  TestChip t;
  t.SetLoneCarrier(0, {});  // AM off
  t.SetKey(0, 0x71);
  ApplyLfo(t, 0, {.am_depth = 127, .ams = 3});
  t.KeyOn(0, opz_test::kO4);
  auto const audio = vzor::test::ToDouble(t.RenderCaptured(0, 16384));
  EXPECT_NEAR(ToDb(Rms(Slice(audio, kSecondHalfStart, kHalfWindow)) / Rms(Slice(audio, kFirstHalfStart, kHalfWindow))),
              0.0, 0.01);
}

double Semitones(double hz, double reference) { return 12.0 * std::log2(hz / reference); }

TEST(OpzLfo, PitchModulationDepths) {
  struct Case {
    uint32_t lfo, pms;
    double semitones;  // 126 x 2^(PMS - 6) / 64 at full depth
  } const cases[] = {
      {0, 5, 0.984375}, {0, 6, 3.9375}, {0, 7, 7.875}, {1, 5, 0.984375}, {1, 7, 7.875}, {0, 1, 0.0625},
  };
  TestChip plain;
  plain.SetLoneCarrier(0, {});
  plain.SetKey(0, 0x4A);
  plain.KeyOn(0, opz_test::kO4);
  double const centre = ZeroCrossingFrequency(plain.RenderDouble(12000), kChipRate).value();
  for (auto const& c : cases) {
    TestChip t;
    t.SetLoneCarrier(0, {});
    t.SetKey(0, 0x4A);
    ApplyLfo(t, 0, {.lfo = c.lfo, .pm_depth = 127, .pms = c.pms});
    t.KeyOn(0, opz_test::kO4);
    auto const audio = t.RenderDouble(16384);
    double const up = ZeroCrossingFrequency(Slice(audio, kFirstHalfStart, kHalfWindow), kChipRate).value();
    double const down = ZeroCrossingFrequency(Slice(audio, kSecondHalfStart, kHalfWindow), kChipRate).value();
    // The key-code table strays from equal temperament by up to ~1.5 cent.
    EXPECT_NEAR(Semitones(up, centre), c.semitones, 0.03) << "LFO " << c.lfo + 1 << " PMS " << c.pms;
    EXPECT_NEAR(Semitones(down, centre), -c.semitones, 0.03) << "LFO " << c.lfo + 1 << " PMS " << c.pms;
  }
}

TEST(OpzLfo, DepthAndSensitivityTruncateTowardZero) {
  // The phase step of one sample, exactly, with the PM value held by an
  // external saw position (PM = position up to 127, position - 255 above).
  // Flooring instead of truncating moves the negative cases by one step.
  // Sensitivities 1 to 5 divide by 2^(6 - PMS); 6 and 7 multiply by 2 and 4.
  struct Case {
    uint32_t lfo;
    uint8_t position;
    uint32_t depth, pms;
    int32_t delta;  // 1/64 semitones
  } const cases[] = {
      {0, 127, 127, 4, 31},    // 127 x 127 / 128 = 126; / 4 = 31.5
      {0, 128, 127, 1, -3},    // -127 -> -126; / 32 = -3.9
      {0, 128, 127, 5, -63},   //              / 2
      {0, 128, 127, 6, -252},  //              x 2
      {0, 200, 127, 3, -6},    // -55 -> -54.6 = -54; / 8 = -6.75
      {0, 200, 127, 2, -3},    //                    / 16 = -3.4
      {0, 254, 127, 6, 0},     // -1 -> -0.99 = 0
      {1, 200, 100, 6, -84},   // LFO 2: -55 x 100 / 128 = -42.97; x 2
      {1, 128, 64, 4, -15},    // -127 x 64 / 128 = -63.5; / 4 = -15.9
  };
  for (auto const& c : cases) {
    TestChip t;
    t.SetLoneCarrier(0, {});
    t.SetKey(0, 0x46);  // block 4, table entry 320
    ApplyLfo(t, 0, {.lfo = c.lfo, .waveform = ymfm::opz_lfo_saw, .pm_depth = c.depth, .pms = c.pms});
    t.chip.set_lfo_position(c.lfo, true, 0, c.position);
    t.KeyOn(0, opz_test::kO4);
    t.Render(1);
    uint32_t const before = t.chip.engine().op(24).phase();
    t.Render(1);
    uint32_t const step = t.chip.engine().op(24).phase() - before;
    EXPECT_EQ(step, (ymfm::opz_phase_step_table[std::size_t(320 + c.delta)] >> 3) << 2)
        << "LFO " << c.lfo + 1 << " position " << int(c.position) << " PMS " << c.pms;
  }
}

TEST(OpzLfo, TwoLfosCanMoveThePitchMoreThanAnOctave) {
  // Both LFOs at PMS 7 add +-504 each; with DT2 608 on top of note code 14
  // the step index passes three octaves up, and from note code 0 two down.
  auto measure = [](uint32_t key_code, uint32_t dt2, bool modulated) {
    TestChip t;
    Operator carrier;
    carrier.dt2 = dt2;
    t.SetLoneCarrier(0, carrier);
    t.SetKey(0, key_code);
    if (modulated) {
      ApplyLfo(t, 0, {.lfo = 0, .pm_depth = 127, .pms = 7});
      ApplyLfo(t, 0, {.lfo = 1, .pm_depth = 127, .pms = 7});
    }
    t.KeyOn(0, opz_test::kO4);
    auto const audio = t.RenderDouble(16384);
    return std::pair{ZeroCrossingFrequency(Slice(audio, kFirstHalfStart, kHalfWindow), kChipRate).value(),
                     ZeroCrossingFrequency(Slice(audio, kSecondHalfStart, kHalfWindow), kChipRate).value()};
  };
  double const high_base = measure(0x3E, 0, false).first;
  EXPECT_NEAR(Semitones(measure(0x3E, 3, true).first, high_base), (608.0 + 1008.0) / 64.0, 0.03);
  double const low_base = measure(0x40, 0, false).first;
  EXPECT_NEAR(Semitones(measure(0x40, 0, true).second, low_base), -1008.0 / 64.0, 0.03);
}

TEST(OpzLfo, RateFollowsMantissaAndExponent) {
  // Square AM: the level toggles once per LFO period of 2^30 / ((16 + m) << e)
  // samples.
  for (uint8_t rate : {uint8_t(0xFF), uint8_t(0xC4)}) {
    TestChip t;
    Operator carrier;
    carrier.am = true;
    t.SetLoneCarrier(0, carrier);
    t.SetKey(0, 0x71);
    ApplyLfo(t, 0, {.rate = rate, .am_depth = 127, .ams = 1});
    t.KeyOn(0, opz_test::kO4);
    auto const audio = t.RenderDouble(std::size_t(kChipRate));
    auto const envelope = vzor::test::RmsTrack(audio, 24, 4);
    double const hz = ZeroCrossingFrequency(envelope, kChipRate / 4.0).value_or(0.0);
    double const expected = kChipRate * double((16 + (rate & 15)) << (rate >> 4)) / 1073741824.0;
    EXPECT_NEAR(hz, expected, expected * 0.002) << "rate byte " << int(rate);
  }
  EXPECT_NEAR(kChipRate * double(31 << 15) / 1073741824.0, 52.91, 0.005);
}

TEST(OpzLfo, KeyOnRestartsAnLfoOnlyWithItsSyncBit) {
  TestChip t;
  t.SetLoneCarrier(0, {});
  t.Write(0x18, 0xF0);
  t.Write(0x16, 0xF0);
  t.Write(0x1B, 0x10);  // restart LFO 1 only
  t.Render(100);
  ASSERT_NE(t.chip.engine().regs().lfo_counter(0), 0u);
  t.KeyOn(0, opz_test::kO4);
  EXPECT_EQ(t.chip.engine().regs().lfo_counter(0), 0u);
  EXPECT_NE(t.chip.engine().regs().lfo_counter(1), 0u);
  t.Render(10);
  t.KeyOff(0);  // a key-off restarts nothing
  EXPECT_NE(t.chip.engine().regs().lfo_counter(0), 0u);
}

TEST(OpzLfo, ExternalPositionsReplaceTheLfoOwnPosition) {
  struct Case {
    uint32_t waveform;
    uint8_t am_position, pm_position;
    double db;         // attenuation with AMS 1 at depth 127
    double semitones;  // with PMS 7 at depth 127
  } const cases[] = {
      {ymfm::opz_lfo_square, 10, 200, 23.80, -7.875},
      {ymfm::opz_lfo_square, 200, 10, 0.0, 7.875},
      // Saw AM 255 - p; PM p at p = 64: (64 x 127 / 128) x 4 / 64 semitones.
      {ymfm::opz_lfo_saw, 255, 64, 0.0, 63 * 4 / 64.0},
      // Noise: AM is the position itself, PM -p below 128 and 255 - p above.
      {ymfm::opz_lfo_noise, 255, 64, 23.80, -63 * 4 / 64.0},
      {ymfm::opz_lfo_noise, 0, 192, 0.0, 62 * 4 / 64.0},
  };
  TestChip plain;
  plain.SetLoneCarrier(0, {});
  plain.SetKey(0, 0x4A);
  plain.KeyOn(0, opz_test::kO4);
  auto const plain_audio = plain.RenderDouble(8000);
  double const centre = ZeroCrossingFrequency(plain_audio, kChipRate).value();
  double const full = Rms(plain_audio);
  for (auto const& c : cases) {
    TestChip t;
    Operator carrier;
    carrier.am = true;
    t.SetLoneCarrier(0, carrier);
    t.SetKey(0, 0x4A);
    ApplyLfo(t, 0, {.rate = 0xFF, .waveform = c.waveform, .am_depth = 127, .pm_depth = 127, .ams = 1, .pms = 7});
    t.chip.set_lfo_position(0, true, c.am_position, c.pm_position);
    t.KeyOn(0, opz_test::kO4);
    auto const audio = t.RenderDouble(8000);
    EXPECT_NEAR(ToDb(full / Rms(audio)), c.db, 0.05) << "waveform " << c.waveform;
    EXPECT_NEAR(Semitones(ZeroCrossingFrequency(audio, kChipRate).value(), centre), c.semitones, 0.03)
        << "waveform " << c.waveform;
  }
}

TEST(OpzLfo, NoiseWaveformModulatesWithTheNoise) {
  TestChip t;
  Operator carrier;
  carrier.am = true;
  t.SetLoneCarrier(0, carrier);
  t.SetKey(0, 0x71);
  ApplyLfo(t, 0, {.rate = 0xE0, .waveform = ymfm::opz_lfo_noise, .am_depth = 127, .ams = 1});
  t.KeyOn(0, opz_test::kO4);
  auto const audio = t.RenderDouble(20000);
  auto const levels = vzor::test::RmsTrack(audio, 48, 256);
  auto const [lo, hi] = std::minmax_element(levels.begin() + 4, levels.end());
  EXPECT_GT(ToDb(*hi / *lo), 10.0);
}

TEST(OpzLfoTables, ShapesOfTheSharedWaveforms) {
  using ymfm::opz_lfo_am;
  using ymfm::opz_lfo_pm;
  for (uint32_t i = 0; i < 256; ++i) {
    // Saw: AM falls by one per position; PM rises by one except where it
    // wraps (128) and at the last entry, which returns to 0.
    EXPECT_EQ(opz_lfo_am(ymfm::opz_lfo_saw, i), 255 - i);
    if (i > 0 && i != 128 && i != 255) {
      EXPECT_EQ(opz_lfo_pm(ymfm::opz_lfo_saw, i) - opz_lfo_pm(ymfm::opz_lfo_saw, i - 1), 1);
    }
    // Square: two flat halves.
    EXPECT_EQ(opz_lfo_am(ymfm::opz_lfo_square, i), i < 128 ? 255 : 0);
    EXPECT_EQ(opz_lfo_pm(ymfm::opz_lfo_square, i), i < 128 ? 127 : -127);
    // Triangle: AM mirrors around the middle; PM's second half is the first
    // negated, and the first half rises to +127 at 63 and back to 0 at 127.
    EXPECT_EQ(opz_lfo_am(ymfm::opz_lfo_triangle, i), opz_lfo_am(ymfm::opz_lfo_triangle, 255 - i));
    if (i < 128) {
      EXPECT_EQ(opz_lfo_pm(ymfm::opz_lfo_triangle, i + 128), -opz_lfo_pm(ymfm::opz_lfo_triangle, i));
      EXPECT_GE(opz_lfo_pm(ymfm::opz_lfo_triangle, i), 0);
    }
    if (i > 0 && i < 64) {
      EXPECT_GT(opz_lfo_pm(ymfm::opz_lfo_triangle, i), opz_lfo_pm(ymfm::opz_lfo_triangle, i - 1));
    }
    if (i > 64 && i < 128) {
      EXPECT_LT(opz_lfo_pm(ymfm::opz_lfo_triangle, i), opz_lfo_pm(ymfm::opz_lfo_triangle, i - 1));
    }
  }
  EXPECT_EQ(opz_lfo_pm(ymfm::opz_lfo_triangle, 63), 127);
  EXPECT_EQ(opz_lfo_pm(ymfm::opz_lfo_triangle, 127), 0);
}

}  // namespace
