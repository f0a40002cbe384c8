#include "support/jack_dummy_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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

// jackd's registry (1.9.21, as seen on Debian 12): a header of six 32-bit
// words (a magic number first, the header's own length fifth), then eight
// server entries of 264 bytes, a 32-bit pid and the name
// "jack-<uid>:<server>:" (at most 257 bytes).
constexpr uint32_t kRegistryMagic = 0x4A41434B;  // "KCAJ" in the file
constexpr size_t kRegistryHead = 24;
constexpr size_t kRegistryEntry = 264;
constexpr int kRegistryServers = 8;

bool ProcessGone(long pid) { return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }


struct RegistryEntry {
  long pid;
  std::string server;
};

// This user's servers in the registry; empty when it is missing or not laid
// out as expected.
std::vector<RegistryEntry> RegistryEntries(const std::string& registry) {
  std::vector<RegistryEntry> entries;
  const std::string text = ReadAll(registry);
  const size_t size = kRegistryHead + kRegistryServers * kRegistryEntry;
  if (text.size() < size) return entries;
  uint32_t head[6];
  std::memcpy(head, text.data(), sizeof(head));
  if (head[0] != kRegistryMagic || head[4] != size) return entries;
  const std::string prefix = "jack-" + std::to_string(getuid()) + ":";
  for (int i = 0; i < kRegistryServers; ++i) {
    const char* entry = text.data() + kRegistryHead + static_cast<size_t>(i) * kRegistryEntry;
    int32_t pid = 0;
    std::memcpy(&pid, entry, sizeof(pid));
    const std::string name(entry + 4, strnlen(entry + 4, kRegistryEntry - 4));
    if (pid == 0 || name.rfind(prefix, 0) != 0 || name.size() <= prefix.size() || name.back() != ':') continue;
    entries.push_back({pid, name.substr(prefix.size(), name.size() - prefix.size() - 1)});
  }
  return entries;
}

constexpr const char* kRegistry = "/dev/shm/jack-shm-registry";

// The pid the registry holds for a server of this name, 0 when none.
long RegisteredPid(const std::string& server) {
  for (const RegistryEntry& e : RegistryEntries(kRegistry))
    if (e.server == server) return e.pid;
  return 0;
}

}  // namespace

std::vector<std::string> DeadTestServers(const std::string& registry) {
  std::vector<std::string> names;
  for (const RegistryEntry& e : RegistryEntries(registry)) {
    long testPid = 0;
    if (std::sscanf(e.server.c_str(), "kelvorin-test-%ld-", &testPid) != 1) continue;
    if (ProcessGone(testPid) && ProcessGone(e.pid)) names.push_back(e.server);
  }
  return names;
}

int ReclaimDeadTestServers() {
  int freed = 0;
  for (const std::string& name : DeadTestServers(kRegistry)) {
    JackDummyServer once(JackDummyServer::kNoStart);
    once.name_ = name;
    std::filesystem::create_directories(once.dir_ / "home");
    once.pid_ = once.Spawn(once.period_);
    if (once.pid_ <= 0) continue;
    // Told to stop once it holds the slot, jackd leaves the registry; one
    // that ends by itself was refused (another start took the slot first).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end && RegisteredPid(name) != once.pid_) {
      int status = 0;
      if (waitpid(once.pid_, &status, WNOHANG) == once.pid_) {
        once.pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (once.pid_ > 0 && once.Stop() && RegisteredPid(name) == 0) ++freed;
  }
  return freed;
}

JackDummyServer::JackDummyServer(NoStart) : period_("256") {}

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
    // Other tests' servers hold every slot of the registry: free those of
    // tests that are gone, else wait for one.
    if (error_.find("Too many servers already active") == std::string::npos ||
        std::chrono::steady_clock::now() >= end) {
      return;
    }
    if (ReclaimDeadTestServers() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  env_.Set("JACK_DEFAULT_SERVER", name_);
  env_.Set("KELVORIN_MIDI_API", "jack");
}

bool JackDummyServer::Start(const std::string& period, std::chrono::steady_clock::time_point end) {
  error_.clear();
  pid_ = Spawn(period);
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

pid_t JackDummyServer::Spawn(const std::string& period) {
  const std::string home = (dir_ / "home").string();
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
  // A loaded test machine is slow to answer: a generous client time-out
  // keeps the server from throwing clients out.
  const char* argv[] = {"jackd", "--no-realtime", "-t", "5000", "-n", name_.c_str(), "-d", "dummy", "-r", "48000",
                        "-p", period.c_str(), nullptr};

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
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
  return pid;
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
