// Writes and key entries scheduled into a render land at their samples, the
// channels they concern taking them inside the run while the others render
// through: the render must equal one cut at each write.
#include <gtest/gtest.h>

#include <vector>

#include "opz_test_chip.h"

namespace {

using opz_test::Operator;
using opz_test::TestChip;

// A noise channel in its quiet reverb tail, still computed (between
// attenuation 896 and 1023 its noise is not silent), and a sounding channel.
void QuietNoiseTail(TestChip& t) {
  Operator carrier;
  carrier.rr = 6;
  t.SetLoneCarrier(7, carrier);
  t.Write(0x0F, 0x80);
  t.KeyOn(7, opz_test::kO4);
  t.SetLoneCarrier(0, Operator{});
  t.SetKey(0, 0x40);
  t.KeyOn(0);
  t.Render(100);
  t.KeyOff(7);
  while (t.chip.engine().op(31).env_attenuation() < 896) t.Render(1);
}

struct Write {
  uint32_t sample;
  int channel;  // key entry for this channel, or -1 for a register write
  uint32_t reg;
  uint8_t data;
};

std::vector<int32_t> Frames(const std::vector<ymfm::ym2414::output_data>& frames) {
  std::vector<int32_t> both;
  for (const auto& f : frames) {
    both.push_back(f.data[0]);
    both.push_back(f.data[1]);
  }
  return both;
}

// Renders the writes scheduled into one generate and cut at each of them
// from the quiet noise tail; both must give the same frames, and the noise
// channel must have left the computed set by the end.
void ExpectScheduledRendersAsCut(const std::vector<Write>& writes) {
  constexpr uint32_t kLength = 90;
  TestChip cut;
  TestChip scheduled;
  QuietNoiseTail(cut);
  QuietNoiseTail(scheduled);
  ASSERT_TRUE(cut.chip.engine().active_channels() & 0x80);

  std::vector<ymfm::ym2414::output_data> by_cuts(kLength);
  uint32_t done = 0;
  for (const Write& w : writes) {
    cut.chip.generate(by_cuts.data() + done, w.sample - done);
    done = w.sample;
    if (w.channel >= 0)
      cut.chip.keyonoff(uint32_t(w.channel), w.data);
    else
      cut.Write(w.reg, w.data);
  }
  cut.chip.generate(by_cuts.data() + done, kLength - done);

  for (const Write& w : writes) {
    if (w.channel >= 0)
      ASSERT_TRUE(scheduled.chip.engine().schedule_keyonoff(w.sample, uint32_t(w.channel), w.data));
    else
      ASSERT_TRUE(scheduled.chip.engine().schedule_write(w.sample, w.reg, w.data));
  }
  std::vector<ymfm::ym2414::output_data> in_one(kLength);
  scheduled.chip.generate(in_one.data(), kLength);

  EXPECT_FALSE(scheduled.chip.engine().active_channels() & 0x80);
  EXPECT_EQ(Frames(in_one), Frames(by_cuts));
}

TEST(OpzWriteSchedule, ScheduledWritesRenderAsRendersCutAtEachWrite) {
  // Channel 0's writes reach only channel 0, but every channel is looked at
  // again at their samples: the quiet noise channel must leave the computed
  // set at the first, not at the end of the run. Two writes share a sample
  // and must land in order.
  ExpectScheduledRendersAsCut({
      {3, -1, 0x28, 0x48},     {9, -1, 0x28, 0x30}, {9, -1, 0x28, 0x52}, {9, 0, 0, 0},
      {17, 0, 0, opz_test::kAllOps}, {40, -1, 0x60, 20},  {70, 0, 0, 0},
  });
}

TEST(OpzWriteSchedule, GlobalWritesEndTheRunOnlyWhereTheyChangeSomething) {
  // The noise enable again and the PM depth again change nothing and land
  // inside the run, yet every channel is looked at there: the quiet noise
  // channel leaves at sample 3. The LFO rate and the first PM depth change
  // what channel 0, now PM sensitive, plays from their samples on.
  ExpectScheduledRendersAsCut({
      {3, -1, 0x0F, 0x80},  {9, -1, 0x38, 0x70},  {20, -1, 0x18, 0xFF}, {30, -1, 0x19, 0xFF},
      {45, -1, 0x19, 0xFF}, {45, 0, 0, 0},        {60, -1, 0x18, 0xFF}, {70, 0, 0, opz_test::kAllOps},
  });
}

}  // namespace
