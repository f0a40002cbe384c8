#include "support/jack_dummy_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace testsupport {
namespace {

void Quiet(const char*) {}

bool WaitForExit(pid_t pid, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

JackDummyServer::JackDummyServer(int period) {
  static std::atomic<int> counter{0};
  name_ = "kelvorin-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  const std::string home = (dir_ / "home").string();
  std::filesystem::create_directories(home);
  const std::string log = (dir_ / "jackd.log").string();

  // Everything the child needs is made before fork: a forked child of a
  // threaded process may only make async-signal-safe calls.
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("HOME=", 0) && entry.rfind("XDG_CONFIG_HOME=", 0) && entry.rfind("XDG_DATA_HOME=", 0)) {
      envText.push_back(entry);
    }
  }
  envText.push_back("HOME=" + home);
  envText.push_back("XDG_CONFIG_HOME=" + home + "/.config");
  envText.push_back("XDG_DATA_HOME=" + home + "/.local/share");
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string periodText = std::to_string(period);
  // A loaded test machine is slow to answer: a generous client time-out
  // keeps the server from throwing clients out.
  const char* argv[] = {"jackd", "--no-realtime", "-t", "5000", "-n", name_.c_str(), "-d", "dummy", "-r", "48000",
                        "-p", periodText.c_str(), nullptr};

  pid_ = fork();
  if (pid_ == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    execvpe("jackd", const_cast<char* const*>(argv), envp.data());
    _exit(127);
  }
  if (pid_ < 0) {
    error_ = "fork failed";
    return;
  }
  // libjack's complaints while the server is still coming up are expected.
  jack_set_error_function(&Quiet);
  jack_set_info_function(&Quiet);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "jackd ended before it answered: " + ServerOutput();
      return;
    }
    if (Answers()) {
      running_ = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!running_) {
    error_ = "jackd did not answer within 15 s: " + ServerOutput();
    return;
  }
  env_.Set("JACK_DEFAULT_SERVER", name_);
  env_.Set("KELVORIN_MIDI_API", "jack");
}

JackDummyServer::~JackDummyServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!WaitForExit(pid_, std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

void JackDummyServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  running_ = false;
}

bool JackDummyServer::Answers() const {
  jack_status_t status;
  jack_client_t* client = jack_client_open("kelvorin-test-probe",
                                           static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                           name_.c_str());
  if (!client) return false;
  jack_client_close(client);
  return true;
}

std::string JackDummyServer::ServerOutput() const { return ReadAll(dir_ / "jackd.log"); }

}  // namespace testsupport
