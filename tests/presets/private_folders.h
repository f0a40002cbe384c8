#pragma once
// Points the log, home and data folders of a test process at a private
// folder before anything logs, so that log checks see only this process.

#include <gtest/gtest.h>

#include <filesystem>

#include "presets/preset_library.h"
#include "support/temp_env.h"

namespace presets_test {

inline const testsupport::TempDir& PrivateFolders() {
  static testsupport::TempDir dir;
  static testsupport::ScopedEnv env = [] {
    testsupport::ScopedEnv e;
    e.Set("TMPDIR", dir.path().string());
    e.Set("HOME", (dir.path()).string());
    e.Set("XDG_DATA_HOME", (dir.path() / "data").string());
    e.Set("XDG_CONFIG_HOME", (dir.path() / "config").string());
    return e;
  }();
  return dir;
}

inline const bool kPrivateFoldersSet = (PrivateFolders(), true);

// A library of the test's own in a temporary folder, its three folders
// made, with the data folder beside it.
struct LibraryFixture : ::testing::Test {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  vzor::LibraryRoots roots;
  void SetUp() override {
    PrivateFolders();
    env.Set("XDG_DATA_HOME", (dir / "data").string());
    roots.root = dir / "Kelvorin";
    roots.voices = roots.root / "Voices";
    roots.performances = roots.root / "Performances";
    roots.tunings = roots.root / "Tunings";
    for (const std::filesystem::path& f : {roots.voices, roots.performances, roots.tunings})
      std::filesystem::create_directories(f);
  }
};

}  // namespace presets_test
