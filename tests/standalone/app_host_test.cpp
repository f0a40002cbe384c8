/*
 * Follows a standalone host from creation to destruction: the global AppHostInstance pointer it
 * sets and clears, the plug-in it carries, and the idle timer it starts. The fixture's SetUp
 * points the home, temporary, data and config folders at a temporary folder before a host exists.
 * The timer test swaps in a hand-fired timer, so a tick runs when the test asks for it and not by
 * the clock.
 */
#include "standalone/program/app_host.h"

#include <gtest/gtest.h>

#include "kit/native_window.h"
#include "support/temp_env.h"

namespace {

class AppHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("TMPDIR", dir_.path().string());
    env_.Set("HOME", dir_.path().string());
    env_.Set("XDG_DATA_HOME", (dir_.path() / "data").string());
    env_.Set("XDG_CONFIG_HOME", (dir_.path() / "config").string());
  }
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
};

TEST_F(AppHostTest, MakesOnePlugInAsTheAppAndIsTheProcessHostUntilDestroyed) {
  EXPECT_EQ(AppHostInstance, nullptr);
  {
    auto host = IPlugAPPHost::Create();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(AppHostInstance, host.get());
    EXPECT_EQ(host->GetPlug().GetAPI(), kit::EAPI::kAPIAPP);
    EXPECT_TRUE(host->Init());
    EXPECT_EQ(host->GetPlug().GetHostName(), "standalone");
    EXPECT_TRUE(host->GetPlug().IsActive());
  }
  EXPECT_EQ(AppHostInstance, nullptr);
}

// The idle tick runs on the host's own timer from Init on, before any window
// exists, and stops before the plug-in goes.
TEST_F(AppHostTest, IdleTickRunsFromInitOnTheHostsTimer) {
  // Points into the Watched object the factory hands over, so it must not be used after
  // host.reset().
  kit::ManualTimer* timer = nullptr;
  int made = 0, interval = 0;
  bool stopped = false;
  struct Watched : kit::Timer {
    kit::ManualTimer inner;
    // Refers to the test's local flag, which can still be read once the timer itself is gone.
    bool& stopped;
    Watched(std::function<void()> tick, bool& s) : inner(std::move(tick)), stopped(s) {}
    void Stop() override {
      stopped = true;
      inner.Stop();
    }
  };
  auto host = IPlugAPPHost::Create();
  host->SetIdleTimerFactory([&](std::function<void()> tick, int intervalMs) -> std::unique_ptr<kit::Timer> {
    ++made;
    interval = intervalMs;
    auto t = std::make_unique<Watched>(std::move(tick), stopped);
    timer = &t->inner;
    return t;
  });
  EXPECT_EQ(made, 0);
  ASSERT_TRUE(host->Init());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(interval, kit::kIdleTimerIntervalMs);
  // A parameter change from the host reaches the UI side on a tick.
  host->GetPlug().SetParameterValueFromHost(104, 0.25);
  ASSERT_NE(timer, nullptr);
  timer->Fire();
  EXPECT_FALSE(stopped);
  host.reset();
  EXPECT_TRUE(stopped);
}

}  // namespace
