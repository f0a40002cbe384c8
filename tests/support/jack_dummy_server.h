#pragma once
// A JACK server of the test's own: `jackd --no-realtime -n <unique name>
// -d dummy -r 48000 -p <period, 256 unless given>` as a child process with its own HOME and XDG
// folders. The constructor waits (bounded) until a client can connect, then
// points this process at it (JACK_DEFAULT_SERVER) and makes the program's
// MIDI use JACK (KELVORIN_MIDI_API=jack); the destructor restores both and
// stops the server by its PID (SIGTERM, SIGKILL after a bound, waitpid).
// The unique name lets such tests run in parallel and leaves any other JACK
// server on the machine alone. Tests that use it carry the label "jack".

#include <sys/types.h>

#include <string>

#include "support/temp_env.h"

namespace testsupport {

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

 private:
  bool Answers() const;

  TempDir dir_;
  ScopedEnv env_;
  std::string name_;
  pid_t pid_ = -1;
  bool running_ = false;
  std::string error_;
};

}  // namespace testsupport
