/*
 * Checks how the page's preferences are read from and written to one JSON file, and what the log
 * says of it. Load gives compact text for the page, or a language taken from the locale when there
 * is no file yet. Save checks a payload, puts it into the caller's stored text and writes it to
 * disk; ReadKnobMode takes its answer from such text. The fixture points the settings and temp
 * folders at private ones, so the user's own file stays out of it.
 */
#include "editor/ui_prefs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/log_mark.h"
#include "support/temp_env.h"

namespace vzor {
namespace {

using test::LogMark;

// A private settings and temp folder, and no locale variables but those a
// case sets.
class UIPrefsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The log stays open in one folder for the whole process.
    static testsupport::TempDir logFolder;
    env_.Set("TMPDIR", logFolder.path().string());
    env_.Set("XDG_CONFIG_HOME", (dir_.path() / "config").string());
    // The locale of the machine that runs the tests would otherwise decide the default language.
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) env_.Unset(v);
  }
  std::filesystem::path File() const { return dir_.path() / "config" / "Kelvorin" / "preferences.json"; }
  void WriteFile(const std::string& text) {
    std::filesystem::create_directories(File().parent_path());
    std::ofstream(File(), std::ios::binary) << text;
  }
  // Declared before env_ and so destroyed after it: the folder is still there while the variables
  // point into it.
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
};

