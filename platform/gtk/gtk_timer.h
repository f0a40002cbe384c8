#pragma once
// Periodic timers on the GTK main loop: the idle tick runs on the UI thread,
// also while a modal dialog runs its nested loop.

#include <functional>
#include <memory>

#include "kit/timer.h"

namespace vzor::gtk {

// A kit::TimerFactory. UI thread only.
std::unique_ptr<kit::Timer> MakeMainLoopTimer(std::function<void()> tick, int intervalMs);

}  // namespace vzor::gtk
