// A thread cancelled while it prints to std::cerr (as libjack cancels its
// notification thread while RtAudio prints its notice of a dead server)
// must not end the process.

#include "standalone/uncancellable_stderr.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Like the library's callback frames, which a cancel may not unwind.
void PrintNotice() noexcept {
  std::cerr << "RtApiJack: the Jack server is shutting down this client ... stream stopped and closed!!\n";
}

void* PrintUntilCancelled(void*) {
  for (;;) {
    PrintNotice();
    pthread_testcancel();
  }
  return nullptr;
}

// In a child, with standard error on /dev/null: a printing thread is
// cancelled and joined. The child's wait status.
int CancelAPrintingThread(bool uncancellable) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    if (uncancellable) vzor::MakeStandardErrorUncancellable();
    for (int round = 0; round < 20; ++round) {
      pthread_t thread;
      pthread_create(&thread, nullptr, &PrintUntilCancelled, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pthread_cancel(thread);
      pthread_join(thread, nullptr);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(UncancellableStderr, ACancelledPrintingThreadEndsAndTheProcessGoesOn) {
  // The plain stream ends the process (the cancel lands inside its flush)...
  EXPECT_TRUE(WIFSIGNALED(CancelAPrintingThread(false)));
  // ...ours takes the cancel outside the print, every time.
  const int status = CancelAPrintingThread(true);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
