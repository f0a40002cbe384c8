// Two chips built and rendering for the first time on two threads at once:
// the process-wide float tables are built once, and both renders equal a
// single-thread render.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "opz_test_chip.h"

namespace {

std::vector<int32_t> RenderVoice(opz_test::TestChip& t) {
  for (uint32_t ch = 0; ch < 8; ++ch) {
    t.SetChannel(ch, ch, ch % 4, true);
    for (uint32_t o = 0; o < 4; ++o) {
      opz_test::Operator op;
      op.mul = o + 1;
      op.tl = o == 3 ? 0 : 20;
      op.wave = (ch + o) % 8;
      op.d1r = 8;
      op.d1l = 3;
      t.SetOperator(ch, o, op);
    }
    t.SetKey(ch, 0x30 + 9 * ch);
    t.KeyOn(ch);
  }
  return t.RenderBoth(6000);
}

TEST(OpzChipThreads, FirstRendersOnTwoThreadsShareTheTables) {
  std::vector<int32_t> results[2];
  std::barrier start(2);
  auto work = [&](int i) {
    start.arrive_and_wait();
    opz_test::TestChip t;
    results[i] = RenderVoice(t);
  };
  std::thread a(work, 0);
  std::thread b(work, 1);
  a.join();
  b.join();
  opz_test::TestChip single;
  auto const expected = RenderVoice(single);
  EXPECT_EQ(results[0], expected);
  EXPECT_EQ(results[1], expected);
}

}  // namespace
