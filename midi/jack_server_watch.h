#pragma once
// Which JACK server the process is connected to now. When a server dies,
// libjack leaves every client of it unusable, and RtMidi never hears of the
// death; the JACK client owner closes such clients before any other JACK
// work, and this watch tells whether a server answers now. A small client
// of our own, with no ports, hears the shutdown; each server it reaches gets
// a new number.
//
// Any thread but an audio thread: the work runs on the JACK client owner's
// thread; the shutdown notice comes on libjack's own thread and only sets a
// flag.

#include <cstdint>
#include <string>
#include <vector>

namespace vzor {

class JackServerWatch {
public:
  // The number of the server that answers now (a new one after a server
  // died and another started), or 0 when none answers. Never starts one,
  // and opens no client while no server's socket exists.
  static uint64_t Current();
  // The full names of the ports connected to `port` in the graph the server
  // runs now (empty when no server answers or no such port).
  static std::vector<std::string> Connections(const std::string& port);
  // The JACK client owner's thread: whether the watch's server answers a
  // request now (true when the watch has no client to ask). A server that
  // died may not have been noticed yet, and libjack must not see a client
  // opened (even in vain) while clients of a dead server are open: it then
  // frees them itself, under the pointers their holders keep.
  static bool StillAnswers();
};

}  // namespace vzor
