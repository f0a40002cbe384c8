// Every sample of a lone carrier at full level, for each of the 8 waveforms,
// and of a lone O1 with feedback, against values computed here from the
// waveform, gain and feedback definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "opz_test_chip.h"

namespace {

using opz_test::Operator;
using opz_test::TestChip;

double Sine(uint32_t x) { return std::sin(2.0 * std::numbers::pi * (double(x) + 0.5) / 8192.0); }

// Waveform w at index i (one period = 8192), as the chip's float table holds it.
float Waveform(uint32_t w, uint32_t i) {
  double const e = std::sin(2.0 * std::numbers::pi / 8192.0);
  auto q = [e](double v) { return v < 0 ? -std::max(e, v * v) : std::max(e, v * v); };
  bool const first = i < 4096;
  double v = 0;
  switch (w) {
    case 0: v = Sine(i); break;
    case 1: v = q(Sine(i)); break;
    case 2: v = first ? Sine(i) : e; break;
    case 3: v = first ? q(Sine(i)) : e; break;
    case 4: v = first ? Sine((2 * i) % 8192) : e; break;
    case 5: v = first ? q(Sine((2 * i) % 8192)) : e; break;
    case 6: v = first ? Sine((2 * i) % 4096) : e; break;
    case 7: v = first ? q(Sine((2 * i) % 4096)) : e; break;
  }
  return float(v);
}

float Gain(uint32_t a) { return a < 3328 ? float(std::exp2(-(double(a) + 1.0) / 256.0)) : 0.0f; }

class WaveformTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(WaveformTest, LoneCarrierMatchesDefinitionSampleBySample) {
  uint32_t const w = GetParam();
  TestChip t;
  Operator carrier;
  carrier.wave = w;
  t.SetLoneCarrier(0, carrier);
  // Octave 7, note code 1 (D) at MUL 1: the phase moves exactly 344 waveform
  // indexes per sample.
  t.SetKey(0, 0x71);
  t.KeyOn(0, opz_test::kO4);

  t.chip.set_capture(true);
  ymfm::ym2414::output_data frame;
  for (uint32_t n = 1; n <= 1024; ++n) {
    t.chip.generate(&frame, 1);
    uint32_t const index = (344 * n) % 8192;
    double const op_out = std::round(double(Gain(0)) * double(Waveform(w, index)) * 32767.0);
    auto const channel = int32_t(std::round(op_out / 4.0));
    ASSERT_EQ(t.chip.captured_output(0), channel) << "waveform " << w << " sample " << n;
    ASSERT_EQ(frame.data[0], opz_test::ExpectedDac(channel)) << "waveform " << w << " sample " << n;
    ASSERT_EQ(frame.data[1], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(AllWaveforms, WaveformTest, ::testing::Range(0u, 8u));

TEST(OpzFeedback, AddsTheTwoLastO1OutputsToTheIndex) {
  // A lone O1 at full level on the exact key: its waveform index moves on by
  // 344 per sample plus (sum of its two last outputs) >> (9 - level). From
  // the start, and with the level turned on mid-note after 259 samples at 0,
  // whose outputs the first samples at the new level read; rendered a sample
  // at a time and in runs of up to 259. Runs of 5 end the samples at 0 with
  // a run of 4, which the loop takes in one step: the history comes out of
  // that step, not out of samples taken one by one.
  constexpr uint32_t kSwitch = 260;
  for (uint32_t fb = 1; fb <= 7; ++fb) {
    for (bool const late : {false, true}) {
      for (uint32_t const run : {1u, 5u, 259u}) {
        TestChip t;
        t.SetChannel(0, 7, late ? 0 : fb);
        t.SetOperator(0, 0, {});
        t.SetKey(0, 0x71);
        t.KeyOn(0, opz_test::kO1);
        t.chip.set_capture(true);
        std::vector<ymfm::ym2414::output_data> frames(run);
        int32_t older = 0, newer = 0;
        for (uint32_t n = 1; n <= 1024;) {
          if (late && n == kSwitch) t.SetChannel(0, 7, fb);
          uint32_t const count = std::min(run, (n < kSwitch ? kSwitch : 1025) - n);
          t.chip.generate(frames.data(), count);
          for (uint32_t i = 0; i < count; ++i, ++n) {
            uint32_t const level = late && n < kSwitch ? 0 : fb;
            int32_t const modulation = level != 0 ? (older + newer) >> (9 - level) : 0;
            uint32_t const index = (344 * n + uint32_t(modulation)) % 8192;
            auto const o1 = int32_t(std::round(double(Gain(0)) * double(Waveform(0, index)) * 32767.0));
            ASSERT_EQ(frames[i].data[0], opz_test::ExpectedDac(int32_t(std::round(o1 / 4.0))))
                << "FB " << fb << (late ? " from sample 260" : "") << " in runs of " << run << ", sample " << n;
            older = newer;
            newer = o1;
          }
        }
      }
    }
  }
}

TEST(OpzHeldLfo, FourCarriersKeepEachOperatorsOwnGain) {
  // Four carriers, each with its own waveform, level and multiple (so that
  // each reads its own phase), under LFO outputs held from outside: an AM
  // sensitivity puts the channel on the held loop, at a position whose AM is
  // 0 so that each operator's gain is its total level's alone. Every sample
  // against the definition, rendered a sample at a time and in runs of 5 and
  // 259.
  constexpr uint32_t kWave[4] = {0, 1, 4, 6}, kLevel[4] = {0, 9, 3, 20}, kMul[4] = {1, 3, 2, 5};
  for (uint32_t const run : {1u, 5u, 259u}) {
    TestChip t;
    t.SetChannel(0, 7);
    for (uint32_t o = 0; o < 4; ++o)
      t.SetOperator(0, o, {.mul = kMul[o], .tl = kLevel[o], .wave = kWave[o], .am = true});
    t.SetKey(0, 0x71);
    t.Write(0x19, 127);  // LFO 1 AM depth
    t.Write(0x1B, ymfm::opz_lfo_square);
    t.Write(0x38, 3);  // AM sensitivity 3
    t.chip.set_lfo_position(0, true, 200, 0);  // the square's second half: AM 0
    t.KeyOn(0);
    std::vector<ymfm::ym2414::output_data> frames(run);
    for (uint32_t n = 1; n <= 600;) {
      uint32_t const count = std::min(run, 601 - n);
      t.chip.generate(frames.data(), count);
      for (uint32_t i = 0; i < count; ++i, ++n) {
        // Multiple 1 moves the phase input 344 a sample, exactly; multiple
        // m, m times that.
        double sum = 0;
        for (uint32_t o = 0; o < 4; ++o) {
          uint32_t const index = (344 * n * kMul[o]) % 8192;
          sum += std::round(double(Gain(32 * kLevel[o])) * double(Waveform(kWave[o], index)) * 32767.0);
        }
        ASSERT_EQ(frames[i].data[0], opz_test::ExpectedDac(int32_t(std::round(sum / 4.0))))
            << "in runs of " << run << ", sample " << n;
      }
    }
  }
}

TEST(WaveformTest, GainTableEndsInSilenceAt3328) {
  // The second half of waveform 2 is e * g(0) * 32767 = 25 at the operator,
  // not 0.
  auto const& tables = ymfm::OpzWaveTables::Instance();
  EXPECT_EQ(std::lround(double(tables.gain[0]) * double(tables.wave[2][6000]) * 32767.0), 25);
  EXPECT_GT(tables.gain[3327], 0.0f);
  EXPECT_EQ(tables.gain[3328], 0.0f);
  EXPECT_EQ(tables.gain[4095], 0.0f);
}

}  // namespace
