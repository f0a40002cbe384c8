#pragma once
// A program started by a test: its own environment and working folder, its
// standard output and error captured in a file, waited for with a time
// limit and always stopped by its own PID (SIGTERM, a bounded wait, SIGKILL,
// waitpid), also when the test fails. It dies with the test process.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  // argv[0] is the program's path. env is the whole environment.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& workingFolder, const std::filesystem::path& outputFile);
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0 || exited_; }
  // Waits up to timeoutMs for the end; true when it ended.
  bool Wait(int timeoutMs);
  bool Exited() const { return exited_; }
  // The exit code, or 128 + signal; -1 while running.
  int ExitCode() const { return exitCode_; }
  // SIGTERM, up to 15 s (a sanitizer build's exit checks take seconds on a
  // loaded machine), then SIGKILL; always reaped.
  void Stop();
  std::string Output() const;

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
  std::filesystem::path output_;
};

// The environment of this process as "NAME=value" texts.
std::vector<std::string> CurrentEnvironment();

// A child process of `parent` whose name (as /proc shows it, at most 15
// characters) is `name`; 0 when there is none.
pid_t ChildNamed(pid_t parent, const std::string& name);
// Every such child.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name);

}  // namespace testsupport
