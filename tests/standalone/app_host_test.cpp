#include "standalone/program/app_host.h"

#include <gtest/gtest.h>

#include "support/temp_env.h"

namespace {

TEST(AppHost, MakesOnePlugInAsTheAppAndIsTheProcessHostUntilDestroyed) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  env.Set("TMPDIR", dir.path().string());
  env.Set("HOME", dir.path().string());
  env.Set("XDG_DATA_HOME", (dir.path() / "data").string());
  env.Set("XDG_CONFIG_HOME", (dir.path() / "config").string());

  EXPECT_EQ(AppHostInstance, nullptr);
  {
    auto host = IPlugAPPHost::Create();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(AppHostInstance, host.get());
    EXPECT_EQ(host->GetPlug().GetAPI(), kit::EAPI::kAPIAPP);
    EXPECT_TRUE(host->Init());
  }
  EXPECT_EQ(AppHostInstance, nullptr);
}

}  // namespace
