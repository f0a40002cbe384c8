// Envelope tails past the floor: with EG shift on, an operator at full
// attenuation still sounds, and the fraction bits below its attenuation
// change it by a step. The render sleeps through the envelope ticks at which
// nothing can change; it must match a render that takes every tick, sample
// by sample, long after the floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "opz_test_chip.h"

namespace {

using opz_test::Operator;
using opz_test::TestChip;

struct TailCase {
  const char* name;
  uint32_t op;  // O1..O3 (O4 has no EG shift)
  Operator params;
};

Operator Tail(uint32_t d1r, uint32_t d1l, uint32_t d2r, uint32_t rr, uint32_t reverb, uint32_t eg_shift,
              uint32_t ks = 0) {
  Operator p;
  p.d1r = d1r;
  p.d1l = d1l;
  p.d2r = d2r;
  p.rr = rr;
  p.reverb = reverb;
  p.eg_shift = eg_shift;
  p.ks = ks;
  return p;
}

// One case a channel: the operator sounds alone (algorithm 7, the others at
// TL 127).
const TailCase kCases[] = {
    {"reverb rate to the floor, EG shift 1", 0, Tail(0, 0, 0, 15, 7, 1)},
    {"reverb rate to the floor, EG shift 2", 1, Tail(0, 0, 0, 12, 6, 2, 1)},
    {"reverb rate to the floor, EG shift 3, key scaling", 2, Tail(0, 0, 0, 9, 5, 3, 3)},
    {"slow decay to the floor, then decay 2", 0, Tail(9, 15, 3, 4, 0, 1)},
    {"slow decay to the floor, no decay 2", 1, Tail(8, 15, 0, 6, 1, 1)},
    {"slow decay 2 to the floor", 2, Tail(0, 0, 7, 3, 2, 2)},
    {"decay 2 to the floor, EG shift 3", 0, Tail(12, 8, 6, 9, 0, 3, 1)},
    {"release to the floor without reverb", 1, Tail(0, 0, 0, 7, 0, 1)},
};

void KeyEveryCase(TestChip& t) {
  t.chip.set_capture(true);
  for (uint32_t ch = 0; ch < 8; ++ch) {
    const TailCase& c = kCases[ch];
    t.SetChannel(ch, 7);
    Operator silent;
    silent.tl = 127;
    for (uint32_t o = 0; o < 4; ++o) t.SetOperator(ch, o, o == c.op ? c.params : silent);
    t.SetKey(ch, 0x2A + 9 * ch, 5 * ch);
    t.KeyOn(ch);
  }
}

TEST(OpzEnvelopeTail, TailsPastTheFloorMatchARenderThatTakesEveryTick) {
  constexpr uint32_t kBlock = 4096;
  constexpr uint32_t kSecond = 55930;
  constexpr uint32_t kHold = 16 * kSecond, kLength = kHold + 4 * kSecond;
  TestChip sleeping, every;
  every.chip.engine().set_every_envelope_tick(true);
  KeyEveryCase(sleeping);
  KeyEveryCase(every);
  std::vector<int32_t> a(8 * kBlock), b(8 * kBlock);
  uint32_t floor_at[8] = {};  // where each case's operator reached the floor
  for (uint32_t done = 0; done < kLength;) {
    if (done == kHold) {
      for (uint32_t ch = 0; ch < 8; ++ch) {
        sleeping.KeyOff(ch);
        every.KeyOff(ch);
      }
    }
    uint32_t const n = std::min(kBlock, (done < kHold ? kHold : kLength) - done);
    sleeping.chip.generate_channels(a.data(), kBlock, n);
    every.chip.generate_channels(b.data(), kBlock, n);
    for (uint32_t ch = 0; ch < 8; ++ch) {
      for (uint32_t j = 0; j < n; ++j) {
        ASSERT_EQ(a[ch * kBlock + j], b[ch * kBlock + j])
            << kCases[ch].name << ", sample " << done + j << " (" << (done + j) / double(kSecond) << " s)";
      }
      uint32_t const slot = opz_test::kSlotOf[kCases[ch].op] * 8 + ch;
      if (floor_at[ch] == 0 && every.chip.engine().op(slot).env_attenuation() == 0x3FF) floor_at[ch] = done + n;
    }
    done += n;
  }
  // Each tail was at the floor for a second or more before the end.
  for (uint32_t ch = 0; ch < 8; ++ch) {
    EXPECT_NE(floor_at[ch], 0u) << kCases[ch].name;
    EXPECT_LE(floor_at[ch], kLength - kSecond) << kCases[ch].name;
  }
}

}  // namespace
