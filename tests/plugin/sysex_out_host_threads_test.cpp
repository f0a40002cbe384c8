// SysExOut on the UI thread while the audio thread runs blocks: every
// accepted message comes out once, in order, without data races (this test
// also runs under ThreadSanitizer).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "plugin_fixture.h"
#include "sysex_out_host.h"

namespace vzor {
namespace {

TEST(SysExOutHostThreads, TheUiThreadSendsWhileTheAudioThreadDrains) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  test::OrderRecordingHost rec;
  k.SetHostCallbacks(&rec);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<double> l(64), r(64);
    double* outs[2] = {l.data(), r.data()};
    while (!stop.load(std::memory_order_acquire)) k.ProcessBlock(nullptr, outs, 64);
    k.ProcessBlock(nullptr, outs, 64);  // what was sent last
  });
  // The n-th accepted message carries n: SysEx in byte 5 (mod 100), short
  // messages in their channel (mod 16).
  int accepted = 0;
  std::vector<bool> kinds;
  for (int i = 0; i < 3000; ++i) {
    const bool sysex = i % 3 != 0;
    const uint8_t v = static_cast<uint8_t>(accepted % 100);
    const bool ok = sysex ? k.SysExOut({0xF0, 0x43, 0x10, 0x12, 0x01, v, 0xF7})
                          : k.SysExOut({static_cast<uint8_t>(0xC0 | (accepted % 16)), 0x00});
    if (ok) {
      kinds.push_back(sysex);
      ++accepted;
    } else {
      std::this_thread::yield();
    }
  }
  stop.store(true, std::memory_order_release);
  audio.join();
  k.SetHostCallbacks(&p.host());
  ASSERT_EQ(rec.count, accepted);
  for (int i = 0; i < accepted; ++i) {
    const auto& e = rec.events[static_cast<size_t>(i)];
    ASSERT_EQ(e.sysex, kinds[static_cast<size_t>(i)]) << i;
    if (e.sysex) ASSERT_EQ(e.status, i % 100) << i;
    else ASSERT_EQ(e.status, 0xC0 | (i % 16)) << i;
  }
}

}  // namespace
}  // namespace vzor
