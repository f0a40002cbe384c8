#pragma once
// The process-wide log file: one plain-text file shared by every plug-in
// instance and thread of the process, in the temp folder.

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>

namespace vzor {

class Logger {
 public:
  // The process's logger, made on first use. It is never destroyed: in a
  // plug-in, host threads may still log while the library unloads.
  static Logger& Instance();

  // printf-style; writes one line "[hh:mm:ss.mmm] text" and flushes it. The
  // text is cut to 1023 bytes. The file is opened by the first line; while it
  // cannot be opened lines are dropped and the next line tries again.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void VPrintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

  // For the crash path (async-signal-safe): writes one line without waiting
  // for the mutex, which the failing thread itself may hold.
  void WriteLineNoWait(const char* text);

  // The path of the open log file; empty while none is open.
  std::string Path();
  // The file's name in the temp folder ("kelvorin.log"); a helper program
  // of the plug-in sets its own before its first line, so that opening its
  // log never rotates the plug-in's. The name must live to the end.
  static void SetFileName(const char* name);

  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

 private:
  friend class LoggerTestAccess;  // tests hold the mutex to crash while it is taken
  template <typename>
  friend class KeptObject;
  Logger() = default;
  ~Logger() = default;
  void Open();
  void WriteLine(const char* text);

  std::mutex mutex_;
  std::atomic<int> fd_{-1};  // read without the mutex only by the crash path
  std::string path_;
  char crashPath_[4096] = {};  // the log path as the crash path needs it, without allocation
};

// The time text of a log line, "hh:mm:ss.mmm" of local time.
void FormatLogTime(char* buffer, size_t size);

// The full path of a file in the temp folder of the log and crash report:
// $TMPDIR, else $TEMP, else $TMP, else /tmp; a separator is always appended.
std::filesystem::path TempFolder(const char* name);

}  // namespace vzor
