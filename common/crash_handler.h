#pragma once
// Fatal-error handling of the standalone program: on the first fatal error of
// the process a text crash report is written next to the log and a last
// "FATAL" line goes into the log. The plug-in builds do not install it.

#include <signal.h>

#include <filesystem>

namespace vzor {

class AppCrashHandler {
 public:
  // Installs the handlers once per process (later calls do nothing): SIGSEGV,
  // SIGBUS, SIGILL and SIGFPE on an alternate stack, the terminate handler,
  // SIGABRT and the pure-virtual-call handler; then logs
  // "AppCrashHandler installed (v<version>, dump: <path>)".
  static void Install(const char* versionText);

  // Writes the crash report and the FATAL line, for the first fatal error of
  // the process only; later calls write nothing (another thread's call first
  // waits, up to 5 s, until the first one has finished). Async-signal-safe.
  // signal is the failing signal's information or null.
  static void WriteDump(const char* message, const siginfo_t* signal);

  // The path of the crash report: "kelvorin-crash.dmp" in the temp folder.
  static std::filesystem::path DumpPath();

  // The installed handlers; not called by the program itself.
  static void OnFatalSignal(int signo, siginfo_t* info, void* context);
  [[noreturn]] static void OnTerminate();
  static void OnAbortSignal(int signo);
  [[noreturn]] static void OnPureCall();

  // True once Install has run; the pure-virtual-call hook acts only then.
  static bool IsInstalled();
};

}  // namespace vzor
