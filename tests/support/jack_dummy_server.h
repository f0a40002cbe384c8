#pragma once
// A JACK server of the test's own: `jackd --no-realtime -n <unique name>
// -d dummy -r 48000 -p <period, 256 unless given>` as a child process with its own HOME and XDG
// folders. The constructor waits (bounded) until a client can connect, then
// points this process at it (JACK_DEFAULT_SERVER) and makes the program's
// MIDI use JACK (KELVORIN_MIDI_API=jack); the destructor restores both and
// stops the server by its PID (SIGTERM, SIGKILL after a bound, waitpid).
// The unique name lets such tests run in parallel and leaves any other JACK
// server on the machine alone. Tests that use it carry the label "jack".
//
// JACK keeps its servers in a registry of eight slots shared by the machine,
// and frees a slot only when a server of the same name stops cleanly or
// starts again. So a server that died by SIGKILL is started and stopped once
// more under its name at the end, or each killed server would hold a slot for
// good; and a start that finds the registry full first reclaims the slots of
// test servers whose test process and server are both gone (a test that
// crashed after killing its server), the same way, then waits for a slot.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/temp_env.h"

namespace testsupport {

// The names of the servers in JACK's registry whose slot this user's tests
// left behind: named kelvorin-test-<test pid>-<n>, with neither that process
// nor the server alive. Empty when the registry is missing or not laid out
// as expected. `registry` is JACK's shared memory file.
std::vector<std::string> DeadTestServers(const std::string& registry = "/dev/shm/jack-shm-registry");
// Starts and stops each such server once under its name, which frees its
// slot; returns how many were freed.
int ReclaimDeadTestServers();

class JackDummyServer {
 public:
  explicit JackDummyServer(int period = 256);
  ~JackDummyServer();
  JackDummyServer(const JackDummyServer&) = delete;
  JackDummyServer& operator=(const JackDummyServer&) = delete;

  // Whether the server answers; when not, Error() says why.
  bool Running() const { return running_; }
  const std::string& Error() const { return error_; }
  const std::string& Name() const { return name_; }
  // What jackd printed (for a failing test's message).
  std::string ServerOutput() const;
  // The server dies at once (SIGKILL), as a crashed server would.
  void Kill();
  // The server is told to stop (SIGTERM), as a session or a user stops it,
  // and is waited for; false when it needed SIGKILL.
  bool Terminate() { return Stop(); }
  // The server starts again under its name (after Kill or Terminate) and is
  // waited for; false with Error() set when it does not answer.
  bool Restart();

 private:
  enum NoStart { kNoStart };
  // An object that starts nothing by itself (to free a slot).
  explicit JackDummyServer(NoStart);
  // Forks jackd under name_; the child's pid, or -1.
  pid_t Spawn(const std::string& period);
  bool Answers() const;
  friend int ReclaimDeadTestServers();
  // Starts jackd under name_ and waits until it answers; false with error_ set when not.
  bool Start(const std::string& period, std::chrono::steady_clock::time_point end);
  // SIGTERM, SIGKILL after a bound, reaped; true when it ended on SIGTERM.
  bool Stop();

  TempDir dir_;
  ScopedEnv env_;
  std::string name_;
  std::string period_;
  pid_t pid_ = -1;
  bool running_ = false;
  bool slotHeld_ = false;  // it registered once
  bool killed_ = false;
  std::string error_;
};

}  // namespace testsupport
