/*
 * Renames the old log and opens the current one, in both cases taking only a regular file owned by
 * the effective user.
 */
#include "platform/log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace vzor::platform {

bool RotateLogFile(const char* path, const char* previousPath) {
  struct stat st {};
  if (::lstat(path, &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return ::rename(path, previousPath) == 0;
}

int OpenLogFile(const char* path, bool truncate) {
  // O_NONBLOCK keeps a planted FIFO from blocking the open; it is refused below.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // Tests the open descriptor rather than the path, so the file that passes is the very one
  // written to.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // Emptied only after the checks; O_TRUNC in the open would act before them.
  if (truncate && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace vzor::platform
