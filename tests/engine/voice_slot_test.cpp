/*
 * Table-driven checks for choosing a voice and for turning pitches and glide settings into
 * chip-side numbers. Each test walks a list of inputs with their expected results and prints the
 * case on failure. The glide tests follow one path: a controller value becomes a time from 0 to
 * 99, the step table has an entry for each such time, and PortamentoStep moves a pitch by an
 * amount that depends on that time.
 */
#include "engine/voice_slot.h"

#include <cmath>
#include <limits>
#include <numeric>

#include <gtest/gtest.h>

namespace vzor {
namespace {

struct SlotState {
  int voice;
  bool gate, sustained;
  uint64_t stamp;
};

struct AllocationCase {
  const char* what;
  // The list only points at its elements, which live as long as the cases array; a copy of a case
  // must not outlive that array.
  std::initializer_list<SlotState> slots;  // others free with stamp 0
  uint32_t mask;
  int expected;
};

// A voice with neither gate nor sustained set is free. Bit n of the mask admits voice n, so 0x28
// admits 3 and 5, and equal stamps then give 3.
TEST(AllocateVoice, OldestFreeElseOldestBusy) {
  const AllocationCase cases[] = {
      {"all free, equal stamps: lowest index", {}, 0xFF, 0},
      {"empty mask", {}, 0, -1},
      {"mask restricts to the second chip", {}, 0xFF00, 8},
      {"oldest free wins over newer free", {{0, false, false, 9}, {1, false, false, 3}, {2, false, false, 5}}, 0x7, 1},
      {"free beats older busy",
       {{0, true, false, 1}, {1, false, false, 7}, {2, true, false, 2}}, 0x7, 1},
      {"pedal-held voice is busy: free one first",
       {{0, false, true, 1}, {1, false, false, 4}, {2, true, false, 2}}, 0x7, 1},
      {"all busy: oldest note-on is stolen",
       {{0, true, false, 5}, {1, false, true, 3}, {2, true, false, 4}}, 0x7, 1},
      {"all busy, equal stamps: lower index", {{3, true, false, 2}, {5, true, false, 2}}, 0x28, 3},
      {"voices outside the mask never chosen", {{0, false, false, 0}, {1, true, false, 8}}, 0x2, 1},
      {"voice 31 reachable", {}, 0x80000000u, 31},
  };
  for (const AllocationCase& c : cases) {
    // Zeroed anew for each case, so unlisted slots are free with stamp 0. They would win on age,
    // which is why the cases with listed slots also narrow the mask.
    VoiceSlots slots{};
    for (const SlotState& s : c.slots) {
      slots[s.voice].gate = s.gate;
      slots[s.voice].sustained = s.sustained;
      slots[s.voice].stamp = s.stamp;
    }
    EXPECT_EQ(AllocateVoice(slots, c.mask), c.expected) << c.what;
  }
}

// The fraction counts 1/64 semitones, rounded down: 60.5 gives 32 and 61.999 gives 63. Code 0 is
// pitch 13, the high digit counts octaves from there, and every fourth low code is skipped. Pitch
// 69 is 56 above 13, four octaves and 8 notes; 8 plus two skipped codes is 0xA, hence 0x4A.
TEST(PitchToKeyCode, SkipsTheUnusedNoteCodesAndClampsTheEnds) {
  const struct {
    double pitch;
    int code, fraction;
  } cases[] = {
      {60.0, 0x3E, 0},   {60.5, 0x3E, 32}, {13.0, 0x00, 0},   {12.0, 0x00, 0},
      {-50.0, 0x00, 0},  {13.5, 0x00, 32}, {14.0, 0x01, 0},   {16.0, 0x04, 0},  // 3 skipped
      {19.0, 0x08, 0},   {22.0, 0x0C, 0},  {24.0, 0x0E, 0},   {25.0, 0x10, 0},
      {69.0, 0x4A, 0},   {108.0, 0x7E, 0}, {108.98, 0x7E, 63}, {108.984375, 126, 63},
      {109.0, 126, 63},  {200.0, 126, 63}, {61.999, 0x40, 63},  // fraction never wraps
  };
  for (const auto& c : cases) {
    const KeyCode k = PitchToKeyCode(c.pitch);
    EXPECT_EQ(k.code, c.code) << c.pitch;
    EXPECT_EQ(k.fraction, c.fraction) << c.pitch;
  }
  // NaN fails every ordered comparison, so a plain range check can let it through to an integer
  // conversion that is undefined in C++. The lowest key code is the required answer.
  const KeyCode nan = PitchToKeyCode(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(nan.code, 0);
  EXPECT_EQ(nan.fraction, 0);
}

// The in-range rows agree with value x 100 / 128 rounded down: 2 gives 1, 64 gives 50, 127 gives
// 99. Values outside the controller range are held at 0 and 99, the ends of the step table.
TEST(PortamentoTimeFromCc, MapsControllerToTime) {
  const int cases[][2] = {{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {64, 50}, {127, 99}, {300, 99}};
  for (const auto& c : cases) EXPECT_EQ(PortamentoTimeFromCc(c[0]), c[1]) << c[0];
}

TEST(PortamentoStepTable, SlowsWithTime) {
  EXPECT_EQ(PortamentoStepTable[0], 0);
  EXPECT_EQ(PortamentoStepTable[1], 254);
  EXPECT_EQ(PortamentoStepTable[99], 1);
  // Starts at 2 because entry 0 is 0 and stands outside the falling run. Equal neighbours are
  // allowed; the sum below catches a wrong entry that still keeps the order.
  for (int i = 2; i < 100; ++i) EXPECT_LE(PortamentoStepTable[i], PortamentoStepTable[i - 1]) << i;
  EXPECT_EQ(std::accumulate(PortamentoStepTable.begin(), PortamentoStepTable.end(), 0), 6167);
}

// Steps in 1/256 semitone: time 50 moves 39 a tick, once more for every
// four whole semitones left; a downward glide counts a part of a semitone
// as whole; no step passes the target.
TEST(PortamentoStep, MovesTowardTheTargetAndNeverPast) {
  // The far row traced: from 769 to 131072 is 130303, or 508 whole semitones; 508 / 4 + 1 is 128
  // steps of 1.
  const struct {
    int64_t current, target;
    int time;
    int64_t expected;
  } cases[] = {
      {0, 3 * 256, 50, 39},                  // under 4 semitones up: one step
      {0, 4 * 256, 50, 78},                  // 4 whole semitones: two steps
      {4 * 256, 0, 50, 4 * 256 - 78},        // the same down
      {3 * 256 + 1, 0, 50, 3 * 256 + 1 - 78},  // 3 and a bit down counts as 4
      {3 * 256 + 1, 2 * 256 * 256, 99, 3 * 256 + 1 + 128},  // far: (|s| / 4 + 1) x 1
      {100, 110, 50, 110},                   // never past the target
      {110, 100, 50, 100},
      {100, 5000, 0, 5000},                  // time 0 jumps
      {-512, -256, 99, -511},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PortamentoStep(c.current, c.target, c.time), c.expected)
        << c.current << " -> " << c.target << " at time " << c.time;
  }
}

}  // namespace
}  // namespace vzor
