#include "editor/window_state.h"

#include "common/clock.h"

namespace vzor {

void WindowState::TrackResize(WindowSizeRecord& record) {
  record.trackingUntilMs = NowMs() + 1000;
  // Polling the parent's size comes with the window-size file; without a
  // parent window there is nothing to poll.
}

}  // namespace vzor
