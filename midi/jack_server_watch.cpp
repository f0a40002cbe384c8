#include "midi/jack_server_watch.h"

#include <jack/jack.h>

#include <atomic>
#include <vector>

#include "midi/jack_client_gate.h"

namespace vzor {
namespace {

jack_client_t* gWatcher = nullptr;  // under the JACK client lock
uint64_t gNumber = 0;                // under the JACK client lock
uint64_t gSocket = 0;                // under the JACK client lock: the watcher's server's
std::atomic<bool> gLost{false};

// libjack's thread, once, when the server goes.
void OnShutdown(void*) { gLost.store(true, std::memory_order_release); }

// A client whose server died cannot be closed safely either; it is kept,
// reachable, until the process ends (one small record per server death).
void Abandon(jack_client_t* client) {
  static auto* dead = new std::vector<jack_client_t*>;
  dead->push_back(client);
}

// Under the JACK client lock.
uint64_t CurrentLocked() {
  // A server gone (its socket removed or made anew) before its notice came.
  const uint64_t socket = JackServerSocket();
  if (gWatcher && (gLost.load(std::memory_order_acquire) || socket != gSocket)) {
    Abandon(gWatcher);
    gWatcher = nullptr;
  }
  if (!gWatcher) {
    if (socket == 0) return 0;
    jack_status_t status;
    jack_client_t* client = jack_client_open("Kelvorin watch", JackNoStartServer, &status);
    if (!client) return 0;
    gLost.store(false, std::memory_order_release);
    jack_on_shutdown(client, &OnShutdown, nullptr);
    gWatcher = client;
    gSocket = socket;
    ++gNumber;
  }
  return gNumber;
}

}  // namespace

uint64_t JackServerWatch::Current() {
  JackClientLock lock;
  return CurrentLocked();
}

std::vector<std::string> JackServerWatch::Connections(const std::string& port) {
  JackClientLock lock;
  std::vector<std::string> names;
  if (CurrentLocked() == 0) return names;
  jack_port_t* p = jack_port_by_name(gWatcher, port.c_str());
  if (!p) return names;
  if (const char** list = jack_port_get_all_connections(gWatcher, p)) {
    for (const char** at = list; *at; ++at) names.emplace_back(*at);
    jack_free(list);
  }
  return names;
}

}  // namespace vzor
