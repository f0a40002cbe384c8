#include "platform/gtk/gtk_timer.h"

#include <glib.h>

namespace vzor::gtk {
namespace {

class MainLoopTimer final : public kit::Timer {
 public:
  MainLoopTimer(std::function<void()> tick, int intervalMs) : mState(std::make_shared<State>()) {
    mState->tick = std::move(tick);
    mSource = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(intervalMs > 0 ? intervalMs : 1),
                                 &MainLoopTimer::OnTick, new std::shared_ptr<State>(mState), &MainLoopTimer::Free);
  }
  ~MainLoopTimer() override { Stop(); }
  void Stop() override {
    mState->stopped = true;
    if (mSource != 0) g_source_remove(mSource);
    mSource = 0;
  }

 private:
  // Shared with the main loop's source, so that a tick that stops or even
  // destroys its own timer finishes on a state that is still there.
  struct State {
    std::function<void()> tick;
    bool stopped = false;
  };

  static gboolean OnTick(gpointer data) {
    const std::shared_ptr<State> state = *static_cast<std::shared_ptr<State>*>(data);
    if (state->stopped) return G_SOURCE_REMOVE;
    state->tick();
    return state->stopped ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }
  static void Free(gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); }

  std::shared_ptr<State> mState;
  guint mSource = 0;
};

}  // namespace

std::unique_ptr<kit::Timer> MakeMainLoopTimer(std::function<void()> tick, int intervalMs) {
  return std::make_unique<MainLoopTimer>(std::move(tick), intervalMs);
}

}  // namespace vzor::gtk
