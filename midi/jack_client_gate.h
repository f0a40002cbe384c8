#pragma once
// libjack is not safe when two threads of one process open or close clients
// at the same moment: its process-wide state is made with the first client
// and torn down with the last. The MIDI link's clients all live on the JACK
// client owner's thread (jack_client_owner.h), which holds this lock while it
// works; any other JACK client of the process (the audio stream's) opens and
// closes under it too. It is recursive and never taken on an audio thread.
//
// With no server there is nothing to open: each failed open still makes and
// tears down libjack's state (its metadata database in /dev/shm among it).
// jackd listens on a socket named after the server and the user; where none
// exists, no client open is tried. The socket also tells when a server has
// gone, before libjack's notice arrives: the owner then closes every client
// of it before it does anything else.

#include <cstdint>
#include <mutex>

namespace vzor {

class JackClientLock {
public:
  JackClientLock();
  ~JackClientLock();
  JackClientLock(const JackClientLock&) = delete;
  JackClientLock& operator=(const JackClientLock&) = delete;

private:
  std::unique_lock<std::recursive_mutex> lock_;
};

// The socket, for this user, of the server that a client opened without a
// server name reaches (JACK_DEFAULT_SERVER, else "default"): a number that
// changes when a server of that name stops and another starts, 0 while none
// exists. With none, a client open cannot find the server; with another
// number than at a client's open, that client's server has stopped (jackd
// removes its socket before it tells its clients).
uint64_t JackServerSocket();

}  // namespace vzor
