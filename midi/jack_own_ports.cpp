#include "midi/jack_own_ports.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "midi/jack_server_watch.h"

namespace vzor {
namespace {

struct Record {
  uint64_t server = 0;                // the server the port was opened on
  std::string peer;                   // the port ours connects to
  std::vector<std::string> before;    // the peer's connections before ours
  std::string name;                   // our port, once seen
};

std::mutex gMutex;
std::map<uint64_t, Record>& Records() {  // under gMutex
  static auto* records = new std::map<uint64_t, Record>;
  return *records;
}
uint64_t gNext = 1;  // under gMutex

// Under gMutex. Exactly one new connection on the peer is ours; with more
// (another program connecting at the same moment) it stays unknown.
bool Resolve(Record& r) {
  if (!r.name.empty()) return true;
  std::string found;
  int fresh = 0;
  for (const std::string& other : JackServerWatch::Connections(r.peer)) {
    if (std::find(r.before.begin(), r.before.end(), other) != r.before.end()) continue;
    found = other;
    ++fresh;
  }
  if (fresh == 1) r.name = found;
  return fresh == 1;
}

}  // namespace

uint64_t JackOwnPorts::Opening(const std::string& peer) {
  const uint64_t server = JackServerWatch::Current();
  if (server == 0) return 0;
  Record r{server, peer, JackServerWatch::Connections(peer), {}};
  std::lock_guard<std::mutex> lock(gMutex);
  const uint64_t number = gNext++;
  Records().emplace(number, std::move(r));
  return number;
}

bool JackOwnPorts::AwaitOpened(uint64_t record, std::chrono::milliseconds bound) {
  // JACK takes a new connection into the graph it runs at the start of a
  // later cycle, not when jack_connect returns, and lists it from then on:
  // a message sent before is lost. A cycle or two as a rule.
  const auto end = std::chrono::steady_clock::now() + bound;
  do {
    {
      std::lock_guard<std::mutex> lock(gMutex);
      const auto at = Records().find(record);
      if (at == Records().end()) return false;
      if (Resolve(at->second)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

void JackOwnPorts::Closed(uint64_t record) {
  if (record == 0) return;
  std::lock_guard<std::mutex> lock(gMutex);
  Records().erase(record);
}

bool JackOwnPorts::IsOurs(const std::string& port) {
  const uint64_t server = JackServerWatch::Current();
  std::lock_guard<std::mutex> lock(gMutex);
  for (auto& [number, r] : Records())
    if (r.server == server && Resolve(r) && r.name == port) return true;
  return false;
}

}  // namespace vzor
