/*
 * Replaces whole files by writing a temporary twin and renaming it over the old name. There are
 * two ways in: ReplaceFileContents resolves a final link and opens the parent folder by its path,
 * while PlaceInFolder works out a place below a folder and ReplaceFileAt walks down to it one
 * descriptor at a time. Both end in ReplaceIn, which works relative to the open folder, so the
 * temporary file and the rename stay in the same one. IsStaleTemporaryName parses the names that
 * ReplaceIn makes.
 */
#include "platform/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/steady_clock.h"

namespace vzor::platform {
namespace {

namespace fs = std::filesystem;

// Shared by the threads of the process, so two writers of the same file get different temporary
// names.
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
  // A missing target is not a link either and comes back unchanged.
  if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
  fs::path resolved = fs::canonical(target, ec);
  return ec ? target : resolved;  // a dangling link is replaced like a missing file
}

// ".<name>.tmp-<pid>-<counter>-<stamp>": the pid tells whether the writer
// still runs.
constexpr char kTempMark[] = ".tmp-";

// Reads digits from pos and then requires end, stepping past it; an end of '\0' requires the end
// of the text instead. For "42-7" with '-', value is 42 and pos stops at the 7. The cap of 19
// digits keeps value from overflowing 64 bits.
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
  // The last mark counts, because the file's own name may contain the same text. In
  // ".notes.txt.tmp-812-3-99" it is at 10 and the pid starts at 15.
  const size_t mark = fileName.rfind(kTempMark);
  if (mark == std::string::npos || mark < 2) return false;
  size_t pos = mark + sizeof kTempMark - 1;
  unsigned long long pid = 0, counter = 0, stamp = 0;
  if (!ParseDigits(fileName, pos, '-', pid) || !ParseDigits(fileName, pos, '-', counter) ||
      !ParseDigits(fileName, pos, '\0', stamp)) {
    return false;
  }
  // kill() takes 0 as the caller's process group, and a larger number would not fit a pid_t.
  if (pid == 0 || pid > static_cast<unsigned long long>(INT32_MAX)) return false;
  // Only a process that is surely gone: EPERM means it runs under another user.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

namespace {

// The temporary file, its flush and the rename over name, all in the folder
// open as dirfd; the folder's path only names the temporary file's writer.
ReplaceResult ReplaceIn(int dirfd, const std::string& name, const void* data, size_t size) {
  struct stat old {};
  // A link at name counts as existing but not as oldFile, so its permissions are neither tested
  // nor copied.
  const bool hadOld = ::fstatat(dirfd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  const bool oldFile = hadOld && S_ISREG(old.st_mode);
  if (hadOld) {
    if (S_ISDIR(old.st_mode)) return {ReplaceStage::kOpen, EISDIR};
    // A rename needs write permission on the folder, not on the file, so a read-only file would be
    // replaced without this test.
    if (oldFile && ::faccessat(dirfd, name.c_str(), W_OK, 0) != 0) return {ReplaceStage::kOpen, errno};
  }

  // The temporary name must stay within the file system's name limit too.
  const std::string stem = name.substr(0, 180);
  int fd = -1;
  std::string temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    uint32_t counter = g_tempCounter.fetch_add(1, std::memory_order_relaxed);
    uint64_t stamp = static_cast<uint64_t>(SteadyNanoseconds());
    temp = "." + stem + kTempMark + std::to_string(::getpid()) + "-" + std::to_string(counter) + "-" +
           std::to_string(stamp % 1000000007u);
    fd = ::openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // EEXIST tries again with the next counter; other errors would not go away with a new name.
    if (fd < 0 && errno != EEXIST) return {ReplaceStage::kOpen, errno};
  }
  if (fd < 0) return {ReplaceStage::kOpen, EEXIST};

  int error = 0;
  bool written = WriteAll(fd, static_cast<const char*>(data), size, error);
  // Done before the rename, so the file does not show up under its name with the default mode.
  if (written && oldFile) ::fchmod(fd, old.st_mode & 07777);  // keep the permissions the user gave the file
  if (written && ::fsync(fd) != 0) {
    written = false;
    error = errno;
  }
  // Some file systems report a failed write as late as close(), so its result decides too. An
  // earlier error is kept.
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  // A rename replaces a link at name; it never writes where the link points.
  if (written && ::renameat(dirfd, temp.c_str(), dirfd, name.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlinkat(dirfd, temp.c_str(), 0);
    return {ReplaceStage::kWrite, error};
  }
  ::fsync(dirfd);  // best effort: the rename is already visible
  return {};
}

bool IsDotName(const fs::path& name) { return name == "." || name == ".."; }

}  // namespace

ReplaceResult ReplaceFileContents(const fs::path& requested, const void* data, size_t size) {
  const fs::path target = ResolveTarget(requested);
  // A path such as "docs/" ends in a slash and has no file name.
  if (!target.has_filename()) return {ReplaceStage::kOpen, EISDIR};
  const fs::path folder = target.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return {ReplaceStage::kCreateFolder, ec.value()};
  }
  const int dirfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return {ReplaceStage::kOpen, errno};
  const ReplaceResult result = ReplaceIn(dirfd, target.filename().string(), data, size);
  ::close(dirfd);
  return result;
}

// Resolves both sides and compares them as text. With folder /srv/a, free of links, the target
// /srv/a/x/../b.txt gives the relative path b.txt, if x is a plain folder or missing, while
// /srv/b.txt gives ../b.txt and thus EXDEV. out is set on success alone.
int PlaceInFolder(const fs::path& folder, const fs::path& target, FolderPlace& out) {
  std::error_code ec;
  const fs::path base = fs::canonical(folder, ec);
  if (ec) return ec.value();
  if (!target.has_filename() || IsDotName(target.filename())) return EISDIR;
  // The weak form accepts folders that do not exist yet; ReplaceFileAt makes them later.
  fs::path where = fs::weakly_canonical(target.parent_path(), ec);
  if (ec) return ec.value();
  where /= target.filename();
  struct stat st {};
  if (::lstat(where.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    // When the link cannot be resolved, where keeps the link's own path, so the link itself gets
    // replaced.
    if (::realpath(where.c_str(), resolved) != nullptr) where = resolved;
  }
  const fs::path relative = where.lexically_relative(base);
  if (relative.empty() || relative == ".") return EISDIR;
  for (const fs::path& part : relative) {
    if (IsDotName(part)) return EXDEV;
  }
  out = {base, relative};
  return 0;
}

ReplaceResult ReplaceFileAt(const FolderPlace& place, const void* data, size_t size) {
  if (place.relative.empty() || !place.relative.has_filename()) return {ReplaceStage::kOpen, EISDIR};
  int dirfd = ::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (dirfd < 0) return {ReplaceStage::kOpen, errno};
  // For a/b/f.txt this opens a, then b inside a. Each step starts from the folder already held
  // open, so a change to an earlier part of the path cannot redirect it.
  for (const fs::path& part : place.relative.parent_path()) {
    if (IsDotName(part)) {
      ::close(dirfd);
      return {ReplaceStage::kOutside, EXDEV};
    }
    int next = ::openat(dirfd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (next < 0 && errno == ENOENT) {
      // EEXIST is accepted because another process may have made the folder in between; the second
      // open decides whether it is usable.
      if (::mkdirat(dirfd, part.c_str(), 0777) != 0 && errno != EEXIST) {
        const int error = errno;
        ::close(dirfd);
        return {ReplaceStage::kCreateFolder, error};
      }
      next = ::openat(dirfd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (next < 0) {
      // Saved first, because fstatat and close may change errno.
      const int error = errno;
      struct stat st {};
      const bool link = ::fstatat(dirfd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      ::close(dirfd);
      return link ? ReplaceResult{ReplaceStage::kOutside, EXDEV} : ReplaceResult{ReplaceStage::kCreateFolder, error};
    }
    ::close(dirfd);
    // One descriptor is held at a time: the parent is closed once its child is open.
    dirfd = next;
  }
  const ReplaceResult result = ReplaceIn(dirfd, place.relative.filename().string(), data, size);
  ::close(dirfd);
  return result;
}

}  // namespace vzor::platform
