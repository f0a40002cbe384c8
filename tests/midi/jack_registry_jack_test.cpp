// A test that crashes after killing its JACK server leaves the server's slot
// taken in JACK's registry of eight servers for good; enough of them and no
// JACK test on the machine can start a server. The test fixture finds such
// slots (the test process and its server both gone) and frees them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/jack_dummy_server.h"
#include "support/temp_env.h"

namespace {

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The pid of a process that has ended.
pid_t GonePid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

TEST(JackRegistry, SlotOfAGoneTestAndItsKilledServerIsFreed) {
  testsupport::TempDir home;
  const std::string name = "kelvorin-test-" + std::to_string(GonePid()) + "-0";
  const pid_t server = fork();
  if (server == 0) {
    setenv("HOME", home.path().c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("jackd", "jackd", "--no-realtime", "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p", "256", nullptr);
    _exit(127);
  }
  ASSERT_GT(server, 0);
  // It registers before it listens.
  const std::string socket = "/dev/shm/jack_" + name + "_" + std::to_string(geteuid()) + "_0";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  struct stat st {};
  while (::stat(socket.c_str(), &st) != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool listening = ::stat(socket.c_str(), &st) == 0;
  EXPECT_FALSE(Has(testsupport::DeadTestServers(), name));  // its server still runs
  kill(server, SIGKILL);
  int status = 0;
  waitpid(server, &status, 0);
  ASSERT_TRUE(listening) << "jackd did not start";

  ASSERT_TRUE(Has(testsupport::DeadTestServers(), name));
  EXPECT_GE(testsupport::ReclaimDeadTestServers(), 1);
  EXPECT_FALSE(Has(testsupport::DeadTestServers(), name));
}

// A registry file not laid out as expected is left alone.
TEST(JackRegistry, AnotherLayoutFindsNothing) {
  testsupport::TempDir dir;
  std::string text(24 + 8 * 264, '\0');
  const uint32_t head[6] = {0x4A41434B, 0, 1, 70744, 24 + 8 * 264, 268};
  const int32_t pid = GonePid();
  const std::string entry = "jack-" + std::to_string(getuid()) + ":kelvorin-test-" + std::to_string(pid) + "-3:";
  std::memcpy(text.data() + 24, &pid, sizeof(pid));
  std::memcpy(text.data() + 28, entry.data(), entry.size());
  for (const uint32_t magic : {0x4A41434Bu, 0x12345678u}) {
    std::memcpy(text.data(), head, sizeof(head));
    std::memcpy(text.data(), &magic, sizeof(magic));
    std::ofstream(dir / "registry", std::ios::binary) << text;
    const auto names = testsupport::DeadTestServers((dir / "registry").string());
    EXPECT_EQ(names, magic == 0x4A41434Bu ? std::vector<std::string>{"kelvorin-test-" + std::to_string(pid) + "-3"}
                                          : std::vector<std::string>{});
  }
}

}  // namespace
