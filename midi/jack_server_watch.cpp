#include "midi/jack_server_watch.h"

#include <jack/jack.h>

#include <new>
#include <vector>

#include "midi/jack_client_gate.h"
#include "midi/jack_client_owner.h"

namespace vzor {
namespace {

// Owner thread only. A small client of our own, with no ports: it hears the
// server's shutdown, and each server it reaches gets a new number.
class Watch final : public JackClientHolder {
public:
  uint64_t Current() {
    if (!client_) {
      // With no socket there is no server to reach, and a failed open still
      // makes and tears down libjack's state.
      const uint64_t socket = JackServerSocket();
      if (socket == 0) return 0;
      jack_status_t status;
      client_ = jack_client_open("Kelvorin watch", JackNoStartServer, &status);
      if (!client_) return 0;
      jack_on_shutdown(client_, &OnShutdown, nullptr);
      JackClientOwner::Add(this);
      // The number names the server, not this client: the owner closes the
      // client whenever its thread ends (no port object holding it), and a
      // caller polling for a server that came back must see one server as one.
      if (socket != socket_) {
        socket_ = socket;
        ++number_;
      }
    }
    return number_;
  }
  jack_client_t* Client() const { return client_; }
  bool StillAnswers() {
    if (!client_) return true;
    // A question only the server can answer: our own client's UUID.
    char* uuid = jack_get_uuid_for_client_name(client_, jack_get_client_name(client_));
    if (!uuid) return false;
    jack_free(uuid);
    return true;
  }
  void DropClient() override {
    if (client_) jack_client_close(client_);
    client_ = nullptr;
  }
  void AbandonClient() override { client_ = nullptr; }

private:
  // libjack's thread, once, when the server goes.
  static void OnShutdown(void*) { JackClientOwner::NoteServerLost(); }

  jack_client_t* client_ = nullptr;
  uint64_t socket_ = 0;  // the socket of the server `number_` names
  uint64_t number_ = 0;
};

Watch& TheWatch() {
  // Never destroyed: the owner may still list it while statics go at exit.
  alignas(Watch) static unsigned char storage[sizeof(Watch)];
  static auto* watch = new (storage) Watch;
  return *watch;
}

}  // namespace

uint64_t JackServerWatch::Current() {
  return JackClientOwner::Call([] { return TheWatch().Current(); });
}

std::vector<std::string> JackServerWatch::Connections(const std::string& port) {
  return JackClientOwner::Call([&port] {
    std::vector<std::string> names;
    Watch& watch = TheWatch();
    if (watch.Current() == 0) return names;
    jack_port_t* p = jack_port_by_name(watch.Client(), port.c_str());
    if (!p) return names;
    if (const char** list = jack_port_get_all_connections(watch.Client(), p)) {
      for (const char** at = list; *at; ++at) names.emplace_back(*at);
      jack_free(list);
    }
    return names;
  });
}

bool JackServerWatch::StillAnswers() { return TheWatch().StillAnswers(); }

}  // namespace vzor