// LC_ALL comes before LC_MESSAGES, and that before LANG. An empty variable counts as unset, but
// "C" is a value and hides the Japanese LANG behind it. The first two letters decide, in either
// case; anything but "ja" gives "en".
TEST_F(UIPrefsTest, LanguageFromTheUsersLocaleVariables) {
  const struct {
    const char *lcAll, *lcMessages, *lang, *expected;
  } cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", "ja"}, {"C", nullptr, "ja_JP.UTF-8", "en"}, {nullptr, nullptr, nullptr, "en"},
      {nullptr, "JA", nullptr, "ja"},          {"", nullptr, "Ja", "ja"},            {nullptr, nullptr, "j", "en"},
      {nullptr, nullptr, "de_DE", "en"},
  };
  for (const auto& c : cases) {
    // A new scope for each case, so that one case's variables do not reach the next.
    testsupport::ScopedEnv e;
    for (auto [name, value] : {std::pair{"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}}) {
      // A null entry stays unset, as SetUp left it.
      if (value) e.Set(name, value);
    }
    EXPECT_EQ(UIPrefs::DefaultLanguage(), c.expected) << (c.lang ? c.lang : "") << (c.lcMessages ? c.lcMessages : "");
  }
}

TEST_F(UIPrefsTest, AFirstStartSeedsTheLanguageWithoutWritingTheFile) {
  env_.Set("LANG", "ja_JP.UTF-8");
  LogMark log;
  EXPECT_EQ(UIPrefs::Load(), R"({"lang":"ja"})");
  EXPECT_TRUE(log.Has("UIPrefs: " + File().string() + " not found, seeding lang=ja from OS locale"));
  // The seeded language is only handed to the page; the file first appears with a Save.
  EXPECT_FALSE(std::filesystem::exists(File()));
}

// A damaged file gives an empty text and not the seeded language, which is for a missing file. The
// third case is valid JSON, but its 2 MiB are over the limit, so it is reported as a file that
// could not be read.
TEST_F(UIPrefsTest, DamagedFilesAreIgnoredAtLoad) {
  const struct {
    std::string text, line;
  } cases[] = {
      {"[1, 2]", "UIPrefs: " + File().string() + " is not a JSON object, ignoring"},
      {"{\"lang\": ", "UIPrefs: load failed (Failed to parse JSON: " + File().string() + ")"},
      {"{\"a\":\"" + std::string(2 << 20, 'x') + "\"}", "UIPrefs: load failed (Failed to read file: " + File().string() + ")"},
  };
  for (const auto& c : cases) {
    WriteFile(c.text);
    LogMark log;
    EXPECT_EQ(UIPrefs::Load(), "");
    EXPECT_TRUE(log.Has(c.line)) << c.line;
  }
  WriteFile("{\n  \"lang\": \"ja\",\n  \"knobMode\": \"jump\"\n}\n");
  LogMark log;
  EXPECT_EQ(UIPrefs::Load(), R"({"knobMode":"jump","lang":"ja"})");
  // 31 is the length of the compact text that Load returns; the indented file itself has 41 bytes.
  EXPECT_TRUE(log.Has("UIPrefs: loaded 31 bytes from " + File().string()));
}

TEST_F(UIPrefsTest, SaveKeepsObjectsOnlyAndWritesThemWhole) {
  std::string stored = R"({"lang":"en"})";
  {
    LogMark log;
    UIPrefs::Save(stored, "not json");
    EXPECT_TRUE(log.Has("UIPrefs: ignoring malformed payload (8 bytes)"));
    UIPrefs::Save(stored, "[1]");
    // Neither payload touches the stored text: the first does not parse, the second parses but is
    // no object.
    EXPECT_EQ(stored, R"({"lang":"en"})");
    EXPECT_FALSE(std::filesystem::exists(File()));
    // Blanks alone would not parse either, so the log line shows that the size is checked first.
    // The limit is 1048576 bytes.
    UIPrefs::Save(stored, std::string(UIPrefs::kMaxBytes + 1, ' '));
    EXPECT_TRUE(log.Has("UIPrefs: payload too large (1048577 bytes)"));
  }
  {
    LogMark log;
    UIPrefs::Save(stored, R"({"lang":"ja","knobMode":"pickup","favoriteVoices":["Bass/Ü.klv"]})");
    // Stored in compact form with sorted keys, while the file gets the same object indented and
    // ends in a line feed. The size in the log is that of the compact text.
    EXPECT_EQ(stored, R"({"favoriteVoices":["Bass/Ü.klv"],"knobMode":"pickup","lang":"ja"})");
    EXPECT_EQ(testsupport::ReadAll(File()),
              "{\n  \"favoriteVoices\": [\n    \"Bass/Ü.klv\"\n  ],\n  \"knobMode\": \"pickup\",\n  \"lang\": \"ja\"\n}\n");
    EXPECT_TRUE(log.Has("UIPrefs: saved " + std::to_string(stored.size()) + " bytes to " + File().string()));
  }
  {
    // The settings folder cannot be made: its parent is a regular file.
    testsupport::ScopedEnv e;
    std::ofstream(dir_.path() / "blocked") << "x";
    // This inner scope covers the fixture's setting for this block only.
    e.Set("XDG_CONFIG_HOME", (dir_.path() / "blocked").string());
    LogMark log;
    UIPrefs::Save(stored, R"({"lang":"en"})");
    EXPECT_EQ(stored, R"({"lang":"en"})");  // kept for the page all the same
    EXPECT_EQ(log.CountStartingWith("UIPrefs: save failed ("), 1u);
  }
}

// Jump is 0 and pickup is 1, matched with their exact case. Everything else is 2: another word, a
// number, a missing key, and text that is empty or does not parse.
TEST_F(UIPrefsTest, KnobModeFromTheStoredText) {
  const struct {
    const char* text;
    int mode;
  } cases[] = {
      {R"({"knobMode":"jump"})", 0}, {R"({"knobMode":"pickup"})", 1}, {R"({"knobMode":"Jump"})", 2},
      {R"({"knobMode":"scaling"})", 2}, {R"({"knobMode":1})", 2}, {R"({"lang":"en"})", 2}, {"", 2}, {"[", 2},
  };
  for (const auto& c : cases) {
    LogMark log;
    EXPECT_EQ(UIPrefs::ReadKnobMode(c.text), c.mode) << c.text;
    EXPECT_TRUE(log.Has("UIPrefs: knobMode=" + std::to_string(c.mode)));
  }
}

}  // namespace
}  // namespace vzor
