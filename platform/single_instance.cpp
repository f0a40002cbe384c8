/*
 * Lets one process per user hold a lock in a private folder, and lets later starts signal it over
 * a local socket. Acquire settles the folder, then the lock, then the socket; the order matters
 * because only the lock holder may delete and rebind the socket file. The holder serves its
 * listening socket through AcceptActivation, while a start that got kOtherRunning keeps mFolder
 * and can call SendActivate with it.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/env.h"
#include "platform/steady_clock.h"
#include "platform/user_folders.h"

namespace vzor::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kVerb = "activate";

int64_t NowMs() { return SteadyNanoseconds() / 1000000; }

bool MakeAddress(const fs::path& socket, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string text = socket.string();
  // The copy below includes the terminating zero, so a path that fills sun_path completely is
  // refused too: with the 108 bytes of Linux, 107 characters is the longest that fits.
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// The folder exists (or is made) as a real folder of ours with mode 0700.
bool EnsurePrivateFolder(const fs::path& folder, std::string& reason) {
  // EEXIST is not yet success: whatever is there gets examined next, and lstat does not follow a
  // link, so even a link to a proper folder is refused.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = "cannot create " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    reason = folder.string() + " is not a folder";
    return false;
  }
  if (st.st_uid != getuid()) {
    reason = folder.string() + " belongs to another user";
    return false;
  }
  if ((st.st_mode & 0777) != 0700) {
    reason = folder.string() + " is not private (mode 0700)";
    return false;
  }
  return true;
}

}  // namespace

fs::path SingleInstance::RuntimeFolder(std::string& reason) {
  fs::path folder;
  if (const auto runtime = AbsoluteEnvPath("XDG_RUNTIME_DIR")) {
    folder = *runtime / "Kelvorin";
  } else {
    folder = fs::path(TempFolderText()) / ("Kelvorin-" + std::to_string(getuid()));
  }
  if (!EnsurePrivateFolder(folder, reason)) return {};
  return folder;
}

SingleInstance::~SingleInstance() {
  // The socket file goes while the lock is still held. The other way round, a new instance could
  // take the lock, bind its own socket and have it deleted here.
  if (mListenFd >= 0) {
    close(mListenFd);
    // Only the lock holder removes the socket, and only its own.
    unlink((mFolder / "activate.sock").c_str());
  }
  if (mLockFd >= 0) close(mLockFd);  // releases the lock
}

SingleInstance::State SingleInstance::Acquire(const fs::path& folder) {
  mReason.clear();
  mFolder = folder.empty() ? RuntimeFolder(mReason) : folder;
  if (mFolder.empty()) return State::kUnavailable;
  mLockFd = open((mFolder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (mLockFd < 0) {
    mReason = "cannot open the lock file: " + std::string(std::strerror(errno));
    return State::kUnavailable;
  }
  // LOCK_NB returns at once with EWOULDBLOCK when the lock is held elsewhere, the one failure
  // reported as kOtherRunning. The error is saved first because close may change errno.
  if (flock(mLockFd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(mLockFd);
    mLockFd = -1;
    if (error == EWOULDBLOCK) return State::kOtherRunning;
    mReason = "cannot lock: " + std::string(std::strerror(error));
    return State::kUnavailable;
  }
  // The lock is ours: a socket file left by a killed instance is stale.
  const fs::path socketPath = mFolder / "activate.sock";
  // bind fails on a path that already exists, so the leftover has to go first.
  unlink(socketPath.c_str());
  sockaddr_un address;
  mListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (mListenFd < 0 || !MakeAddress(socketPath, address) ||
      bind(mListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(mListenFd, 4) != 0) {
    // Still the one instance; it only cannot be brought to the front.
    mReason = "cannot listen: " + std::string(std::strerror(errno));
    if (mListenFd >= 0) close(mListenFd);
    mListenFd = -1;
  }
  return State::kFirst;
}

bool SingleInstance::AcceptActivation() {
  if (mListenFd < 0) return false;
  // The listening socket is non-blocking, so this fails at once when nobody waits. The accepted
  // socket is a blocking one, which is why a poll precedes each read below.
  const int peer = accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return false;
  bool activate = false;
  ucred cred{};
  socklen_t length = sizeof cred;
  if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid()) {
    // A short wait for the verb: a silent peer must not stall the window.
    char buffer[16] = {};
    size_t got = 0;
    const int64_t deadline = NowMs() + 200;
    // Wants one byte more than the verb's eight, so that longer text is noticed: "activated"
    // reaches nine bytes and fails the comparison, while a plain "activate" ends with the peer's
    // end of stream.
    while (got < kVerb.size() + 1) {
      const int64_t left = deadline - NowMs();
      pollfd p{peer, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      const ssize_t n = read(peer, buffer + got, sizeof buffer - 1 - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    activate = std::string_view(buffer, got) == kVerb;
  }
  close(peer);
  return activate;
}

bool SingleInstance::SendActivate(int waitMs) const {
  if (mFolder.empty()) return false;
  sockaddr_un address;
  if (!MakeAddress(mFolder / "activate.sock", address)) return false;
  // The holder may have taken the lock a moment ago and not listen yet.
  const int64_t deadline = NowMs() + waitMs;
  // Tries at least once even with a wait of 0, and takes a new socket for each attempt.
  do {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // True means only that all eight bytes were handed to the socket; no reply is awaited.
      const bool sent = write(fd, kVerb.data(), kVerb.size()) == static_cast<ssize_t>(kVerb.size());
      // The end of stream after the verb lets AcceptActivation stop reading without waiting out
      // its 200 ms.
      shutdown(fd, SHUT_WR);
      close(fd);
      return sent;
    }
    close(fd);
    usleep(20 * 1000);
  } while (NowMs() < deadline);
  return false;
}

}  // namespace vzor::platform
