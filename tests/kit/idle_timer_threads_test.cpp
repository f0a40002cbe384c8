// The idle timer on a thread of its own; also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "dummy_plug.h"
#include "kit/timer.h"

namespace {

// Polls rather than waiting a fixed time, so a slow machine has up to ten seconds and a fast one
// loses about 5 ms. The deadline is looked at after done() has failed, so even a late call tests
// the condition once.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(ThreadTimer, TicksUntilStoppedAndNotAfter) {
  std::atomic<int> ticks{0};
  kit::ThreadTimer timer([&] { ticks.fetch_add(1); }, 2);
  ASSERT_TRUE(WaitFor([&] { return ticks.load() >= 3; }));
  timer.Stop();
  // Read after Stop() has returned: a tick still running then, or one in the next 20 ms (ten
  // periods), would change the count.
  const int stopped = ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ticks.load(), stopped);
}

TEST(ThreadTimer, ATickMayStopAndDestroyItsOwnTimer) {
  std::mutex mutex;
  std::unique_ptr<kit::Timer> timer;
  std::atomic<int> ticks{0};
  {
    // The new thread may tick before the assignment to timer is done. Holding the mutex makes that
    // tick wait; otherwise reset() could meet a pointer still null or half written.
    std::lock_guard<std::mutex> lock(mutex);
    timer = kit::MakeThreadTimer(
        [&] {
          std::lock_guard<std::mutex> inner(mutex);
          ticks.fetch_add(1);
          timer.reset();  // Stop() and the destructor from inside the tick
        },
        2);
  }
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return timer == nullptr;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ticks.load(), 1);
}

TEST(IdleTimer, OnIdleRunsWithoutAnEditor) {
  kit_test::DummyPlug plug({});
  // The timer's thread plays the UI thread.
  plug.StartIdleTimer([&plug](std::function<void()> tick, int ms) {
    // tick is captured by value because the parameter ends with this call while the thread goes on
    // using it.
    return kit::MakeThreadTimer(
        [&plug, tick] {
          plug.MarkUiThread();
          tick();
        },
        ms);
  });
  ASSERT_TRUE(WaitFor([&] { return plug.idles.load() >= 2; }));
  plug.StopIdleTimer();
  const int stopped = plug.idles.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(plug.idles.load(), stopped);
}

TEST(IdleTimer, HostChangesFromAnotherThreadReachTheIdleTick) {
  kit_test::DummyPlug plug({});
  std::atomic<bool> stop{false};
  std::thread host([&] {
    for (int i = 0; i < 1000 || !stop.load(); ++i) {
      plug.GetParam(2)->SetNormalized((i % 128) / 128.0);
      plug.QueueParamChangeUI(2, kit::kHost);
      std::this_thread::yield();
    }
  });
  kit::ManualTimer timer([&] { plug.RunIdleTick(); });
  for (int i = 0; i < 200; ++i) timer.Fire();
  stop = true;
  host.join();
  // The host thread has ended, so this tick can pick up changes queued after the 200 ticks above.
  timer.Fire();
  ASSERT_FALSE(plug.uiChanges.empty());
  EXPECT_EQ(plug.uiChanges.back().source, kit::kHost);
  timer.Stop();
  const size_t n = plug.uiChanges.size();
  plug.QueueParamChangeUI(2, kit::kHost);
  timer.Fire();  // stopped: no tick
  EXPECT_EQ(plug.uiChanges.size(), n);
}

}  // namespace
