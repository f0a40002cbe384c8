// Channels with feedback leave their O1 chains to the engine, which advances
// them side by side over a run: a run of many samples must sound as the same
// samples rendered one at a time, with writes landing between them, wherever
// a chain starts, is cut by a write, or ends because its channel went quiet.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "opz_test_chip.h"

namespace {

using opz_test::Operator;
using opz_test::TestChip;

struct Write {
  uint32_t sample;
  uint32_t reg;  // a register, or kKey + channel for a key entry
  uint8_t data;
};
constexpr uint32_t kKey = 0x1000;

// Eight channels, algorithm c and feedback 1 + c % 7 on channel c, every
// operator decaying (so that the envelope ticks move the levels within a
// run), keyed on but for the channels in `unkeyed`, both outputs on.
void SetUpChannels(TestChip& t, uint32_t unkeyed) {
  for (uint32_t ch = 0; ch < 8; ++ch) {
    t.SetChannel(ch, ch, 1 + ch % 7, true);
    for (uint32_t o = 0; o < 4; ++o) {
      Operator op;
      op.mul = 1 + (o + ch) % 3;
      op.tl = o == 3 ? 8 : 20 + 4 * o;
      op.d1r = 6 + o;
      op.d1l = 4;
      op.rr = 6;
      t.SetOperator(ch, o, op);
    }
    t.SetKey(ch, 0x20 + 5 * ch, ch);
    if (!((unkeyed >> ch) & 1)) t.KeyOn(ch);
  }
  t.RenderBoth(300);
}

std::vector<int32_t> Render(const std::function<void(TestChip&)>& set_up, const std::vector<Write>& writes,
                            uint32_t samples, uint32_t per_generate) {
  TestChip t;
  set_up(t);
  for (Write const& w : writes) {
    bool const scheduled = w.reg >= kKey ? t.chip.engine().schedule_keyonoff(w.sample, w.reg - kKey, w.data)
                                         : t.chip.engine().schedule_write(w.sample, w.reg, w.data);
    EXPECT_TRUE(scheduled);
  }
  std::vector<int32_t> out;
  for (uint32_t done = 0; done < samples; done += per_generate) {
    auto const frames = t.RenderBoth(per_generate);
    out.insert(out.end(), frames.begin(), frames.end());
  }
  return out;
}

TEST(OpzFeedbackChain, RunsSoundAsSamplesOneAtATime) {
  struct Case {
    const char* name;
    std::function<void(TestChip&)> set_up;
    std::vector<Write> writes;
  };
  // A channel whose release reaches the quiet tail within the render,
  // while another channel's writes (unchanged values) look at it again
  // every other sample.
  auto releasing = [](TestChip& t) {
    SetUpChannels(t, 0);
    Operator fast;
    fast.tl = 10;
    fast.rr = 15;
    for (uint32_t o = 0; o < 4; ++o) t.SetOperator(3, o, fast);
    t.KeyOff(3);
  };
  std::vector<Write> looks;
  for (uint32_t s = 1; s < 512; s += 2) looks.push_back({s, 0x20 + 0, 0x80 | 1 << 3 | 0});
  const std::vector<Case> cases = {
      {"eight chains side by side", [](TestChip& t) { SetUpChannels(t, 0); }, {}},
      // Channel 5 starts its chain at sample 40 of the run; the others
      // have recorded from the run's start.
      {"a key-on within a run starts a chain later",
       [](TestChip& t) { SetUpChannels(t, 1u << 5); },
       {{40, kKey + 5, 15}, {300, kKey + 5, 0}, {301, kKey + 5, 15}}},
      // Its level, then its feedback and algorithm change within runs:
      // what it recorded before is computed with what it had.
      {"writes to a chained channel",
       [](TestChip& t) { SetUpChannels(t, 0); },
       {{30, 0x60 + 2, 0}, {70, 0x20 + 2, 0x80 | 7 << 3 | 5}, {71, 0xE0 + 2, 0x1F}, {200, 0x20 + 6, 0x80 | 0}}},
      {"a chained channel leaving the computed set", releasing, looks},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Render(c.set_up, c.writes, 512, 128), Render(c.set_up, c.writes, 512, 1));
  }
  // The releasing channel does leave the computed set within the render.
  TestChip t;
  releasing(t);
  for (Write const& w : looks) ASSERT_TRUE(t.chip.engine().schedule_write(w.sample, w.reg, w.data));
  uint32_t quiet_at = 0;
  for (uint32_t s = 0; s < 512 && quiet_at == 0; ++s) {
    t.RenderBoth(1);
    if (!((t.chip.engine().active_channels() >> 3) & 1)) quiet_at = s;
  }
  EXPECT_GT(quiet_at, 0u);
}

TEST(OpzFeedbackChain, SilencedChannelAddsNothing) {
  // Channel 6 keyed on at total level 127 everywhere: computed, but every
  // operator silenced. Its recorded samples add exactly nothing, as a
  // channel never keyed on.
  auto silenced = [](TestChip& t) {
    SetUpChannels(t, 1u << 6);
    Operator off;
    off.tl = 127;
    for (uint32_t o = 0; o < 4; ++o) t.SetOperator(6, o, off);
  };
  TestChip with;
  silenced(with);
  with.KeyOn(6);
  TestChip without;
  silenced(without);
  EXPECT_EQ(with.RenderBoth(256), without.RenderBoth(256));
  EXPECT_TRUE((with.chip.engine().active_channels() >> 6) & 1) << "the silenced channel is computed";
}

}  // namespace
