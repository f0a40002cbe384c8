#pragma once
// The JACK ports this process opened. libjack cannot tell which process a
// client belongs to (jack_get_client_pid works only inside the server), and
// RtMidi keeps its clients to itself; but opening a port connects it to the
// chosen peer, so the connection that appears on the peer is ours. Knowing
// our ports keeps our own outputs out of the program's input list (merged
// inputs would feed our thru back into us) and tells opening when the
// server runs the new connection.
//
// Any thread; calls are serialised by a mutex.

#include <chrono>
#include <cstdint>
#include <string>

namespace vzor {

class JackOwnPorts {
public:
  // Before a port of ours is opened against `peer`: notes what the peer is
  // connected to now. Returns the record's number (0 when no server answers).
  static uint64_t Opening(const std::string& peer);
  // After the open: waits (at most `bound`) until the server's graph shows
  // the new connection, whose other end is our port's name. False when it
  // did not show in time; the name is then looked for again on each question.
  static bool AwaitOpened(uint64_t record, std::chrono::milliseconds bound);
  // Our port closed (or never opened): the record goes.
  static void Closed(uint64_t record);
  // Whether `port` (a full "client:port" name on the server that answers
  // now) is one of ours.
  static bool IsOurs(const std::string& port);
};

}  // namespace vzor
