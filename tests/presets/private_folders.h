#pragma once
// Points the log, home and data folders of a test process at a private
// folder before anything logs, so that log checks see only this process.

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

}  // namespace presets_test
