/*
 * Exercises the single-instance guard against a real folder and a real Unix domain socket. Every
 * test gets its own temporary XDG_RUNTIME_DIR, so Acquire works inside a Kelvorin folder there.
 * The first object to acquire is the holder; a later one learns that another is running and can
 * send it an activation, which the holder takes with AcceptActivation. Some steps bypass the
 * class, writing to the socket or preparing the folder by hand.
 */
#include "platform/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_env.h"

namespace {

using vzor::platform::SingleInstance;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.Set("XDG_RUNTIME_DIR", dir_.path().string()); }
  std::filesystem::path Folder() const { return dir_ / "Kelvorin"; }
  // Declared before env_, so env_ is destroyed first and the folder object outlives it.
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
};

// Sends raw bytes to the holder's socket.
void Send(const std::filesystem::path& socketPath, const char* text) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short fixed array; a longer path would be cut to fit and would no longer name
  // the socket.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(write(fd, text, std::char_traits<char>::length(text)), static_cast<ssize_t>(std::char_traits<char>::length(text)));
  close(fd);
}

TEST_F(SingleInstanceTest, TheHolderIsActivatedOnlyByTheVerb) {
  SingleInstance first;
  ASSERT_EQ(first.Acquire(), SingleInstance::State::kFirst);
  EXPECT_EQ(first.Folder(), Folder());
  struct stat st {};
  ASSERT_EQ(stat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  SingleInstance second;
  ASSERT_EQ(second.Acquire(), SingleInstance::State::kOtherRunning);
  ASSERT_TRUE(second.SendActivate());
  EXPECT_TRUE(first.AcceptActivation());

  Send(Folder() / "activate.sock", "quit");
  EXPECT_FALSE(first.AcceptActivation());
  // One byte more than the verb: a comparison of the prefix alone would accept it.
  Send(Folder() / "activate.sock", "activateX");
  EXPECT_FALSE(first.AcceptActivation());
}

TEST_F(SingleInstanceTest, ALeftOverSocketIsReplacedAndTheLockGoesWithItsHolder) {
  {
    // The inner scope destroys the holder, which frees its lock before the next object tries.
    SingleInstance gone;
    ASSERT_EQ(gone.Acquire(), SingleInstance::State::kFirst);
  }
  // As after a SIGKILL: the socket file stays, the lock does not.
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (Folder() / "activate.sock").c_str());
  // bind fails on a path that exists, so success also shows that the first holder removed its
  // socket file. close does not unlink the file, which leaves it stale.
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);
  SingleInstance next;
  ASSERT_EQ(next.Acquire(), SingleInstance::State::kFirst);
  SingleInstance other;
  ASSERT_EQ(other.Acquire(), SingleInstance::State::kOtherRunning);
  EXPECT_TRUE(other.SendActivate());
  EXPECT_TRUE(next.AcceptActivation());
}

TEST_F(SingleInstanceTest, AFolderThatIsNotPrivateIsRefused) {
  std::filesystem::create_directories(Folder());
  chmod(Folder().c_str(), 0755);
  SingleInstance instance;
  EXPECT_EQ(instance.Acquire(), SingleInstance::State::kUnavailable);
  EXPECT_NE(instance.Reason().find("not private"), std::string::npos) << instance.Reason();
  std::filesystem::remove(Folder());
  std::filesystem::create_symlink(dir_ / "elsewhere", Folder());
  std::filesystem::create_directories(dir_ / "elsewhere");
  // The target has the private mode 0700, so the link itself is the reason for the refusal.
  chmod((dir_ / "elsewhere").c_str(), 0700);
  SingleInstance linked;
  EXPECT_EQ(linked.Acquire(), SingleInstance::State::kUnavailable);
}

}  // namespace
