#include "common/log.h"

#include <locale.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/kept_object.h"
#include "platform/crash_io.h"
#include "platform/log_file.h"
#include "platform/user_folders.h"

namespace vzor {
namespace {

constexpr size_t kTextLimit = 1024;  // formatted text, terminator included
constexpr size_t kLineLimit = kTextLimit + 80;

}  // namespace

Logger& Logger::Instance() {
  // Kept to the end on purpose (see the header); freed when a plug-in
  // module is unloaded.
  static KeptObject<Logger> instance;
  return instance.Get([] { return new Logger(); });
}

std::filesystem::path TempFolder(const char* name) {
  return std::filesystem::path(platform::TempFolderText() + "/" + name);
}

void FormatLogTime(char* buffer, size_t size) {
  static const bool zoneLoaded = (tzset(), true);  // localtime_r alone need not read the zone
  (void)zoneLoaded;
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local {};
  time_t seconds = ts.tv_sec;
  localtime_r(&seconds, &local);
  platform::NoteUtcOffset(local.tm_gmtoff);
  snprintf(buffer, size, "%02d:%02d:%02d.%03lld", local.tm_hour, local.tm_min, local.tm_sec,
           static_cast<long long>(ts.tv_nsec / 1000000));
}

void Logger::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

void Logger::VPrintf(const char* format, va_list args) {
  char text[kTextLimit];
  {
    // Numbers keep their "." whatever locale GTK or a host set: the lines
    // are read by tools and tests. The C locale applies to this thread only,
    // for the formatting alone.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
    vsnprintf(text, sizeof text, format, args);
    if (previous) uselocale(previous);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_.load(std::memory_order_relaxed) < 0) Open();
  if (fd_.load(std::memory_order_relaxed) < 0) return;
  WriteLine(text);
}

void Logger::WriteLine(const char* text) {
  char time[64];
  FormatLogTime(time, sizeof time);
  char line[kLineLimit];
  int n = snprintf(line, sizeof line, "[%s] %s\n", time, text);
  if (n < 0) return;
  size_t length = static_cast<size_t>(n);
  if (length >= sizeof line) {
    length = sizeof line - 1;  // only a header naming a very long folder gets here
    line[length - 1] = '\n';  // the next line still starts on its own
  }
  // One write per line: lines of other processes sharing the file never tear it.
  platform::WriteAllSafe(fd_.load(std::memory_order_relaxed), line, length);
}

namespace {
std::atomic<const char*> gFileName{"kelvorin.log"};
}  // namespace

void Logger::SetFileName(const char* name) { gFileName.store(name); }

void Logger::Open() {
  const std::string name = gFileName.load();
  std::string path = TempFolder(name.c_str()).string();
  const size_t dot = std::min(name.rfind('.'), name.size());
  std::string previous = TempFolder((name.substr(0, dot) + "-prev" + name.substr(dot)).c_str()).string();
  platform::RotateLogFile(path.c_str(), previous.c_str());
  int fd = platform::OpenLogFile(path.c_str(), /*truncate=*/true);
  if (fd < 0) return;
  path_ = path;
  if (path.size() < sizeof crashPath_) std::memcpy(crashPath_, path.c_str(), path.size() + 1);
  fd_.store(fd, std::memory_order_release);
  std::string header = "===== Kelvorin logger opened (" + path + ") =====";
  WriteLine(header.c_str());
}

std::string Logger::Path() {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

void Logger::WriteLineNoWait(const char* text) {
  bool locked = mutex_.try_lock();
  int fd = fd_.load(std::memory_order_acquire);
  if (fd < 0 && locked) {
    // Never opened: open without rotating, the previous run's log stays.
    platform::SafeText<4096> path;
    path.Append(crashPath_[0] != '\0' ? crashPath_ : nullptr);
    if (path.size() == 0) {
      const char* names[] = {"TMPDIR", "TEMP", "TMP"};
      const char* folder = nullptr;
      for (const char* name : names) {
        folder = getenv(name);
        if (folder != nullptr && *folder != '\0') break;
        folder = nullptr;
      }
      path.Append(folder != nullptr ? folder : "/tmp").Append("/kelvorin.log");
    }
    fd = platform::OpenLogFile(path.c_str(), /*truncate=*/false);
    if (fd >= 0) fd_.store(fd, std::memory_order_release);
  }
  if (fd >= 0) {
    platform::SafeText<64> time;
    platform::FormatTimeOfDaySafe(time);
    platform::SafeText<kLineLimit> line;
    line.AppendChar('[').Append(time.c_str()).Append("] ").Append(text);
    line.Truncate(kLineLimit - 2);  // room for the line end of a cut text
    line.AppendChar('\n');
    platform::WriteAllSafe(fd, line.c_str(), line.size());
  }
  if (locked) mutex_.unlock();
}

}  // namespace vzor
