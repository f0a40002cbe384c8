#pragma once
// Periodic timers for the idle tick. The platform decides on which thread the
// tick runs: the GTK main loop in the program, a thread of its own here, or
// whoever calls ManualTimer::Fire() in tests.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kit {

class Timer {
 public:
  virtual ~Timer() = default;
  // Stops the ticks; no tick runs after Stop() returns (unless Stop() is
  // called from inside a tick, which then is the last one).
  virtual void Stop() = 0;
};

using TimerFactory = std::function<std::unique_ptr<Timer>(std::function<void()> tick, int intervalMs)>;

// The idle tick interval of the kit.
inline constexpr int kIdleTimerIntervalMs = 20;

// Ticks on its own thread. A tick may stop and even destroy its own timer: the
// thread then ends after that tick on its own.
class ThreadTimer final : public Timer {
 public:
  ThreadTimer(std::function<void()> tick, int intervalMs);
  ~ThreadTimer() override;
  void Stop() override;

 private:
  // Shared with the thread, so that it outlives a timer destroyed by its
  // own tick.
  struct State {
    std::function<void()> tick;
    int intervalMs = 1;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
  };
  static void Run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> mState;
  std::thread mThread;
};

// Ticks only when Fire() is called (by a test, or a host's own loop).
class ManualTimer final : public Timer {
 public:
  explicit ManualTimer(std::function<void()> tick) : mTick(std::move(tick)) {}
  void Fire() {
    if (!mStopped) mTick();
  }
  void Stop() override { mStopped = true; }

 private:
  std::function<void()> mTick;
  bool mStopped = false;
};

std::unique_ptr<Timer> MakeThreadTimer(std::function<void()> tick, int intervalMs);

}  // namespace kit
