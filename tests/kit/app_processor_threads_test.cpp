// MIDI input threads feed the standalone audio side while it runs; also run
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "counting_plug.h"
#include "kit/app_processor.h"

namespace {

// Each input numbers its messages on a channel of its own. Order is required within a channel,
// while the two channels may mix freely.
TEST(AppProcessorThreads, MessagesOfEachInputArriveInOrder) {
  kit_test::CountingPlug plug;
  kit::AppProcessor app(plug);
  app.Prepare(48000);
  std::atomic<int> running{2};
  auto input = [&](uint8_t channel) {
    for (int i = 0; i < 3000; ++i) {
      // The number is split in base 128 over the two data bytes: 300 becomes 44 and 2, and 44 +
      // 128 * 2 gives 300 again.
      const uint8_t msg[3] = {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(i % 128),
                              static_cast<uint8_t>((i / 128) % 128)};
      while (!app.QueueMidiInput(msg, 3)) std::this_thread::yield();
    }
    running.fetch_sub(1);
  };
  std::thread a(input, 0), b(input, 1);
  std::vector<double> left(96), right(96);
  double* outs[2] = {left.data(), right.data()};
  while (running.load() > 0) app.Process(nullptr, 0, outs, 2, 96);
  a.join();
  b.join();
  // The threads are done once their last message is queued, not delivered, so these callbacks
  // drain what still waits.
  for (int i = 0; i < 200; ++i) app.Process(nullptr, 0, outs, 2, 96);

  int next[2] = {0, 0};
  for (const auto& m : plug.midi) {
    const int ch = m.Channel();
    ASSERT_LT(ch, 2);
    ASSERT_EQ(m.mData1 + 128 * m.mData2, next[ch]);
    ++next[ch];
  }
  EXPECT_EQ(next[0], 3000);
  EXPECT_EQ(next[1], 3000);
}

}  // namespace
