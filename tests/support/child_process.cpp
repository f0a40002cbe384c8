/*
 * Starts a program with fork and execve, and looks up child processes through /proc. Wait is the
 * one place that reaps the child and records its exit; Stop goes through it too. Once reaped, pid_
 * becomes -1, so no later signal can hit a reused PID.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/temp_env.h"

extern char** environ;

namespace testsupport {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::filesystem::path& workingFolder, const std::filesystem::path& outputFile)
    : output_(outputFile) {
  // Built before the fork, since a child forked from a threaded process should not allocate
  // memory. The pointers borrow the strings of argv and env.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Never outlive the test, even when it crashes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the death signal would never come; a changed
    // parent PID reveals that.
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    // Opened before chdir, so a relative output path refers to the test's folder, while a relative
    // args[0] is resolved in the working folder.
    const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
      close(out);
    }
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    if (chdir(workingFolder.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
}

bool ChildProcess::Wait(int timeoutMs) {
  if (exited_) return true;
  if (pid_ <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      // A child ended by SIGKILL (9) reads 137.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::Stop() {
  if (exited_ || pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (Wait(15000)) return;
  kill(pid_, SIGKILL);
  Wait(60000);
}

std::string ChildProcess::Output() const { return ReadAll(output_); }

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = ReadAll(entry.path() / "stat");
    // The name may itself contain spaces or parentheses, so it ends at the last ')'.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
    // In "42 (a b) S 7 ..." close + 2 is the state letter, and the number after the next space is
    // the parent's PID.
    const pid_t ppid = std::atoi(stat.c_str() + stat.find(' ', close + 2) + 1);
    if (ppid == parent && stat.compare(open + 1, close - open - 1, name) == 0)
      children.push_back(std::atoi(entry.path().filename().c_str()));
  }
  return children;
}

pid_t ChildNamed(pid_t parent, const std::string& name) {
  const std::vector<pid_t> children = ChildrenNamed(parent, name);
  return children.empty() ? 0 : children.front();
}

}  // namespace testsupport
