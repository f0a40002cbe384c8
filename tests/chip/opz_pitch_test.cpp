// Pitch of rendered tones against closed forms: the key-code table, equal
// temperament, the coarse ratios, fixed frequencies and DT1 beats.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "opz_test_chip.h"
#include "support/audio_analysis.h"

namespace {

using opz_test::kChipRate;
using opz_test::Operator;
using opz_test::TestChip;
using vzor::test::ZeroCrossingFrequency;

double MeasureCarrier(const Operator& carrier, uint32_t key_code, uint32_t fraction, std::size_t samples) {
  TestChip t;
  t.SetLoneCarrier(0, carrier);
  t.SetKey(0, key_code, fraction);
  t.KeyOn(0, opz_test::kO4);
  auto const audio = t.RenderDouble(samples);
  return ZeroCrossingFrequency(audio, kChipRate).value_or(0.0);
}

TEST(OpzPitch, A4KeyCodeMeasures439943) {
  // Entry 512 of the phase-step table shifted to block 4, times 4 phase units
  // per step, over a 2^22 period.
  double const expected = double(65984 >> 3) * 4.0 * kChipRate / 4194304.0;
  EXPECT_NEAR(expected, 439.943, 0.0005);
  EXPECT_NEAR(MeasureCarrier({}, 0x4A, 0, 28000), expected, 0.002);
}

TEST(OpzPitch, MidiNotesFollowEqualTemperamentAtRatioOne) {
  // The key-code table's D (entry 64, 44032) is 0.5002 cent flat, its worst
  // note; every other note lies closer.
  for (int midi = 36; midi <= 108; ++midi) {
    double const hz = MeasureCarrier({}, opz_test::KeyCodeOfMidi(midi), 0, midi < 60 ? 42000 : 14000);
    EXPECT_NEAR(opz_test::Cents(hz, opz_test::EqualTemperedHz(midi)), 0.0, 0.501) << "MIDI " << midi;
  }
}

TEST(OpzPitch, KeyFractionMovesBy64thsOfASemitone) {
  double const base = MeasureCarrier({}, 0x4A, 0, 14000);
  double const half = MeasureCarrier({}, 0x4A, 32, 14000);
  double const top = MeasureCarrier({}, 0x4A, 63, 14000);
  // The table steps in units of 32, so single entries stray by up to ~1.5 cent.
  EXPECT_NEAR(opz_test::Cents(half, base), 50.0, 2.0);
  EXPECT_NEAR(opz_test::Cents(top, base), 100.0 * 63.0 / 64.0, 2.0);
}

// Coarse value -> {MUL, DT2} as the voice's frequency parameter maps it.
struct Coarse {
  uint32_t mul;
  uint32_t dt2;
};
constexpr Coarse kCoarse[64] = {
    {0, 0},  {0, 1},  {0, 2},  {0, 3},  {1, 0},  {1, 1},  {1, 2},  {1, 3},  {2, 0},  {2, 1},  {3, 0},
    {2, 2},  {2, 3},  {4, 0},  {3, 1},  {3, 2},  {5, 0},  {3, 3},  {4, 1},  {6, 0},  {4, 2},  {4, 3},
    {7, 0},  {5, 1},  {5, 2},  {8, 0},  {6, 1},  {5, 3},  {9, 0},  {6, 2},  {7, 1},  {10, 0}, {6, 3},
    {7, 2},  {11, 0}, {8, 1},  {12, 0}, {7, 3},  {8, 2},  {9, 1},  {13, 0}, {8, 3},  {14, 0}, {9, 2},
    {10, 1}, {15, 0}, {11, 1}, {9, 3},  {10, 2}, {12, 1}, {11, 2}, {10, 3}, {13, 1}, {12, 2}, {11, 3},
    {14, 1}, {13, 2}, {12, 3}, {15, 1}, {14, 2}, {13, 3}, {15, 2}, {14, 3}, {15, 3}};

TEST(OpzPitch, AllCoarseRatiosMatchTheTx81zRatios) {
  // The TX81Z's ratios are MUL (0 meaning 1/2) times 1, sqrt 2, pi / 2 or
  // sqrt 3; its display shows them to two decimals (0.50 ... 25.95).
  double const factors[4] = {1.0, std::numbers::sqrt2, std::numbers::pi / 2.0, std::numbers::sqrt3};
  double const unit = MeasureCarrier({}, 0x4A, 0, 14000);
  double previous = 0.0;
  for (int c = 0; c < 64; ++c) {
    double const ratio = (kCoarse[c].mul == 0 ? 0.5 : double(kCoarse[c].mul)) * factors[kCoarse[c].dt2];
    EXPECT_GT(ratio, previous) << "coarse " << c;
    previous = ratio;
    Operator carrier;
    carrier.mul = kCoarse[c].mul;
    carrier.dt2 = kCoarse[c].dt2;
    double const hz = MeasureCarrier(carrier, 0x4A, 0, 14000);
    EXPECT_NEAR(opz_test::Cents(hz / unit, ratio), 0.0, 2.0) << "coarse " << c << " ratio " << ratio;
  }
  EXPECT_NEAR(std::floor(previous * 100.0) / 100.0, 25.98, 1e-9);
}

struct FixedCase {
  uint32_t mul, fine, range;
  double hz;  // F
};

TEST(OpzPitch, FixedFrequencyIsFTimes1_0001133) {
  FixedCase const cases[] = {
      {0, 0, 0, 8},  // MUL 0 counts as 8: about 600 phase units per sample
      {1, 0, 0, 16},
      {4, 5, 2, (64 + 5) << 2},
      {13, 0, 3, 208 << 3},
      {15, 15, 5, 255 << 5},
  };
  for (auto const& c : cases) {
    Operator carrier;
    carrier.fixed = true;
    carrier.mul = c.mul;
    carrier.fine = c.fine;
    carrier.dt1 = c.range;
    // The key must not matter in fixed mode.
    double const hz = MeasureCarrier(carrier, 0x12, 40, c.hz < 100 ? 56000 : 14000);
    EXPECT_NEAR(hz / c.hz, 1.0001133, 1e-5) << "F " << c.hz;
  }
}

TEST(OpzPitch, Dt1PlusAndMinusThreeBeatAt2347mHz) {
  // At the top key codes DT1 3 is 22 phase-step units: the two carriers are
  // 2 x 22 x 4 x rate / 2^22 = 2.347 Hz apart.
  TestChip t;
  Operator up;
  up.dt1 = 3;
  Operator down;
  down.dt1 = 7;
  t.SetLoneCarrier(0, up);
  t.SetLoneCarrier(1, down);
  t.SetKey(0, 0x70);
  t.SetKey(1, 0x70);
  t.KeyOn(0, opz_test::kO4);
  t.KeyOn(1, opz_test::kO4);
  auto const audio = t.RenderDouble(std::size_t(kChipRate * 3.5));
  auto const envelope = vzor::test::PeakTrack(audio, 64, 64);
  double const beat = ZeroCrossingFrequency(envelope, kChipRate / 64.0).value_or(0.0);
  EXPECT_NEAR(beat, 2.347, 0.02);
  EXPECT_NEAR(2.0 * 22 * 4 * kChipRate / 4194304.0, 2.347, 0.001);
}

}  // namespace
