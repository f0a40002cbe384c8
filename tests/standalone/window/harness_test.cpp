// The window harness cleans up after itself, also after a test that crashes.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_env.h"
#include "support/virtual_display.h"

namespace {

// Gone, or a zombie waiting for a reaper: either way no longer serving.
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  return !(stat >> pidText >> name >> state) || state == "Z";
}

TEST(WindowHarness, TheVirtualDisplayGoesWithItsTestEvenWhenTheTestCrashes) {
  if (!testsupport::VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
  pid_t orderly = -1;
  {
    testsupport::VirtualDisplay display;
    ASSERT_TRUE(display.Running()) << display.Error();
    orderly = display.ServerPid();
    EXPECT_FALSE(Gone(orderly));
  }
  EXPECT_TRUE(Gone(orderly));

  // A test process that dies without unwinding leaves no server behind.
  testsupport::TempDir dir;
  const auto pidFile = dir / "pid";
  testsupport::RunInChild([&] {
    testsupport::VirtualDisplay display;
    testsupport::WriteAll(pidFile, std::to_string(display.ServerPid()));
    std::_Exit(1);  // no destructors, as in a crash
  });
  const pid_t orphan = std::stoi(testsupport::ReadAll(pidFile));
  ASSERT_GT(orphan, 0);
  bool gone = false;
  for (int waited = 0; waited < 5000 && !gone; waited += 50) {
    gone = Gone(orphan);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone);
}

}  // namespace
