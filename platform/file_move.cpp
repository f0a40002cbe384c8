/*
 * Moves and creates files so that an existing destination is kept, reporting failures as errno
 * values. CreateFileNoReplace fills and flushes a temporary file beside the target, then relies on
 * MoveNoReplace to give it its final name.
 */
#include "platform/file_move.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/steady_clock.h"

namespace vzor::platform {
namespace {

namespace fs = std::filesystem;

std::atomic<uint32_t> g_moveTempCounter{0};

int LinkThenUnlink(const fs::path& from, const fs::path& to) {
  // link() fails with EEXIST when the new name is taken, so check and creation are one step.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

int MoveNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // The file system does not know the flag.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return errno;
  // Hard links to folders are not allowed, so a folder needs the check and rename below.
  if (!S_ISDIR(st.st_mode)) return LinkThenUnlink(from, to);
  struct stat existing {};
  if (::lstat(to.c_str(), &existing) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int CreateFileNoReplace(const fs::path& target, const void* data, size_t size) {
  const fs::path folder = target.parent_path();
  struct stat st {};
  // Spares the work when the target is already there; a target that appears later is caught by
  // MoveNoReplace.
  if (::lstat(target.c_str(), &st) == 0) return EEXIST;
  // Leaves room for the additions: 1 + 180 + 5 for ".new-", and three numbers of at most 10 digits
  // with two dashes make 218 bytes, below the usual limit of 255.
  const std::string name = target.filename().string().substr(0, 180);
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    uint32_t counter = g_moveTempCounter.fetch_add(1, std::memory_order_relaxed);
    temp = folder / ("." + name + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter) + "-" +
                     std::to_string(static_cast<uint64_t>(SteadyNanoseconds()) % 1000000007u));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  int error = 0;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0 && error == 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  // Flushed before the move, so the final name does not appear ahead of its content.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) error = MoveNoReplace(temp, target);
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

}  // namespace vzor::platform
