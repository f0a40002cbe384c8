/*
 * Crashes child processes in a range of ways and checks what is left behind: one FATAL line in the
 * log and a report file, both in a temporary folder. An entry of the case table pairs a crash
 * function with the signal that must end the process and a pattern for the message. The
 * parameterised test runs the crash in a death test, then the parent reads both files, so the two
 * processes must agree on the folder before the crash. The plain tests at the end call the dump
 * writer directly in a child.
 */
#include "common/crash_handler.h"

#include <unistd.h>

#include <atomic>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "common/log.h"
#include "support/temp_env.h"

namespace vzor {
// Lets a test crash while the log's mutex is held.
class LoggerTestAccess {
 public:
  // Hands out a reference to the singleton's own mutex; the crash functions lock it through this
  // and never unlock it.
  static std::mutex& Mutex() { return Logger::Instance().mutex_; }
};
}  // namespace vzor

// Outside the anonymous namespace: the optimiser must not see every class
// that derives from Base, or it drops the call as one that cannot happen.
namespace crash_test {
struct Base;
// Declared ahead of Base because the constructor of Base calls it; its body needs the complete
// class and so comes after.
__attribute__((noinline)) void CallVirtual(Base* base);
struct Base {
  Base() { CallVirtual(this); }  // the object is still a Base here
  virtual ~Base() = default;
  virtual void Pure() = 0;
};
// Makes an object possible at all. The call happens while Base is being constructed, before this
// override is in place, so it reaches the pure function.
struct Derived : Base {
  void Pure() override {}
};
void CallVirtual(Base* base) {
  Base* volatile hidden = base;  // keeps the optimiser from resolving the call itself
  hidden->Pure();
}
}  // namespace crash_test

namespace {

namespace fs = std::filesystem;

// The sanitizers are off so that the store raises a real SIGSEGV instead of a sanitizer report.
// The pointer itself is volatile too, so the compiler must load it and cannot reason from its
// being null.
__attribute__((no_sanitize("address", "undefined"))) void WriteThroughNull() {
  volatile int* volatile pointer = nullptr;
  *pointer = 1;
}

__attribute__((noinline)) void ThrowError() { throw std::runtime_error("bank checksum mismatch"); }
__attribute__((noinline)) void ThrowInt() { throw 42; }
// An exception that leaves a noexcept function ends in std::terminate with the exception still
// active, which is why its what() text can appear in the message.
void ThrowFromNoexcept() noexcept { ThrowError(); }
// An int has no what(), so the message can only say that the exception is not a std one.
void ThrowIntFromNoexcept() noexcept { ThrowInt(); }

__attribute__((no_sanitize("undefined"))) void DivideByZero() {
  volatile int zero = 0;
  volatile int dividend = 12345;  // a constant 1 / x compiles without a division
  volatile int result = dividend / zero;
  (void)result;
}

// Volatile, so the compiler cannot conclude that the recursion never ends.
volatile bool g_deeper = true;

// A level takes at least the 256 bytes of its array, so a stack of 8 MiB is gone after at most
// 32768 levels and the next touch faults.
__attribute__((noinline, no_sanitize("address", "undefined"))) int Recurse(int depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  if (!g_deeper) return 0;
  return Recurse(depth + 1) + frame[0];  // not a tail call: every level keeps its frame
}

void OverflowTheStack() { Recurse(0); }

void CrashWhileAnotherThreadHoldsTheLog() {
  std::thread([] {
    vzor::LoggerTestAccess::Mutex().lock();
    pause();
  }).detach();
  // Gives the other thread time to take the lock; it then sleeps in pause() and never gives it
  // back.
  sleep(1);
  WriteThroughNull();
}

// The faulting thread owns the mutex itself, so a handler that simply locked it again would wait
// for its own thread.
void CrashWhileHoldingTheLog() {
  vzor::LoggerTestAccess::Mutex().lock();
  WriteThroughNull();
}

// Both threads fault at once; the one that loses the race must not end the
// process before the other has written its report and FATAL line.
void CrashInTwoThreadsAtOnce() {
  static std::atomic<int> ready{0};
  for (int i = 0; i < 2; ++i) {
    std::thread([] {
      ready.fetch_add(1);
      // Spins instead of sleeping, so that both threads reach the null write as close together as
      // possible.
      while (ready.load() < 2) {
      }
      WriteThroughNull();
    }).detach();
  }
  // Keeps the calling thread from returning, which would end the death test before a fault does.
  pause();
}

// The log check needs the pattern to cover the whole message, as the dump path must follow it
// directly; the report check needs it only at the start of the message.
struct CrashCase {
  const char* name;
  void (*crash)();
  int signal;
  const char* message;  // regular expression
};

// On Linux, SIGSEGV carries code 1 for an unmapped address and 2 for a mapped one without
// permission. Running off a stack can meet either, hence [12] in that case.
const CrashCase kCases[] = {
    {"abort", [] { std::abort(); }, SIGABRT, R"(abort\(\) called \(SIGABRT\))"},
    {"terminate", [] { std::terminate(); }, SIGABRT, R"(std::terminate \(no active exception\))"},
    {"std exception", ThrowFromNoexcept, SIGABRT,
     "std::terminate \xE2\x80\x94 uncaught exception: bank checksum mismatch"},
    {"other exception", ThrowIntFromNoexcept, SIGABRT, "std::terminate \xE2\x80\x94 uncaught non-std exception"},
    {"null write", WriteThroughNull, SIGSEGV, R"(unhandled SIGSEGV code=0x00000001 addr=\(nil\))"},
    {"divide by zero", DivideByZero, SIGFPE, "unhandled SIGFPE code=0x00000001 addr=0x[0-9a-f]+"},
    {"stack overflow", OverflowTheStack, SIGSEGV, "unhandled SIGSEGV code=0x0000000[12] addr=0x[0-9a-f]+"},
    {"pure virtual call", [] { crash_test::Derived derived; }, SIGABRT, "pure virtual function call"},
    {"log held by another thread", CrashWhileAnotherThreadHoldsTheLog, SIGSEGV, "unhandled SIGSEGV .*"},
    {"log held by the crashing thread", CrashWhileHoldingTheLog, SIGSEGV, "unhandled SIGSEGV .*"},
    {"two threads at once", CrashInTwoThreadsAtOnce, SIGSEGV, "unhandled SIGSEGV .*"},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// CrashCase; failures then show the case name instead of raw bytes.
void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

// The outer process creates the folder and exports its path. In the process started again, owned
// stays empty and only dir is set.
class CrashHandlerTest : public ::testing::TestWithParam<CrashCase> {
 protected:
  // The threadsafe death test runs the test again in a new process: that run
  // must use the folder of the first, which it finds in the environment.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (const char* inherited = getenv("KELVORIN_DEATH_TEST_DIR")) {
      dir = inherited;
      return;
    }
    owned.emplace();
    dir = owned->path();
    env.Set("KELVORIN_DEATH_TEST_DIR", dir.string());
    env.Set("TMPDIR", dir.string());
    // Cleared, like TMP, so that neither can name a folder other than the one in TMPDIR.
    env.Unset("TEMP");
    env.Unset("TMP");
  }
  std::optional<testsupport::TempDir> owned;
  fs::path dir;
  testsupport::ScopedEnv env;
};

