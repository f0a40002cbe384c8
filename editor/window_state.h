#pragma once
// The editor window's size record and "window-state.json" in the settings
// folder, so that a new instance opens at the size the user left. Sizes are
// logical pixels. UI thread; every operation takes the time (ms of NowMs).

#include <cstdint>
#include <filesystem>

#include "kit/native_window.h"

namespace vzor {

struct WindowSizeRecord {
  int32_t notedWidth = 0, notedHeight = 0;  // the latest size observed
  int32_t savedWidth = 0, savedHeight = 0;  // the size last written or read
  int64_t saveDueMs = 0;
  bool savePending = false;
  int64_t trackingUntilMs = 0;  // end of the tracking window; 0 when closed
};

namespace WindowState {

inline constexpr int32_t kDefaultWidth = 1420, kDefaultHeight = 900;
inline constexpr int32_t kMinWidth = 1020, kMinHeight = 620, kMaxSize = 100000;

std::filesystem::path FilePath();

// Reads the file: the saved size, and the editor size for a new instance
// (left as given when the file is missing or unusable).
void Load(WindowSizeRecord& record, int& editorWidth, int& editorHeight);
// A size observed: saved 400 ms later unless it goes back meanwhile.
void NoteSize(WindowSizeRecord& record, int width, int height, int64_t nowMs);
// Opens the tracking window for one second after the page asked for a size.
void TrackResize(WindowSizeRecord& record, int64_t nowMs, const kit::NativeWindow* parent, bool unscaled = false);
// While the tracking window is open, notes the parent's client size in
// logical pixels (divided by the scale unless unscaled: the AAX host window
// is already unscaled); closes an expired tracking window.
void PollSize(WindowSizeRecord& record, int64_t nowMs, const kit::NativeWindow* parent, bool unscaled = false);
// The window's scale: 1 for no window or a scale of 0 or less.
float WindowDpiScale(const kit::NativeWindow* window);
// Writes a pending size when due (at once when forced); a failed write is
// tried again a second later.
void Save(WindowSizeRecord& record, bool force, int64_t nowMs);

}  // namespace WindowState
}  // namespace vzor
