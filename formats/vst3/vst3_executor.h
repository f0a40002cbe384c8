#pragma once
// The UI thread of the VST3 build. A Linux plug-in gets a run loop from its
// host only through an open editor, yet the idle tick must run every 20 ms
// regardless; so one process-wide thread, shared by every instance, runs each
// registered instance's tick. It starts with the first registration (the
// first initialize) and is joined after the last one leaves (the last
// terminate), never from inside its own tick.
//
// UiMutex() serialises that thread with every host call that touches UI-side
// state. Lock order: UiMutex(), then the plug-in's own mutexes. The audio
// thread never takes it, and no call into the host is made while it is held.

#include <cstdint>
#include <functional>
#include <mutex>

namespace vst3 {

std::mutex& UiMutex();

class Executor {
 public:
  using Tick = std::function<void()>;
  // Adds a tick (called under UiMutex() every interval); returns its key.
  static uint64_t Register(Tick tick);
  // Removes it; the last removal stops and joins the thread. The tick never
  // runs after this returns. Must not be called from a tick.
  static void Unregister(uint64_t key);
  // Whether the thread runs (tests).
  static bool Running();
  // Ticks run so far (tests).
  static uint64_t TickCount();
  static constexpr int kIntervalMs = 20;
};

}  // namespace vst3
