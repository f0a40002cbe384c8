#include "common/crash_handler.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "common/log.h"
#include "platform/crash_io.h"

namespace vzor {
namespace {

std::atomic<unsigned char> g_dumpWritten{0};
std::atomic<unsigned char> g_dumpFinished{0};
std::atomic<long> g_writerThread{0};
std::atomic<bool> g_installed{false};
std::once_flag g_installOnce;
char g_dumpPath[4096];  // kept ready so that the crash path needs no allocation
alignas(16) char g_alternateStack[1 << 16];

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

void FillDumpPath() {
  std::string path = AppCrashHandler::DumpPath().string();
  if (path.size() < sizeof g_dumpPath) std::memcpy(g_dumpPath, path.c_str(), path.size() + 1);
}

// Ends the process by the signal's own default action once the handler returns.
void RaiseWithDefault(int signo) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, nullptr);
  raise(signo);  // blocked while the handler runs; delivered when it returns
}

}  // namespace

std::filesystem::path AppCrashHandler::DumpPath() { return TempFolder("kelvorin-crash.dmp"); }

bool AppCrashHandler::IsInstalled() { return g_installed.load(std::memory_order_acquire); }

void AppCrashHandler::Install(const char* versionText) {
  std::call_once(g_installOnce, [versionText] {
    FillDumpPath();
    platform::PrimeBacktrace();

    stack_t stack {};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    sigaltstack(&stack, nullptr);  // a stack overflow of this thread still reaches the handler

    struct sigaction fault {};
    fault.sa_sigaction = &AppCrashHandler::OnFatalSignal;
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fault.sa_mask);
    for (int signo : kFaultSignals) sigaction(signo, &fault, nullptr);

    std::set_terminate(&AppCrashHandler::OnTerminate);

    struct sigaction abortAction {};
    abortAction.sa_handler = &AppCrashHandler::OnAbortSignal;
    abortAction.sa_flags = SA_ONSTACK;
    sigemptyset(&abortAction.sa_mask);
    sigaction(SIGABRT, &abortAction, nullptr);

    g_installed.store(true, std::memory_order_release);
    Logger::Instance().Printf("AppCrashHandler installed (v%s, dump: %s)", versionText, g_dumpPath);
  });
}

void AppCrashHandler::WriteDump(const char* message, const siginfo_t* signal) {
  unsigned char expected = 0;
  if (!g_dumpWritten.compare_exchange_strong(expected, 1)) {
    // Another thread is writing the first failure: ending the process now
    // would cut its report and its FATAL line short. The writer itself
    // failing again (or its abort coming back here) must not wait for itself.
    if (g_writerThread.load() != platform::CurrentThreadId()) {
      struct timespec pause {0, 10 * 1000 * 1000};
      for (int i = 0; i < 500 && g_dumpFinished.load() == 0; ++i) nanosleep(&pause, nullptr);
    }
    return;
  }
  g_writerThread.store(platform::CurrentThreadId());
  if (g_dumpPath[0] == '\0') FillDumpPath();  // not installed: only reached outside a signal

  platform::CrashFacts facts;
  facts.message = message;
  if (signal != nullptr) {
    facts.signo = signal->si_signo;
    facts.code = signal->si_code;
    facts.address = signal->si_addr;
  }
  platform::WriteCrashReport(g_dumpPath, facts);

  platform::SafeText<1024> line;
  line.Append("FATAL: ").Append(message).Append(" (dump: ").Append(g_dumpPath).AppendChar(')');
  Logger::Instance().WriteLineNoWait(line.c_str());
  g_dumpFinished.store(1);
}

void AppCrashHandler::OnFatalSignal(int signo, siginfo_t* info, void*) {
  platform::SafeText<512> message;
  message.Append("unhandled ").Append(platform::SignalName(signo)).Append(" code=0x");
  message.AppendHex(static_cast<uint32_t>(info != nullptr ? info->si_code : 0), 8, true);
  message.Append(" addr=").AppendPointer(info != nullptr ? info->si_addr : nullptr);
  WriteDump(message.c_str(), info);
  RaiseWithDefault(signo);
}

void AppCrashHandler::OnTerminate() {
  char message[512] = "std::terminate (no active exception)";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      snprintf(message, sizeof message, "std::terminate \xE2\x80\x94 uncaught exception: %s", e.what());
    } catch (...) {
      snprintf(message, sizeof message, "std::terminate \xE2\x80\x94 uncaught non-std exception");
    }
  }
  WriteDump(message, nullptr);
  std::abort();
}

void AppCrashHandler::OnAbortSignal(int signo) {
  WriteDump("abort() called (SIGABRT)", nullptr);
  RaiseWithDefault(signo);
}

void AppCrashHandler::OnPureCall() {
  WriteDump("pure virtual function call", nullptr);
  std::abort();
}

}  // namespace vzor

// The runtime calls this when a pure virtual function is called through a
// vtable. Until the crash handler is installed it does what the runtime's own
// version does.
extern "C" void __cxa_pure_virtual() {
  if (vzor::AppCrashHandler::IsInstalled()) vzor::AppCrashHandler::OnPureCall();
  static const char text[] = "pure virtual method called\n";
  vzor::platform::WriteAllSafe(STDERR_FILENO, text, sizeof text - 1);
  std::terminate();
}
