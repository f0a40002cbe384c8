/*
 * Composes a crash report in stack buffers and sends it to a new file through direct system calls.
 * Two things are prepared while the program still runs normally: PrimeBacktrace makes an early
 * backtrace() call, and NoteUtcOffset stores the offset that FormatTimeOfDaySafe later reads.
 * WriteCrashReport gathers the facts into a SafeText, writes them, and then lets the stack and the
 * memory map follow straight to the descriptor.
 */
#include "platform/crash_io.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace vzor::platform {
namespace {

// Zero until NoteUtcOffset runs, so times formatted before that are in UTC. The number stands
// alone and orders no other data, hence the relaxed access.
std::atomic<long> g_utcOffset{0};

void WriteText(int fd, const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  WriteAllSafe(fd, text, n);
}

}  // namespace

bool WriteAllSafe(int fd, const char* data, size_t size) {
  while (size > 0) {
    // write() may accept fewer bytes than asked, so the loop moves on by what was taken.
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

long CurrentThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

const char* SignalName(int signo) {
  switch (signo) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void PrimeBacktrace() {
  void* frames[4];
  ::backtrace(frames, 4);
}

void NoteUtcOffset(long seconds) { g_utcOffset.store(seconds, std::memory_order_relaxed); }

void FormatTimeOfDaySafe(SafeText<64>& out) {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  int64_t local = static_cast<int64_t>(ts.tv_sec) + g_utcOffset.load(std::memory_order_relaxed);
  // In C++ the remainder keeps the sign of the dividend, so a day is added before the second
  // modulo: -3600 becomes 82800, which prints as 23:00:00.
  int64_t secondOfDay = ((local % 86400) + 86400) % 86400;
  out.AppendDecimal(secondOfDay / 3600, 2).AppendChar(':');
  out.AppendDecimal(secondOfDay / 60 % 60, 2).AppendChar(':');
  out.AppendDecimal(secondOfDay % 60, 2).AppendChar('.');
  out.AppendDecimal(ts.tv_nsec / 1000000, 3);
}

bool WriteCrashReport(const char* path, const CrashFacts& facts) {
  struct stat st {};
  // lstat sees a link itself, which fails the regular-file test and stays; the exclusive open
  // below then fails.
  if (::lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(path);
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;

  SafeText<1024> head;
  head.Append("Kelvorin crash report\nmessage: ").Append(facts.message).AppendChar('\n');
  if (facts.signo != 0) {
    head.Append("signal: ").AppendDecimal(facts.signo).AppendChar(' ').Append(SignalName(facts.signo));
    head.Append(" code=").AppendDecimal(facts.code).Append(" addr=").AppendPointer(facts.address).AppendChar('\n');
  } else {
    head.Append("signal: none\n");
  }
  char threadName[17] = {};
  ::prctl(PR_GET_NAME, threadName, 0, 0, 0);
  head.Append("process: ").AppendDecimal(::getpid()).Append("\nthread: ").AppendDecimal(CurrentThreadId());
  head.Append(" (").Append(threadName).Append(")\nbacktrace:\n");
  // Written before the stack is walked, so these facts are in the file even if the walk faults.
  WriteAllSafe(fd, head.c_str(), head.size());

  void* frames[128];
  int count = ::backtrace(frames, 128);
  ::backtrace_symbols_fd(frames, count, fd);

  WriteText(fd, "memory map:\n");
  int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    char buffer[4096];
    while (true) {
      ssize_t n = ::read(maps, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      WriteAllSafe(fd, buffer, static_cast<size_t>(n));
    }
    ::close(maps);
  }
  ::close(fd);
  return true;
}

}  // namespace vzor::platform
