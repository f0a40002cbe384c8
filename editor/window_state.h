#pragma once
// The editor window's size record. The size-tracking window opens after the
// page asked for a new size, so that the size the window settles at is noted.

#include <cstdint>

namespace vzor {

struct WindowSizeRecord {
  int64_t trackingUntilMs = 0;  // end of the tracking window; 0 when closed
};

namespace WindowState {
// Opens the tracking window for one second from now.
void TrackResize(WindowSizeRecord& record);
}  // namespace WindowState

}  // namespace vzor
