#include "formats/vst3/vst3_executor.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

#include "common/kept_object.h"

namespace vst3 {

std::mutex& UiMutex() {
  // Never destroyed at exit: a host may still call in while it ends.
  static vzor::KeptObject<std::mutex> mutex;
  return mutex.Get();
}

namespace {

struct ExecutorState {
  std::mutex mutex;  // guards the members below; taken after UiMutex()
  std::condition_variable wake;
  std::map<uint64_t, Executor::Tick> ticks;
  uint64_t nextKey = 1;
  std::thread thread;
  // Each thread runs while the generation is the one it was started with,
  // so a thread being joined never sees a later start as its own.
  uint64_t generation = 0;
  uint64_t tickCount = 0;
};

ExecutorState& State() {
  static vzor::KeptObject<ExecutorState> state;
  return state.Get();
}

void Run(uint64_t generation) {
  ExecutorState& s = State();
  const auto stopped = [&] { return s.generation != generation; };
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    next += std::chrono::milliseconds(Executor::kIntervalMs);
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      if (s.wake.wait_until(lock, next, stopped)) return;
    }
    // A late tick does not try to catch up.
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;
    std::lock_guard<std::mutex> ui(UiMutex());
    std::lock_guard<std::mutex> lock(s.mutex);
    if (stopped()) return;
    for (auto& [key, tick] : s.ticks) tick();
    ++s.tickCount;
  }
}

}  // namespace

uint64_t Executor::Register(Tick tick) {
  ExecutorState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const uint64_t key = s.nextKey++;
  s.ticks.emplace(key, std::move(tick));
  if (!s.thread.joinable()) {
    s.thread = std::thread(Run, ++s.generation);
  }
  return key;
}

void Executor::Unregister(uint64_t key) {
  ExecutorState& s = State();
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.ticks.erase(key);
    if (s.ticks.empty() && s.thread.joinable()) {
      ++s.generation;
      finished = std::move(s.thread);
    }
  }
  if (finished.joinable()) {
    s.wake.notify_all();
    finished.join();
  }
}

bool Executor::Running() {
  ExecutorState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.thread.joinable();
}

uint64_t Executor::TickCount() {
  ExecutorState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.tickCount;
}

}  // namespace vst3
