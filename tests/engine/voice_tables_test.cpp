/*
 * Holds the voice lookup tables to known totals, shapes and end values. Sum and NonDecreasing do
 * the shared work, and the tests add exact entries where a total would say too little. A sum alone
 * misses two entries that trade places, and an order check alone misses a small slip, so the
 * curves get both. The pitch bend table is checked against a straight line plus its listed
 * exceptions.
 */
#include "engine/voice_tables.h"

#include <cstdlib>
#include <numeric>

#include <gtest/gtest.h>

namespace vzor {
namespace {

template <typename Table>
long Sum(const Table& t) {
  // The type of the start value is the type std::accumulate adds in, so 0L keeps the total from
  // wrapping in a narrow element type.
  return std::accumulate(t.begin(), t.end(), 0L);
}

// Equal neighbours pass, as do tables with fewer than two entries.
template <typename Table>
bool NonDecreasing(const Table& t) {
  for (size_t i = 1; i < t.size(); ++i) {
    if (t[i] < t[i - 1]) return false;
  }
  return true;
}

// The sums and shapes below come from the unit's published figures, not from
// the data files: any mistyped entry changes a sum or breaks a shape.
TEST(VoiceTables, CurvesHaveTheirSumsShapesAndEnds) {
  EXPECT_EQ(Sum(AttenuationCurve), 11767);
  EXPECT_TRUE(NonDecreasing(AttenuationCurve));
  EXPECT_EQ(AttenuationCurve.front(), 0);
  EXPECT_EQ(AttenuationCurve[254], 255);
  EXPECT_EQ(AttenuationCurve[255], 255);

  EXPECT_EQ(Sum(AmdCurve), 5821);
  EXPECT_TRUE(NonDecreasing(AmdCurve));
  EXPECT_EQ(AmdCurve.front(), 0);
  EXPECT_EQ(AmdCurve.back(), 127);

  EXPECT_EQ(Sum(VelocityCurve), 7692);
  // This curve falls, so the order check is written out the other way round instead of using
  // NonDecreasing.
  for (size_t i = 1; i < VelocityCurve.size(); ++i) EXPECT_LE(VelocityCurve[i], VelocityCurve[i - 1]) << i;
  EXPECT_EQ(VelocityCurve.front(), 254);
  EXPECT_EQ(VelocityCurve[1], 192);
  EXPECT_EQ(VelocityCurve.back(), 0);

  EXPECT_EQ(Sum(KeyScaleCurve), 1650);
  EXPECT_TRUE(NonDecreasing(KeyScaleCurve));
  EXPECT_EQ(KeyScaleCurve.front(), 0);
  EXPECT_EQ(KeyScaleCurve.back(), 255);

  EXPECT_EQ(Sum(BreathBiasTable), 3277);
  EXPECT_TRUE(NonDecreasing(BreathBiasTable));
  EXPECT_EQ(BreathBiasTable.front(), 0);
  EXPECT_EQ(BreathBiasTable.back(), 194);
}

TEST(VoiceTables, CarrierAttenuationPerAlgorithm) {
  const int want[8][4] = {
      {0, 0, 0, 0},    {0, 0, 0, 0},    {0, 0, 0, 0},    {0, 0, 0, 0},
      {8, 0, 8, 0},    {13, 13, 13, 0}, {13, 13, 13, 0}, {16, 16, 16, 16},
  };
  for (int a = 0; a < 8; ++a) {
    // Operators are printed from 1 but indexed from 0: a failure at 4/3 refers to want[4][2].
    for (int op = 0; op < 4; ++op) EXPECT_EQ(CarrierAttenuation[a][op], want[a][op]) << a << "/" << op + 1;
  }
}

// Column 7 is the zero point, and the strict rise makes the columns before it negative and those
// after it positive. The two sides need not mirror each other: row 0 runs from -17 to 17 yet sums
// to -5.
TEST(VoiceTables, DetuneRowsRiseThroughZeroWithTheirSums) {
  // Row sums of the unit's detune table, band 0 (lowest) to 23.
  const int rowSums[24] = {-5, -6, -6, -6, -5, -6, -4, 0, -7, -6, -6, -6,
                           -5, -6, -6, -4, -5, -6, -6, -6, -5, -6, -4, 0};
  for (int r = 0; r < 24; ++r) {
    SCOPED_TRACE(r);
    const auto& row = DetuneTable[r];
    EXPECT_EQ(row[7], 0);
    for (int c = 1; c < 15; ++c) EXPECT_LT(row[c - 1], row[c]) << c;
    EXPECT_EQ(Sum(row), rowSums[r]);
  }
  // The spread narrows towards high bands.
  EXPECT_EQ(DetuneTable[0][0], -17);
  EXPECT_EQ(DetuneTable[0][14], 17);
  EXPECT_EQ(DetuneTable[23][0], -7);
  EXPECT_EQ(DetuneTable[23][14], 7);
}

// Rows are bend ranges 0 to 12 and columns are bend positions with the centre at 64. The straight
// line has 64 units per range step, so row 12 starts at 12 x -64 = -768.
TEST(PitchBendTable, KeepsEveryStatedValue) {
  const int ends[13][2] = {
      {0, 0},      {-64, 63},   {-131, 129}, {-195, 192}, {-258, 255}, {-322, 318}, {-385, 381},
      {-449, 444}, {-512, 507}, {-576, 570}, {-643, 637}, {-707, 700}, {-768, 768},
  };
  for (int r = 0; r < 13; ++r) {
    SCOPED_TRACE(r);
    const auto& row = PitchBendTable[r];
    EXPECT_EQ(row[0], ends[r][0]);
    EXPECT_EQ(row[127], ends[r][1]);
    EXPECT_EQ(row[63], 0);
    EXPECT_EQ(row[64], 0);
    EXPECT_EQ(row[65], 0);
    for (int c = 1; c < 128; ++c) EXPECT_LE(row[c - 1], row[c]) << c;
    // Close to the straight line r x (c - 64) everywhere.
    for (int c = 0; c < 128; ++c) EXPECT_LE(std::abs(row[c] - r * (c - 64)), 12) << c;
  }
  for (int c = 0; c < 128; ++c) EXPECT_EQ(PitchBendTable[0][c], 0) << c;

  EXPECT_EQ(PitchBendTable[1][1], -63);
  EXPECT_EQ(PitchBendTable[1][126], 62);
  EXPECT_EQ(PitchBendTable[12][1], -748);
  EXPECT_EQ(PitchBendTable[12][32], -384);
  EXPECT_EQ(PitchBendTable[12][96], 388);
  EXPECT_EQ(PitchBendTable[12][126], 751);
  // Between the stated points the rows run on the straight line.
  EXPECT_EQ(PitchBendTable[2][66], 4);
  EXPECT_EQ(PitchBendTable[7][10], -378);
  for (int r = 1; r < 13; ++r) {
    for (int c = 1; c < 127; ++c) {
      // Only points off the line are excepted. Row 12, column 32 is checked by value above but
      // lies on it: 12 x (32 - 64) = -384. Columns 0 and 127 are left out by the loop, since the
      // ends table covers them.
      const bool stated = (c >= 63 && c <= 65) || (r == 12 && (c == 1 || c == 96 || c == 126));
      if (!stated) {
        EXPECT_EQ(PitchBendTable[r][c], r * (c - 64)) << r << "/" << c;
      }
    }
  }
}

}  // namespace
}  // namespace vzor
