/*
 * Checks how voice parameters are packed into register bytes, and checks the lookup tables behind
 * that packing. The byte cases start from a fresh default voice, overwrite a few rows, and compare
 * the builder's result with a written-out value. The tables are held by properties instead: rising
 * order, end points, sums, and agreement between two tables that describe the same speed.
 * Operators are numbered from 1 to 4 throughout.
 */
#include "engine/register_bytes.h"

#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resampler.h"

#include "engine/shared_lfo.h"

namespace vzor {
namespace {

VoiceParams DefaultVoice() {
  VoiceParams v{};
  DefaultVoiceParams(v);
  return v;
}

// Stores the value as given, with no range check, so out-of-range values such as 200 or -5 reach
// the builders and their clamping can be tested.
void SetOp(VoiceParams& v, int op, int row, int value) { v[OperatorParamIndex(op, row)] = value; }

// The list in rows only refers to its array, which lives as long as the table it was written in.
// Don't keep a copy of a case beyond that table.
struct ByteCase {
  const char* what;
  int op;
  std::initializer_list<std::pair<int, int>> rows;  // row, value
  uint8_t (*builder)(const VoiceParams&, int);
  int expected;
};

TEST(OperatorBytes, BuildersFromVoiceValues) {
  // In ratio mode the 0x40 byte is DT1 << 4 | MUL, so 7 and 1 give 0x71. In fixed mode it is range
  // << 4 | frequency >> 2, with the frequency first clamped to 0..63: range 2 and 63 give 0x2F.
  // The 0x80 byte is scaling << 6 | fixed << 5 | attack, so 3, 1 and 5 give 0xE5. The decay level
  // is stored inverted as 15 - D1L, so level 6 with release 15 gives 0x9F.
  const ByteCase cases[] = {
      {"ratio 1.00, detune 0 (DT1 7)", 1, {{kOpDetune, 0}, {kOpFrequency, 4}}, OperatorReg40Byte, 0x71},
      {"fixed range 2, frequency 63", 2,
       {{kOpFixedFrequency, 1}, {kOpFixedFrequencyRange, 2}, {kOpFrequency, 63}}, OperatorReg40Byte, 0x2F},
      {"fixed range 7, frequency 5", 3,
       {{kOpFixedFrequency, 1}, {kOpFixedFrequencyRange, 7}, {kOpFrequency, 5}}, OperatorReg40Byte, 0x71},
      {"fixed frequency above 63 clamps", 4,
       {{kOpFixedFrequency, 1}, {kOpFixedFrequencyRange, 0}, {kOpFrequency, 200}}, OperatorReg40Byte, 0x0F},
      {"fixed frequency below 0 clamps", 4,
       {{kOpFixedFrequency, 1}, {kOpFixedFrequencyRange, 1}, {kOpFrequency, -5}}, OperatorReg40Byte, 0x10},
      {"coarse 63 is MUL 15", 1, {{kOpFrequency, 63}, {kOpDetune, 6}}, OperatorReg40Byte, 0x3F},
      {"ratio coarse 0 is MUL 0", 1, {{kOpFrequency, 0}, {kOpDetune, 3}}, OperatorReg40Byte, 0x00},
      {"AR 31, no scaling", 1, {}, OperatorReg80Byte, 0x1F},
      {"rate scaling 3, fixed, AR 5", 2,
       {{kOpRateScaling, 3}, {kOpFixedFrequency, 1}, {kOpAttackRate, 5}}, OperatorReg80Byte, 0xE5},
      {"AM enable, D1R 17", 3, {{kOpAmplitudeModEnable, 1}, {kOpDecay1Rate, 17}}, OperatorRegA0Byte, 0x91},
      {"D1R 31 without AM", 3, {{kOpDecay1Rate, 31}}, OperatorRegA0Byte, 0x1F},
      {"coarse 17 has DT2 3, D2R 9", 4, {{kOpFrequency, 17}, {kOpDecay2Rate, 9}}, OperatorRegC0Byte, 0xC9},
      {"coarse 63 has DT2 3", 4, {{kOpFrequency, 63}}, OperatorRegC0Byte, 0xC0},
      {"D1L 15, RR 7: decay level 0", 1, {{kOpDecay1Level, 15}, {kOpReleaseRate, 7}}, OperatorRegE0Byte, 0x07},
      {"D1L 0, RR 7: decay level 15", 1, {{kOpDecay1Level, 0}, {kOpReleaseRate, 7}}, OperatorRegE0Byte, 0xF7},
      {"D1L 6, RR 15", 2, {{kOpDecay1Level, 6}, {kOpReleaseRate, 15}}, OperatorRegE0Byte, 0x9F},
  };
  for (const ByteCase& c : cases) {
    VoiceParams v = DefaultVoice();
    // Rows that a case doesn't list keep their defaults, so a case with an empty list pins the
    // default voice itself.
    for (auto [row, value] : c.rows) SetOp(v, c.op, row, value);
    EXPECT_EQ(c.builder(v, c.op), c.expected) << c.what;
    // Other operators keep their own bytes.
    const int other = c.op % 4 + 1;
    // The neighbour is the next operator, with 4 wrapping round to 1. Its byte must equal that of
    // an untouched voice, which catches a write or read at the wrong operator's index.
    EXPECT_EQ(c.builder(v, other), c.builder(DefaultVoice(), other)) << c.what;
  }
}

TEST(OperatorBytes, DetuneBecomesSignAndMagnitudeDt1) {
  // Stored detune 3 is the centre. Below it the code is 4 plus the distance, so 0 becomes 4 + 3 =
  // 7; from 3 upwards it is just the distance, so 6 becomes 3.
  const int expected_dt1[7] = {7, 6, 5, 0, 1, 2, 3};  // -3 .. +3
  for (int d = 0; d <= 6; ++d) {
    VoiceParams v = DefaultVoice();
    SetOp(v, 2, kOpDetune, d);
    SetOp(v, 2, kOpFrequency, 8);  // MUL 2
    // The multiple of 2 keeps the low four bits non-zero, so a detune that spilled into them would
    // show. Detune 0 gives 7 << 4 | 2 = 0x72.
    EXPECT_EQ(OperatorReg40Byte(v, 2), expected_dt1[d] << 4 | 2) << "detune " << d;
    EXPECT_EQ(DetuneToDt1(d), expected_dt1[d]);
  }
}

TEST(ChannelBytes, AlgorithmFeedbackSensitivitiesAndLfoWave) {
  VoiceParams v = DefaultVoice();
  EXPECT_EQ(ChannelReg20Byte(v), 0x80);  // output 1 always on
  v[kAlgorithm] = 5;
  v[kFeedback] = 7;
  v[kPitchModSensitivity] = 7;
  v[kAmpModSensitivity] = 3;
  v[kLfoWave] = 2;
  v[kLfoSync] = 1;
  // 0x80 for the output, 7 << 3 for feedback and 5 for the algorithm make 0xBD. The next two bytes
  // are 7 << 4 | 3 = 0x73 and sync 1 << 4 | wave 2 = 0x12.
  EXPECT_EQ(ChannelReg20Byte(v), 0xBD);
  EXPECT_EQ(ChannelReg38Byte(v), 0x73);
  EXPECT_EQ(LfoWaveSyncByte(v), 0x12);
}

// The 64 coarse values are the TX81Z's ratios in the order the unit shows
// them: rising by its two-decimal figures, where the DT2 steps read x1.41,
// x1.57 and x1.73. A mistyped entry breaks the order.
TEST(CoarseRatioTable, RatiosRiseAsTheUnitShowsThem) {
  const double shown[4] = {1.0, 1.41, 1.57, 1.73};
  double previous = 0.0;
  for (int i = 0; i < 64; ++i) {
    const CoarseRatio r = CoarseRatioTable[i];
    // These two stop the test on a bad entry, because dt2 indexes the four-element array just
    // below.
    ASSERT_LE(r.mul, 15);
    ASSERT_LE(r.dt2, 3);
    // Multiple 0 stands for one half, so coarse 0 is 0.5. The last entry is 15 * 1.73 = 25.95.
    const double ratio = (r.mul == 0 ? 0.5 : r.mul) * shown[r.dt2];
    EXPECT_GT(ratio, previous) << "coarse " << i;
    previous = ratio;
  }
  EXPECT_NEAR(previous, 25.95, 0.001);
}

// The chip's true DT2 steps (384, 500 and 608 sixty-fourths of a semitone)
// put 14.14 above 14.12, so the unit's order falls once, at 43 to 44: 43 is
// multiple 10 with the square-root-of-2 step, 44 multiple 9 with the pi/2
// step.
TEST(CoarseRatioTable, FollowsTheUnitWhereItsOrderLeavesTheTrueRatios) {
  EXPECT_EQ(CoarseRatioTable[43].mul, 10);
  EXPECT_EQ(CoarseRatioTable[43].dt2, 1);
  EXPECT_EQ(CoarseRatioTable[44].mul, 9);
  EXPECT_EQ(CoarseRatioTable[44].dt2, 2);
  const double dt2[4] = {0, 384, 500, 608};
  std::vector<int> falls;
  double previous = 0.0;
  for (int i = 0; i < 64; ++i) {
    const CoarseRatio r = CoarseRatioTable[i];
    // 768 is 64 * 12, the sixty-fourths of a semitone in an octave. The exact step of 384 makes
    // entry 43 equal to 10 * 1.4142 = 14.142, where the rounded 1.41 gives 14.10 and keeps it
    // below entry 44.
    const double ratio = (r.mul == 0 ? 0.5 : r.mul) * std::exp2(dt2[r.dt2] / 768.0);
    if (ratio <= previous) falls.push_back(i);
    previous = ratio;
  }
  EXPECT_EQ(falls, std::vector<int>{44});
}

TEST(LfoRateTable, RisesFromStillToTheFastestRate) {
  EXPECT_EQ(LfoRateTable[0], 0);
  EXPECT_EQ(LfoRateTable[99], 255);
  for (int i = 1; i < 100; ++i) EXPECT_GE(LfoRateTable[i], LfoRateTable[i - 1]) << i;
  // Order and end points leave the middle free, so the sum catches a single mistyped entry that
  // still rises.
  EXPECT_EQ(std::accumulate(LfoRateTable.begin(), LfoRateTable.end(), 0), 20817);
  // Speeds outside 0..99 take the nearest end of the table.
  EXPECT_EQ(LfoRateByte(-4), 0);
  EXPECT_EQ(LfoRateByte(140), 255);
}

// The Performance engine's vibrato and the chip LFO run at one speed per
// `lfo_speed`: two tables typed apart hold each other.
TEST(LfoRateTable, AgreesWithTheVibratoTable) {
  EXPECT_EQ(std::accumulate(VibratoStepTable.begin(), VibratoStepTable.end(), 0), 1261314);
  for (int speed = 4; speed <= 99; ++speed) {
    const int r = LfoRateTable[speed];
    // The byte is a small floating-point number: the low four bits are a fraction added to 16, the
    // high four a power of two. 255 gives 31 * 2^15 / 2^30, or 31/32768 of the chip rate. The chip
    // rate appears in both speeds and cancels in the ratio, so only the tables and their scaling
    // are compared, to within 3%.
    const double chip_hz = (16 + (r & 15)) * std::exp2(r >> 4) / std::exp2(30) * Resampler::kChipRate;
    const double vibrato_hz = VibratoStepTable[speed] / 65536.0 / 584.0 * Resampler::kChipRate;
    EXPECT_NEAR(vibrato_hz / chip_hz, 1.0, 0.03) << "speed " << speed;
  }
}

}  // namespace
}  // namespace vzor
