/*
 * Checks how the documents, data, config and temp folders are found from environment variables and
 * the text of user-dirs.dirs. The parser runs alone first, on fixed text with a fixed home; the
 * lookups then run with HOME inside a temporary folder. In the fixture's tests the steps build on
 * one another, each changing a variable or file on top of the earlier ones, so their order
 * matters.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(UserDirsText, ExpandsHomeAndQuoting) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // An empty expected path means that no usable entry was found: the value is relative or
  // unquoted, the key only begins like the one asked for, or the variable only begins with HOME.
  // Of two entries for one key the last wins, also with CRLF line ends.
  const Case cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/u/Docs"},
      {"# comment\nXDG_DOCUMENTS_DIR=\"${HOME}/D\"\n", "/home/u/D"},
      {"XDG_DOCUMENTS_DIR=\"/srv/My\\ Docs\\\"x\"", "/srv/My Docs\"x"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/u"},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"", ""},
      {"XDG_DOCUMENTS_DIR=$HOME/unquoted", ""},
      {"XDG_DOCUMENTS_DIRX=\"/x\"\nXDG_MUSIC_DIR=\"/m\"", ""},
      {"XDG_DOCUMENTS_DIR=\"/first\"\r\nXDG_DOCUMENTS_DIR=\"/second\"\r\n", "/second"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEX/d\"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vzor::platform::UserDirFromText(c.text, "XDG_DOCUMENTS_DIR", "/home/u"), fs::path(c.expected))
        << c.text;
  }
}

class FolderFallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("HOME", (dir / "home").string());
    // Values from the session that runs the tests would override the fallbacks under test.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR", "TEMP", "TMP"}) env.Unset(name);
  }
  TempDir dir;
  ScopedEnv env;
};

TEST_F(FolderFallbacks, DocumentsFolder) {
  fs::path home = dir / "home";
  EXPECT_EQ(vzor::platform::DocumentsFolder().path, home / "Documents");  // no user-dirs.dirs

  fs::create_directories(home / ".config");
  testsupport::WriteAll(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(vzor::platform::DocumentsFolder().path, home / "Dokumente");

  fs::create_directories(dir / "cfg");
  testsupport::WriteAll(dir / "cfg" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/data/docs\"\n");
  env.Set("XDG_CONFIG_HOME", (dir / "cfg").string());
  EXPECT_EQ(vzor::platform::DocumentsFolder().path, fs::path("/data/docs"));

  env.Set("XDG_CONFIG_HOME", "cfg");  // relative: ignored, ~/.config counts
  EXPECT_EQ(vzor::platform::DocumentsFolder().path, home / "Dokumente");

  env.Unset("HOME");  // the password database's home stands in
  // This folder is not created, so no user-dirs.dirs can be read from it.
  env.Set("XDG_CONFIG_HOME", (dir / "empty").string());
  fs::path passwdHome = vzor::platform::PasswdHomeFolder();
  vzor::platform::FolderLookup lookup = vzor::platform::DocumentsFolder();
  // The password database differs between machines, so the test follows either outcome: with a
  // home the path is below it, without one the current folder is reported.
  EXPECT_EQ(lookup.isCurrentFolder, passwdHome.empty());
  if (!passwdHome.empty()) {
    EXPECT_EQ(lookup.path, passwdHome / "Documents");
  }
}

TEST_F(FolderFallbacks, DataAndConfigFolders) {
  fs::path home = dir / "home";
  EXPECT_EQ(vzor::platform::DataFolder("Kelvorin").path, home / ".local" / "share" / "Kelvorin");
  EXPECT_EQ(vzor::platform::ConfigFolder("Kelvorin").path, home / ".config" / "Kelvorin");
  env.Set("XDG_DATA_HOME", "/xdg/data");
  env.Set("XDG_CONFIG_HOME", "/xdg/config");
  EXPECT_EQ(vzor::platform::DataFolder("Kelvorin").path, fs::path("/xdg/data/Kelvorin"));
  EXPECT_EQ(vzor::platform::ConfigFolder("Kelvorin").path, fs::path("/xdg/config/Kelvorin"));
  // A relative value and an empty one both count as unset, so the defaults below HOME return.
  env.Set("XDG_DATA_HOME", "xdg/data");
  env.Set("XDG_CONFIG_HOME", "");
  EXPECT_EQ(vzor::platform::DataFolder("Kelvorin").path, home / ".local" / "share" / "Kelvorin");
  EXPECT_EQ(vzor::platform::ConfigFolder("Kelvorin").path, home / ".config" / "Kelvorin");
}

TEST_F(FolderFallbacks, TempFolderOrder) {
  EXPECT_EQ(vzor::platform::TempFolderText(), "/tmp");
  // The variables are set from the weakest to the strongest: TMP beats the /tmp default, TEMP
  // beats TMP and TMPDIR beats both. A trailing slash stays as given.
  env.Set("TMP", "/t3");
  EXPECT_EQ(vzor::platform::TempFolderText(), "/t3");
  env.Set("TEMP", "/t2/");
  EXPECT_EQ(vzor::platform::TempFolderText(), "/t2/");
  env.Set("TMPDIR", "/t1");
  EXPECT_EQ(vzor::platform::TempFolderText(), "/t1");
  env.Set("TMPDIR", "");  // empty counts as unset
  EXPECT_EQ(vzor::platform::TempFolderText(), "/t2/");
}

}  // namespace
