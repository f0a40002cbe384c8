#include "support/jack_dummy_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "midi/jack_client_owner.h"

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
  std::filesystem::create_directories(dir_ / "home");
  // libjack's complaints while the server is still coming up are expected.
  jack_set_error_function(&Quiet);
  jack_set_info_function(&Quiet);
  period_ = std::to_string(period);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Start(period_, end)) {
    // Other tests' servers hold every slot of the registry: wait for one.
    if (error_.find("Too many servers already active") == std::string::npos ||
        std::chrono::steady_clock::now() >= end) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  env_.Set("JACK_DEFAULT_SERVER", name_);
  env_.Set("KELVORIN_MIDI_API", "jack");
}

bool JackDummyServer::Start(const std::string& period, std::chrono::steady_clock::time_point end) {
  const std::string home = (dir_ / "home").string();
  const std::string log = (dir_ / "jackd.log").string();
  error_.clear();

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
  // A loaded test machine is slow to answer: a generous client time-out
  // keeps the server from throwing clients out.
  const char* argv[] = {"jackd", "--no-realtime", "-t", "5000", "-n", name_.c_str(), "-d", "dummy", "-r", "48000",
                        "-p", period.c_str(), nullptr};

  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // A test process that crashes must not leave its server running (and
    // holding one of the machine's registry slots): the server goes with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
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
    return false;
  }
  const auto bound = std::min(end, std::chrono::steady_clock::now() + std::chrono::seconds(15));
  while (std::chrono::steady_clock::now() < bound) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "jackd ended before it answered: " + ServerOutput();
      return false;
    }
    if (Answers()) {
      running_ = true;
      slotHeld_ = true;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error_ = "jackd did not answer within 15 s: " + ServerOutput();
  Stop();
  return false;
}

bool JackDummyServer::Stop() {
  if (pid_ <= 0) return true;
  kill(pid_, SIGTERM);
  const bool clean = WaitForExit(pid_, std::chrono::seconds(5));
  if (!clean) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  running_ = false;
  return clean;
}

JackDummyServer::~JackDummyServer() {
  const bool clean = Stop();
  // A server that died by SIGKILL (Kill(), or a stop that needed it) still
  // holds its registry slot: once more under its name, stopped cleanly, frees it.
  if (slotHeld_ && (killed_ || !clean) &&
      Start("256", std::chrono::steady_clock::now() + std::chrono::seconds(15))) {
    Stop();
  }
}

bool JackDummyServer::Restart() {
  if (pid_ > 0) return running_;
  return Start(period_, std::chrono::steady_clock::now() + std::chrono::seconds(60));
}

void JackDummyServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  running_ = false;
  killed_ = true;
}

bool JackDummyServer::Answers() const {
  // The probe's client lives where the program's do, on the JACK client
  // owner's thread: it may not be opened beside a client of a server that
  // died (it would take that client's wait slot).
  return vzor::JackClientOwner::Call([this] {
    jack_status_t status;
    jack_client_t* client = jack_client_open("kelvorin-test-probe",
                                             static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                             &status, name_.c_str());
    if (!client) return false;
    jack_client_close(client);
    return true;
  });
}

std::string JackDummyServer::ServerOutput() const { return ReadAll(dir_ / "jackd.log"); }

}  // namespace testsupport
