/*
 * Checks how the editor size is read from a JSON file, followed while the window is resized, and
 * written back after a delay. One WindowSizeRecord carries the state between calls: the saved
 * size, the noted size, whether a save is pending, when it is due and how long tracking lasts. The
 * tests pass the times in as plain millisecond numbers, so nothing has to wait.
 */
#include "editor/window_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/fake_window.h"
#include "support/log_mark.h"
#include "support/temp_env.h"

namespace vzor {
namespace {

using test::LogMark;

class WindowStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Being static, this folder is made at the first SetUp and kept until the program exits, while
    // dir_ is new for each test.
    static testsupport::TempDir logFolder;  // the log stays open in one folder
    env_.Set("TMPDIR", logFolder.path().string());
    env_.Set("XDG_CONFIG_HOME", (dir_.path() / "config").string());
  }
  std::filesystem::path File() const { return dir_.path() / "config" / "Kelvorin" / "window-state.json"; }
  void WriteFile(const std::string& text) {
    // An ofstream does not create folders. The temporary stream below closes at the end of its
    // statement, so the text is complete before Load reads it.
    std::filesystem::create_directories(File().parent_path());
    std::ofstream(File(), std::ios::binary) << text;
  }
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
};

TEST_F(WindowStateTest, ANewInstanceOpensAtTheStoredSize) {
  // Width is kept to 1020..100000 and height to 620..100000, each by itself: 18446744073709551615
  // x -5 gives 100000 x 620. A fraction or an absent key rejects both sizes, so 1500 without a
  // height leaves 1420 x 900. The last text, 2 MiB of spaces, must fail at reading and not at
  // parsing.
  const struct {
    std::string text;  // empty: no file
    int width, height;
    std::string line;
  } cases[] = {
      {"", 1420, 900, "WindowState: " + File().string() + " not found, using default editor size"},
      {R"({"editorWidth": 500, "editorHeight": 400})", 1020, 620, "WindowState: seeded new-instance editor size 1020x620"},
      {R"({"editorWidth": 1600, "editorHeight": 1000})", 1600, 1000, "WindowState: seeded new-instance editor size 1600x1000"},
      {R"({"editorWidth": 200000, "editorHeight": 200000})", 100000, 100000,
       "WindowState: seeded new-instance editor size 100000x100000"},
      {R"({"editorWidth": 18446744073709551615, "editorHeight": -5})", 100000, 620,
       "WindowState: seeded new-instance editor size 100000x620"},
      {R"({"editorWidth": 1500.5, "editorHeight": 900})", 1420, 900, "WindowState: missing/invalid size keys, using default"},
      {R"({"editorWidth": 1500})", 1420, 900, "WindowState: missing/invalid size keys, using default"},
      {"[1, 2]", 1420, 900, "WindowState: load failed/invalid (not a JSON object: " + File().string() + ")"},
      {"{damaged", 1420, 900, "WindowState: load failed/invalid (Failed to parse JSON: " + File().string() + ")"},
      {std::string(2 << 20, ' '), 1420, 900, "WindowState: load failed/invalid (Failed to read file: " + File().string() + ")"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(File());
    if (!c.text.empty()) WriteFile(c.text);
    WindowSizeRecord record;
    int width = 1420, height = 900;
    LogMark log;
    WindowState::Load(record, width, height);
    EXPECT_EQ(width, c.width) << c.line;
    EXPECT_EQ(height, c.height) << c.line;
    EXPECT_TRUE(log.Has(c.line)) << c.line;
  }
}

TEST_F(WindowStateTest, ANotedSizeIsSavedAfter400Ms) {
  WindowSizeRecord r;
  int w = 1420, h = 900;
  WindowState::Load(r, w, h);  // no file: saved 1420 x 900
  WindowState::NoteSize(r, 1600, 1000, 0);
  LogMark log;
  for (int64_t t = 20; t < 400; t += 20) WindowState::Save(r, false, t);
  EXPECT_FALSE(std::filesystem::exists(File()));
  WindowState::Save(r, false, 400);
  EXPECT_EQ(testsupport::ReadAll(File()), "{\n  \"editorHeight\": 1000,\n  \"editorWidth\": 1600\n}\n");
  EXPECT_TRUE(log.Has("WindowState: saved editor size 1600x1000 to " + File().string()));
  EXPECT_FALSE(r.savePending);

  // Back to the saved size within 400 ms: nothing is written.
  WindowState::NoteSize(r, 1700, 1000, 1000);
  // Even counted from this later call the save is due at 1200 + 400 = 1600, so at that time only
  // the match with the saved size holds back the write.
  WindowState::NoteSize(r, 1600, 1000, 1200);
  std::filesystem::remove(File());
  WindowState::Save(r, false, 1600);
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_FALSE(r.savePending);
  // Sizes of nothing are not noted.
  WindowState::NoteSize(r, 0, 1000, 2000);
  EXPECT_FALSE(r.savePending);
}

TEST_F(WindowStateTest, AFailedSaveIsTriedAgainASecondLater) {
  std::ofstream(dir_.path() / "blocked") << "x";  // the settings folder cannot be made under a file
  testsupport::ScopedEnv e;
  e.Set("XDG_CONFIG_HOME", (dir_.path() / "blocked").string());
  WindowSizeRecord r;
  // Set by hand in place of a Load, so that 1600 x 1000 differs from the saved size and becomes
  // pending.
  r.savedWidth = 1420, r.savedHeight = 900;
  WindowState::NoteSize(r, 1600, 1000, 0);
  LogMark log;
  WindowState::Save(r, false, 400);
  EXPECT_EQ(log.CountStartingWith("WindowState: save failed ("), 1u);
  EXPECT_TRUE(r.savePending);
  // The failure at 400 moves the next try to 400 + 1000 = 1400, so this call must not add a second
  // failure line.
  WindowState::Save(r, false, 1399);
  EXPECT_EQ(log.CountStartingWith("WindowState: save failed ("), 1u);
  e.Set("XDG_CONFIG_HOME", (dir_.path() / "config").string());
  WindowState::Save(r, false, 1400);
  EXPECT_FALSE(r.savePending);
  EXPECT_TRUE(std::filesystem::exists(File()));
  // Forced (the editor closing), a pending size is written at once.
  WindowState::NoteSize(r, 1800, 1000, 2000);
  WindowState::Save(r, true, 2001);
  EXPECT_TRUE(log.Has("WindowState: saved editor size 1800x1000 to " + File().string()));
}

TEST_F(WindowStateTest, TheTrackingWindowNotesTheParentsLogicalSizeForASecond) {
  WindowSizeRecord r;
  r.savedWidth = 1420, r.savedHeight = 900;
  testsupport::FakeWindow parent(2130, 1350, 1.5f);  // the saved size at 150 %
  // 2130 / 1.5 = 1420 and 1350 / 1.5 = 900, which is the saved size, so nothing becomes pending.
  WindowState::TrackResize(r, 5000, &parent);
  EXPECT_EQ(r.trackingUntilMs, 6000);
  EXPECT_FALSE(r.savePending);

  parent.SetClient(2251, 1501);  // logical 1500.67 x 1000.67, truncated
  WindowState::PollSize(r, 6000, &parent);
  EXPECT_TRUE(r.savePending);
  EXPECT_EQ(r.notedWidth, 1500);
  EXPECT_EQ(r.notedHeight, 1000);
  EXPECT_EQ(r.saveDueMs, 6400);
  // Unscaled (the AAX host window), the client size is the logical size.
  WindowState::PollSize(r, 6000, &parent, /*unscaled=*/true);
  EXPECT_EQ(r.notedWidth, 2251);

  parent.SetClient(1600, 1000);
  // The end time itself is still polled, but 6001 is past it: tracking is cleared and the size
  // skipped, or the width would become 1600 / 1.5 = 1066.
  WindowState::PollSize(r, 6001, &parent);
  EXPECT_EQ(r.trackingUntilMs, 0);
  EXPECT_EQ(r.notedWidth, 2251);  // closed: no longer noted
  // Without a parent nothing is read.
  WindowState::TrackResize(r, 7000, nullptr);
  EXPECT_EQ(r.notedWidth, 2251);
}

// The logical size is the client size divided by the scale, so a scale of 0 must not come through.
TEST_F(WindowStateTest, TheScaleOfNoWindowOrOfZeroIsOne) {
  testsupport::FakeWindow zero(10, 10, 0.0f), doubled(10, 10, 2.0f);
  EXPECT_EQ(WindowState::WindowDpiScale(nullptr), 1.0f);
  EXPECT_EQ(WindowState::WindowDpiScale(&zero), 1.0f);
  EXPECT_EQ(WindowState::WindowDpiScale(&doubled), 2.0f);
}

}  // namespace
}  // namespace vzor
