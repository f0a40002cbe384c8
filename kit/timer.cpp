#include "kit/timer.h"

#include <algorithm>
#include <chrono>

namespace kit {

ThreadTimer::ThreadTimer(std::function<void()> tick, int intervalMs) : mState(std::make_shared<State>()) {
  mState->tick = std::move(tick);
  mState->intervalMs = intervalMs > 0 ? intervalMs : 1;
  mThread = std::thread([state = mState] { Run(state); });
}

ThreadTimer::~ThreadTimer() { Stop(); }

void ThreadTimer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->stop = true;
  }
  mState->wake.notify_all();
  if (!mThread.joinable()) return;
  // From inside a tick the thread cannot be joined; it sees the stop after
  // this tick and ends, holding the state it needs.
  if (mThread.get_id() == std::this_thread::get_id()) mThread.detach();
  else mThread.join();
}

void ThreadTimer::Run(const std::shared_ptr<State>& state) {
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::milliseconds(state->intervalMs);
  auto next = Clock::now() + interval;
  std::unique_lock<std::mutex> lock(state->mutex);
  while (!state->stop) {
    if (state->wake.wait_until(lock, next, [&] { return state->stop; })) break;
    lock.unlock();
    state->tick();
    lock.lock();
    // A late tick does not cause a burst of catch-up ticks.
    next = std::max(next + interval, Clock::now());
  }
}

std::unique_ptr<Timer> MakeThreadTimer(std::function<void()> tick, int intervalMs) {
  return std::make_unique<ThreadTimer>(std::move(tick), intervalMs);
}

}  // namespace kit
