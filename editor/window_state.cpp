/*
 * Remembers the editor's window size between sessions. Load fills the record from the file;
 * NoteSize and PollSize then put a changed size into it as pending, and Save writes it once its
 * due time has come. The record belongs to the caller and carries all state between calls, and
 * times come in as nowMs, so every call on one record needs the same clock.
 */
#include "editor/window_state.h"

#include <algorithm>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "common/log.h"
#include "common/user_folders.h"

namespace vzor {
namespace {

// The file is a few bytes: anything larger is not ours.
constexpr size_t kMaxFileBytes = 1 << 20;

// The size a new one is measured against: the noted one while a save is pending, else the saved
// one. Comparing with the saved size alone would restart the delay on every report of an unchanged
// pending size.
bool SameAsReference(const WindowSizeRecord& r, int width, int height) {
  return r.savePending ? (width == r.notedWidth && height == r.notedHeight)
                       : (width == r.savedWidth && height == r.savedHeight);
}

}  // namespace

std::filesystem::path WindowState::FilePath() { return GetSettingsFolder() / "window-state.json"; }

// The editor size is changed only when both numbers are read; on every other path the caller's
// values stand.
void WindowState::Load(WindowSizeRecord& record, int& editorWidth, int& editorHeight) {
  const std::filesystem::path path = FilePath();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    record.savedWidth = kDefaultWidth;
    record.savedHeight = kDefaultHeight;
    Logger::Instance().Printf("WindowState: %s not found, using default editor size", path.c_str());
    return;
  }
  nlohmann::json document;
  std::string error;
  if (!ReadJsonFile(path, document, error, kMaxFileBytes) || !document.is_object()) {
    // ReadJsonFile succeeded but the content was an array or a plain value, so there is no error
    // text yet.
    if (error.empty()) error = "not a JSON object: " + path.string();
    Logger::Instance().Printf("WindowState: load failed/invalid (%s)", error.c_str());
    return;
  }
  const auto width = document.find("editorWidth");
  const auto height = document.find("editorHeight");
  if (width == document.end() || height == document.end() || !width->is_number_integer() ||
      !height->is_number_integer()) {
    Logger::Instance().Printf("WindowState: missing/invalid size keys, using default");
    return;
  }
  // Clamped in 64 bits: a huge stored number must not wrap into range.
  const auto clampSize = [](const nlohmann::json& v, int64_t lo) {
    // An unsigned value is capped before the cast: one above the int64 range would turn negative
    // and be clamped to the minimum instead of the maximum.
    const int64_t n = v.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), kMaxSize))
                                             : v.get<int64_t>();
    return static_cast<int32_t>(std::clamp<int64_t>(n, lo, kMaxSize));
  };
  record.savedWidth = editorWidth = clampSize(*width, kMinWidth);
  record.savedHeight = editorHeight = clampSize(*height, kMinHeight);
  Logger::Instance().Printf("WindowState: seeded new-instance editor size %dx%d", editorWidth, editorHeight);
}

void WindowState::NoteSize(WindowSizeRecord& record, int width, int height, int64_t nowMs) {
  if (width <= 0 || height <= 0 || SameAsReference(record, width, height)) return;
  record.notedWidth = width;
  record.notedHeight = height;
  record.savePending = true;
  // Each new size moves the due time on, so a drag is written once, 400 ms after its last change:
  // sizes noted at 0, 100 and 200 are due at 600.
  record.saveDueMs = nowMs + 400;
}

float WindowState::WindowDpiScale(const kit::NativeWindow* window) {
  const float scale = window ? window->GetScale() : 1.0f;
  return scale > 0.0f ? scale : 1.0f;
}

void WindowState::TrackResize(WindowSizeRecord& record, int64_t nowMs, const kit::NativeWindow* parent,
                              bool unscaled) {
  // Opens, or extends, a one-second span in which PollSize looks at the parent; zero means no
  // tracking.
  record.trackingUntilMs = nowMs + 1000;
  PollSize(record, nowMs, parent, unscaled);
}

void WindowState::PollSize(WindowSizeRecord& record, int64_t nowMs, const kit::NativeWindow* parent,
                           bool unscaled) {
  if (record.trackingUntilMs == 0) return;
  if (record.trackingUntilMs < nowMs) {
    record.trackingUntilMs = 0;
    return;
  }
  int width = 0, height = 0;
  if (parent == nullptr || !parent->GetClientSize(width, height) || width <= 0 || height <= 0) return;
  const float scale = unscaled ? 1.0f : WindowDpiScale(parent);
  // Physical pixels become logical ones, cut to whole numbers: 1500 at scale 1.5 gives 1000. A
  // tiny window can come out as 0, hence the second check.
  const int logicalWidth = static_cast<int>(width / scale), logicalHeight = static_cast<int>(height / scale);
  if (logicalWidth <= 0 || logicalHeight <= 0 || SameAsReference(record, logicalWidth, logicalHeight)) return;
  record.notedWidth = logicalWidth;
  record.notedHeight = logicalHeight;
  record.savePending = true;
  record.saveDueMs = nowMs + 400;
}

void WindowState::Save(WindowSizeRecord& record, bool force, int64_t nowMs) {
  if (!record.savePending) return;
  // force skips the wait but not the pending test above, so a forced call without a change writes
  // nothing.
  if (!force && nowMs < record.saveDueMs) return;
  // The window went back to its saved size while a save was pending: the file already holds it.
  if (record.notedWidth == record.savedWidth && record.notedHeight == record.savedHeight) {
    record.savePending = false;
    return;
  }
  const std::filesystem::path path = FilePath();
  const nlohmann::json document = {{"editorWidth", record.notedWidth}, {"editorHeight", record.notedHeight}};
  std::string error;
  if (WriteJsonFile(path, document, error)) {
    // The saved size moves only after a successful write, so it keeps matching the last size
    // loaded or written.
    record.savePending = false;
    record.savedWidth = record.notedWidth;
    record.savedHeight = record.notedHeight;
    Logger::Instance().Printf("WindowState: saved editor size %dx%d to %s", record.savedWidth, record.savedHeight,
                              path.c_str());
  } else {
    Logger::Instance().Printf("WindowState: save failed (%s)", error.c_str());
    record.saveDueMs = nowMs + 1000;  // pending still: tried again a second later
  }
}

}  // namespace vzor
