#include "kit/timer.h"

#include <algorithm>
#include <chrono>

namespace kit {

ThreadTimer::ThreadTimer(std::function<void()> tick, int intervalMs)
    : mTick(std::move(tick)), mIntervalMs(intervalMs > 0 ? intervalMs : 1), mThread([this] { Run(); }) {}

ThreadTimer::~ThreadTimer() { Stop(); }

void ThreadTimer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStop = true;
  }
  mWake.notify_all();
  if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) mThread.join();
}

void ThreadTimer::Run() {
  using Clock = std::chrono::steady_clock;
  auto next = Clock::now() + std::chrono::milliseconds(mIntervalMs);
  std::unique_lock<std::mutex> lock(mMutex);
  while (!mStop) {
    if (mWake.wait_until(lock, next, [this] { return mStop; })) break;
    lock.unlock();
    mTick();
    lock.lock();
    // A late tick does not cause a burst of catch-up ticks.
    next = std::max(next + std::chrono::milliseconds(mIntervalMs), Clock::now());
  }
}

std::unique_ptr<Timer> MakeThreadTimer(std::function<void()> tick, int intervalMs) {
  return std::make_unique<ThreadTimer>(std::move(tick), intervalMs);
}

}  // namespace kit
