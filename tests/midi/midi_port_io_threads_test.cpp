/*
 * Exercises the two objects that pass data from the back end's thread to the polling thread: the
 * error text holder and the input queue. Each test starts a thread that writes while the test's
 * own thread reads, then joins it before the exact final checks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "midi/midi_call_errors.h"
#include "midi/midi_input_queue.h"

namespace vzor {
namespace {

// A thread stands in for the back end's: it raises warnings while the UI
// thread begins and checks calls.
TEST(MidiPortThreads, ErrorsRaisedFromTheBackEndsThread) {
  MidiCallErrors errors;
  std::atomic<bool> stop{false};
  std::thread backend([&] {
    while (!stop.load(std::memory_order_relaxed)) errors.Raise("MidiInJack: port vanished");
  });
  int seen = 0;
  // The bound ends the loop even if the other thread hardly gets to run.
  for (long i = 0; i < 50000000 && seen < 2000; ++i) {
    errors.Begin();
    if (errors.Raised()) {
      const std::string text = errors.Text();
      // An empty text is accepted, a partly written one is not.
      EXPECT_TRUE(text.empty() || text == "MidiInJack: port vanished") << text;
      ++seen;
    }
  }
  stop = true;
  backend.join();
  EXPECT_GT(seen, 0);
  errors.Begin();
  EXPECT_FALSE(errors.Raised());
  errors.Raise(std::string(400, 'x').c_str());  // held to the buffer
  EXPECT_EQ(errors.Text(), std::string(MidiCallErrors::kTextBytes - 1, 'x'));
}

TEST(MidiPortThreads, InputQueueCountsWhatTheBackEndLost) {
  MidiInputQueue queue;
  constexpr int kMessages = 20000;
  std::atomic<int> pushed{0};
  std::thread backend([&] {
    for (int i = 0; i < kMessages; ++i) {
      const uint8_t m[3] = {0x90, static_cast<uint8_t>(i & 0x7F), 0x40};
      pushed += queue.Push(m, 3);
    }
  });
  int taken = 0;
  std::vector<uint8_t> bytes;
  // Each message ends up either taken or counted as lost, so the sum reaches kMessages even when
  // the queue overflows.
  while (taken + queue.Overflowed() < kMessages) {
    if (queue.Pop(bytes)) {
      ASSERT_EQ(bytes.size(), 3u);
      ++taken;
    }
  }
  backend.join();
  while (queue.Pop(bytes)) ++taken;
  EXPECT_EQ(taken, pushed.load());
  EXPECT_EQ(taken + queue.Overflowed(), kMessages);
  queue.Clear();
  EXPECT_EQ(queue.Overflowed(), 0);
}

}  // namespace
}  // namespace vzor
