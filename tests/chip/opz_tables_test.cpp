// Key-code steps at the edges of the table: saturation and octave wraps.
#include <gtest/gtest.h>

#include "chip/fm_engine.h"

namespace {

constexpr uint32_t BlockFreq(uint32_t block, uint32_t note, uint32_t fraction) {
  return block << 10 | note << 6 | fraction;
}

TEST(OpzKeyCodeStep, SaturatesBelowBlock0AndAboveBlock7) {
  EXPECT_EQ(ymfm::opz_keycode_step(BlockFreq(0, 0, 0), 0), 41568u >> 7);
  EXPECT_EQ(ymfm::opz_keycode_step(BlockFreq(0, 0, 0), -1), 324u);
  EXPECT_EQ(ymfm::opz_keycode_step(BlockFreq(0, 0, 0), -1500), 324u);
  EXPECT_EQ(ymfm::opz_keycode_step(BlockFreq(7, 14, 63), 0), 82976u);
  EXPECT_EQ(ymfm::opz_keycode_step(BlockFreq(7, 14, 63), 1), 82976u);
  EXPECT_EQ(ymfm::opz_keycode_step(BlockFreq(7, 0, 0), 2000), 82976u);
}

TEST(OpzKeyCodeStep, WrapsWholeOctaves) {
  // Note codes 3 and 4 are the same note; 15 is the next octave's first.
  EXPECT_EQ(ymfm::opz_keycode_step(BlockFreq(4, 3, 0), 0), ymfm::opz_keycode_step(BlockFreq(4, 4, 0), 0));
  EXPECT_EQ(ymfm::opz_keycode_step(BlockFreq(3, 15, 0), 0), ymfm::opz_keycode_step(BlockFreq(4, 0, 0), 0));
  // Up to three octaves up and two down, as two LFOs and DT2 can reach.
  for (int32_t octaves : {-2, -1, 1, 2, 3}) {
    for (uint32_t fraction : {0u, 17u, 63u}) {
      uint32_t const from = BlockFreq(3, 5, fraction);
      uint32_t const to = BlockFreq(uint32_t(3 + octaves), 5, fraction);
      EXPECT_EQ(ymfm::opz_keycode_step(from, 768 * octaves), ymfm::opz_keycode_step(to, 0)) << octaves;
    }
  }
  EXPECT_EQ(ymfm::opz_keycode_step(BlockFreq(2, 0, 0), -1), ymfm::opz_phase_step_table[767] >> 6);
}

TEST(OpzDetune, Dt1TableSignsAndEnds) {
  EXPECT_EQ(ymfm::opz_detune1(0, 0), 0);
  EXPECT_EQ(ymfm::opz_detune1(0, 4), 0);
  EXPECT_EQ(ymfm::opz_detune1(0, 3), 2);
  EXPECT_EQ(ymfm::opz_detune1(0, 7), -2);
  EXPECT_EQ(ymfm::opz_detune1(31, 3), 22);
  EXPECT_EQ(ymfm::opz_detune1(28, 5), -8);
  EXPECT_EQ(ymfm::opz_detune1(19, 2), 7);
}

}  // namespace