TEST_P(CrashHandlerTest, WritesOneFatalLineAndAReport) {
  const CrashCase& c = GetParam();
  EXPECT_EXIT(
      {
        alarm(30);  // a hang ends by SIGALRM and fails the expectation
        vzor::AppCrashHandler::Install("1.2.3");
        vzor::Logger::Instance().Printf("before the crash");
        c.crash();
      },
      ::testing::KilledBySignal(c.signal), "");

  std::string dump = (dir / "kelvorin-crash.dmp").string();
  std::string log = testsupport::ReadAll(dir / "kelvorin.log");
  EXPECT_NE(log.find("] AppCrashHandler installed (v1.2.3, dump: " + dump + ")\n"), std::string::npos) << log;
  // For the abort case this matches a line such as "[12:34:56.789] FATAL: abort() called (SIGABRT)
  // (dump: .../kelvorin-crash.dmp)" with its line end.
  std::regex fatal(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] FATAL: )" + std::string(c.message) + R"( \(dump: )" + dump +
                   R"(\)\n)");
  auto begin = std::sregex_iterator(log.begin(), log.end(), fatal);
  EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 1) << log;
  // The first and last position being equal rules out a second FATAL line even when its text does
  // not fit the pattern.
  EXPECT_EQ(log.find("FATAL"), log.rfind("FATAL")) << log;

  std::string report = testsupport::ReadAll(dump);
  EXPECT_TRUE(std::regex_search(report, std::regex("^Kelvorin crash report\nmessage: " + std::string(c.message))))
      << report.substr(0, 300);
  // The leading newline makes each part count only at the start of a line.
  for (const char* part : {"\nthread: ", "\nbacktrace:\n", "\nmemory map:\n"}) {
    EXPECT_NE(report.find(part), std::string::npos) << part;
  }
  if (c.signal == SIGSEGV) {
    EXPECT_NE(report.find("\nsignal: 11 SIGSEGV code="), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, CrashHandlerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                           std::string name = info.param.name;
                           // Test names may hold only letters, digits and underscores: "null
                           // write" becomes null_write. The cast is needed because isalnum is
                           // undefined for negative char values.
                           for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// Both calls are made in one process, since the rule holds per process: a later process may write
// again, as the last test shows.
TEST(CrashHandler, OnlyTheFirstFatalErrorWrites) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  env.Set("TMPDIR", dir.path().string());
  int status = testsupport::RunInChild([] {
    vzor::AppCrashHandler::WriteDump("first", nullptr);
    vzor::AppCrashHandler::WriteDump("second", nullptr);
  });
  ASSERT_TRUE(WIFEXITED(status));
  std::string log = testsupport::ReadAll(dir / "kelvorin.log");
  EXPECT_NE(log.find("FATAL: first"), std::string::npos);
  EXPECT_EQ(log.find("second"), std::string::npos);
}

// A link sits where the report belongs. Its target must keep its bytes, yet the FATAL line must
// still reach the log, so giving up the report must not give up the log entry.
TEST(CrashHandler, LeavesAReportPlantedByOthersAlone) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  env.Set("TMPDIR", dir.path().string());
  testsupport::WriteAll(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", dir / "kelvorin-crash.dmp");
  int status = testsupport::RunInChild([] { vzor::AppCrashHandler::WriteDump("planted", nullptr); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(testsupport::ReadAll(dir / "victim"), "precious");
  EXPECT_NE(testsupport::ReadAll(dir / "kelvorin.log").find("FATAL: planted"), std::string::npos);
}

TEST(CrashHandler, ReplacesItsOwnOlderReport) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  env.Set("TMPDIR", dir.path().string());
  testsupport::WriteAll(dir / "kelvorin-crash.dmp", "report of an earlier run");
  int status = testsupport::RunInChild([] { vzor::AppCrashHandler::WriteDump("again", nullptr); });
  ASSERT_TRUE(WIFEXITED(status));
  // A search backwards from position 0 can match only there, so this tests how the report starts:
  // the old text is neither kept in front nor left in place.
  EXPECT_EQ(testsupport::ReadAll(dir / "kelvorin-crash.dmp").rfind("Kelvorin crash report\nmessage: again\n", 0), 0u);
}

}  // namespace
