#include "platform/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/steady_clock.h"

namespace vzor::platform {
namespace {

namespace fs = std::filesystem;

std::atomic<uint32_t> g_tempCounter{0};

bool WriteAll(int fd, const char* data, size_t size, int& error) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The file that an in-place write would land in: the end of a link chain.
fs::path ResolveTarget(const fs::path& target) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
  fs::path resolved = fs::canonical(target, ec);
  return ec ? target : resolved;  // a dangling link is replaced like a missing file
}

void SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename is already visible
  ::close(fd);
}

// ".<name>.tmp-<pid>-<counter>-<stamp>": the pid tells whether the writer
// still runs.
constexpr char kTempMark[] = ".tmp-";

bool ParseDigits(const std::string& text, size_t& pos, char end, unsigned long long& value) {
  const size_t start = pos;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 19) {
    value = value * 10 + static_cast<unsigned long long>(text[pos] - '0');
    ++pos;
  }
  if (pos == start) return false;
  if (end == '\0') return pos == text.size();
  return pos < text.size() && text[pos++] == end;
}

}  // namespace

bool IsStaleTemporaryName(const std::string& fileName) {
  if (fileName.size() < 2 || fileName[0] != '.') return false;
  const size_t mark = fileName.rfind(kTempMark);
  if (mark == std::string::npos || mark < 2) return false;
  size_t pos = mark + sizeof kTempMark - 1;
  unsigned long long pid = 0, counter = 0, stamp = 0;
  if (!ParseDigits(fileName, pos, '-', pid) || !ParseDigits(fileName, pos, '-', counter) ||
      !ParseDigits(fileName, pos, '\0', stamp)) {
    return false;
  }
  if (pid == 0 || pid > static_cast<unsigned long long>(INT32_MAX)) return false;
  // Only a process that is surely gone: EPERM means it runs under another user.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

ReplaceResult ReplaceFileContents(const fs::path& requested, const void* data, size_t size) {
  const fs::path target = ResolveTarget(requested);
  if (!target.has_filename()) return {ReplaceStage::kOpen, EISDIR};
  const fs::path folder = target.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return {ReplaceStage::kCreateFolder, ec.value()};
  }

  struct stat old {};
  bool hadOld = ::stat(target.c_str(), &old) == 0;
  if (hadOld) {
    if (S_ISDIR(old.st_mode)) return {ReplaceStage::kOpen, EISDIR};
    if (::access(target.c_str(), W_OK) != 0) return {ReplaceStage::kOpen, errno};
  }

  // The temporary name must stay within the file system's name limit too.
  std::string name = target.filename().string().substr(0, 180);
  int fd = -1;
  fs::path temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    uint32_t counter = g_tempCounter.fetch_add(1, std::memory_order_relaxed);
    uint64_t stamp = static_cast<uint64_t>(SteadyNanoseconds());
    temp = folder / ("." + name + kTempMark + std::to_string(::getpid()) + "-" + std::to_string(counter) + "-" +
                     std::to_string(stamp % 1000000007u));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return {ReplaceStage::kOpen, errno};
  }
  if (fd < 0) return {ReplaceStage::kOpen, EEXIST};

  int error = 0;
  bool written = WriteAll(fd, static_cast<const char*>(data), size, error);
  if (written && hadOld) ::fchmod(fd, old.st_mode & 07777);  // keep the permissions the user gave the file
  if (written && ::fsync(fd) != 0) {
    written = false;
    error = errno;
  }
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::rename(temp.c_str(), target.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(temp.c_str());
    return {ReplaceStage::kWrite, error};
  }
  SyncFolder(folder);
  return {};
}

}  // namespace vzor::platform
