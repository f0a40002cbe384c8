// SysExOut with the link's MIDI OUT closed: the messages wait in rings for
// the audio thread, which owns the host's MIDI output.

#include <gtest/gtest.h>

#include <mutex>

#include "alloc/counting_allocator.h"
#include "alloc/lock_counter.h"
#include "plugin_fixture.h"
#include "support/log_lines.h"
#include "sysex_out_host.h"

namespace vzor {
namespace {

using LinesMark = testsupport::LogMark;
using Bytes = std::vector<uint8_t>;

// SysExOut only queues a message and says whether it was accepted; ProcessBlock then hands the
// queue to the host, here a recorder. Rig ties the plug-in to that recorder, and the tests compare
// what was accepted with what came out, in number and order. The value sits in byte 5, which the
// recorder keeps as the status, so each SysEx can be recognised.
Bytes Change(uint8_t value) { return {0xF0, 0x43, 0x10, 0x12, 0x01, value, 0xF7}; }

struct Rig {
  Rig() { p.plug().SetHostCallbacks(&rec); }
  // Members are destroyed in reverse order, so rec goes before p. Without switching back, the
  // plug-in would be left with a pointer to a destroyed recorder during its own teardown.
  ~Rig() { p.plug().SetHostCallbacks(&p.host()); }
  void Block() {
    std::vector<double> l(64), r(64);
    double* outs[2] = {l.data(), r.data()};
    p.plug().ProcessBlock(nullptr, outs, 64);
  }
  test::PluginHost p;
  test::OrderRecordingHost rec;
};

TEST(SysExOutHost, MessagesGoOutAtTheNextBlockInTheOrderSent) {
  Rig rig;
  Kelvorin& k = rig.p.plug();
  EXPECT_TRUE(k.SysExOut(Change(1)));
  EXPECT_TRUE(k.SysExOut({0xC0, 0x7F}));
  EXPECT_TRUE(k.SysExOut(Change(2)));
  EXPECT_TRUE(k.SysExOut({0x92, 0x3C, 0x64}));
  EXPECT_TRUE(k.SysExOut(Change(3)));
  EXPECT_EQ(rig.rec.count, 0);
  rig.Block();
  ASSERT_EQ(rig.rec.count, 5);
  const uint8_t expected[] = {1, 0xC0, 2, 0x92, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.rec.events[static_cast<size_t>(i)].status, expected[i]) << i;
  EXPECT_TRUE(rig.rec.events[0].sysex);
  EXPECT_FALSE(rig.rec.events[1].sysex);
  // A second block sends nothing more: messages leave the queue once sent.
  rig.Block();
  EXPECT_EQ(rig.rec.count, 5);
}

TEST(SysExOutHost, AFullRingOrAnOverlongMessageIsRefusedWithALine) {
  Rig rig;
  Kelvorin& k = rig.p.plug();
  for (int i = 0; i < 33; ++i) ASSERT_TRUE(k.SysExOut(Change(static_cast<uint8_t>(i)))) << i;
  LinesMark mark;
  EXPECT_FALSE(k.SysExOut(Change(99)));
  // Short messages have room of their own: 256 are accepted although the SysEx ring is already
  // full.
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(k.SysExOut({0xC0, static_cast<uint8_t>(i & 0x7F)})) << i;
  EXPECT_FALSE(k.SysExOut({0xC0, 0x01}));
  Bytes overlong(4105, 0x00);
  overlong.front() = 0xF0;
  overlong.back() = 0xF7;
  EXPECT_FALSE(k.SysExOut(overlong));
  EXPECT_EQ(mark.Lines("SysExOut: the host"),
            (std::vector<std::string>{
                "SysExOut: the host MIDI output is full or the message too long (7 bytes), not sent",
                "SysExOut: the host MIDI output is full or the message too long (2 bytes), not sent",
                "SysExOut: the host MIDI output is full or the message too long (4105 bytes), not sent"}));
  rig.Block();
  EXPECT_EQ(rig.rec.count, 33 + 256);
  EXPECT_TRUE(k.SysExOut(Change(100)));  // room again
}

TEST(SysExOutHost, DrainingAllocatesNothingAndTakesNoLock) {
  {
    // The counter sees a lock taken on its thread.
    std::mutex m;
    alloc_test::ThreadLockCounter locks;
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(locks.Count(), 1);
  }
  Rig rig;
  Kelvorin& k = rig.p.plug();
  // A first block runs before counting, so one-time work at the start is not measured.
  rig.Block();
  for (int i = 0; i < 33; ++i) k.SysExOut(Change(static_cast<uint8_t>(i)));
  for (int i = 0; i < 256; ++i) k.SysExOut({0xC0, 0x01});
  // The buffers are allocated before the counters start; Rig::Block would allocate its own inside
  // the measured span.
  std::vector<double> l(64), r(64);
  double* outs[2] = {l.data(), r.data()};
  alloc_test::AllocationCounter counter;
  alloc_test::ThreadLockCounter locks;
  k.ProcessBlock(nullptr, outs, 64);
  EXPECT_EQ(counter.Count(), 0);
  EXPECT_EQ(locks.Count(), 0);
  // All 289 messages went out in the measured block, so the zero counts hold for full rings.
  EXPECT_EQ(rig.rec.count, 33 + 256);
}

}  // namespace
}  // namespace vzor
