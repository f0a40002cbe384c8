#pragma once
// The log of a MIDI test process goes into a private temp folder.

#include "support/log_lines.h"
#include "support/temp_env.h"

namespace vzor::test {

inline void PrivateLogFolder() {
  static testsupport::TempDir dir;
  static testsupport::ScopedEnv env = [] {
    testsupport::ScopedEnv e;
    e.Set("TMPDIR", dir.path().string());
    return e;
  }();
}

}  // namespace vzor::test
