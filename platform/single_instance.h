#pragma once
// One running program per user. The instance holds an exclusive flock on
// "instance.lock" in its runtime folder ($XDG_RUNTIME_DIR/Kelvorin, else
// Kelvorin-<uid> in the temp folder, mode 0700 and ours, or no rule at all)
// and listens on "activate.sock" there. A second start sends "activate" and
// ends. The lock goes with the process, so a killed instance leaves nothing
// that blocks the next start; its stale socket file is replaced.

#include <filesystem>
#include <string>

namespace vzor::platform {

class SingleInstance {
 public:
  enum class State {
    kFirst,         // this process is the instance and listens
    kOtherRunning,  // another process holds the lock
    kUnavailable,   // no safe folder: the rule is not applied (logged by the caller)
  };

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock in the folder (the default runtime folder when empty).
  // On kUnavailable, Reason() says why.
  State Acquire(const std::filesystem::path& folder = {});
  const std::string& Reason() const { return mReason; }
  const std::filesystem::path& Folder() const { return mFolder; }

  // The listening socket (kFirst only), for the caller's event loop; -1 else.
  int ListenFd() const { return mListenFd; }
  // Accepts one waiting connection: true when a process of the same user
  // sent "activate". Anything else is closed unanswered.
  bool AcceptActivation();

  // Asks the running instance to come to the front; false when it could not
  // be reached within the wait.
  bool SendActivate(int waitMs = 1500) const;

  // The folder: $XDG_RUNTIME_DIR/Kelvorin when that is an absolute path, else
  // Kelvorin-<uid> in the temp folder. Created with mode 0700; empty with a
  // reason when it exists but is not ours or not 0700.
  static std::filesystem::path RuntimeFolder(std::string& reason);

 private:
  std::filesystem::path mFolder;
  std::string mReason;
  int mLockFd = -1;
  int mListenFd = -1;
};

}  // namespace vzor::platform
