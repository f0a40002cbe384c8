// A host makes and destroys plug-in instances on whichever thread it likes
// while another thread uses a link port object, and the JACK server dies or
// is stopped and comes back meanwhile. libjack crashes the whole process
// when two threads call it for clients at once, or when a client of the dead
// server is used or closed beside one of the new server; the process must
// live through every restart, and the link must work again after each.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "midi/jack_client_owner.h"
#include "midi/jack_server_watch.h"
#include "midi/midi_port_io.h"
#include "plugin_fixture.h"
#include "support/jack_dummy_server.h"

namespace vzor {
namespace {

// The ports the link opens against: "peer:out" and "peer:in". Its client
// lives where the program's JACK clients do (one of the test's own beside
// them could take a dead client's wait slot), and goes when its server goes.
// A plain client: RtMidi's output waits a second for a server that is gone
// before it closes.
class Peer final : public JackClientHolder {
public:
  ~Peer() {
    JackClientOwner::Call([this] {
      JackClientOwner::Remove(this);
      DropClient();
    });
  }
  // Opens the peer's ports on the server that runs now; false when none answers.
  bool Open() {
    return JackClientOwner::Call([this] {
      JackClientOwner::Remove(this);
      DropClient();
      // The watch's client comes first: the owner asks through it whether
      // the server still answers while clients are open.
      if (JackServerWatch::Current() == 0) return false;
      jack_status_t status;
      client_ = jack_client_open("peer", JackNoStartServer, &status);
      if (!client_) return false;
      JackClientOwner::Add(this);
      // A client with no process callback of its own stalls the server's cycles.
      jack_set_process_callback(client_, [](jack_nframes_t, void*) { return 0; }, nullptr);
      return jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0) &&
             jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0) &&
             jack_activate(client_) == 0;
    });
  }
  void DropClient() override {
    if (client_) jack_client_close(client_);
    client_ = nullptr;
  }
  void AbandonClient() override { client_ = nullptr; }

private:
  JackClientOwner::Use use_;
  jack_client_t* client_ = nullptr;
};

// Waits (bounded) until `count` passes `from`.
bool AwaitPast(const std::atomic<int>& count, int from, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (count.load() <= from) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(LinkPortsAcrossServerRestarts, InstancesAndAPortObjectOnTwoThreadsLiveThroughTwentyRestarts) {
  test::PrivateFolders();
  testsupport::JackDummyServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  Peer peer;
  ASSERT_TRUE(peer.Open());

  std::atomic<bool> stop{false};
  // Instances whose link opened both ports, and openings of the port object.
  std::atomic<int> instancesLinked{0}, portOpenings{0};
  std::thread instances([&] {
    while (!stop.load()) {
      auto host = std::make_unique<test::PluginHost>();
      MidiPortIo& ports = host->plug().MidiPorts();
      if (ports.OpenIn("peer:out") && ports.OpenOut("peer:in")) ++instancesLinked;
      host.reset();
    }
  });
  std::thread user([&] {
    MidiPortIo io;
    const uint8_t note[] = {0x90, 0x3C, 0x64};
    std::vector<uint8_t> got;
    while (!stop.load()) {
      io.InPortNames();
      io.OutPortNames();
      const bool in = io.OpenIn("peer:out");
      const bool out = io.OpenOut("peer:in");
      io.Send(note, 3);
      io.Poll(got);
      if (in && out) ++portOpenings;
      io.CloseIn();
      io.CloseOut();
    }
  });

  for (int restart = 0; restart < 20; ++restart) {
    // Both threads work on this server before it goes.
    const int linked = instancesLinked.load(), opened = portOpenings.load();
    EXPECT_TRUE(AwaitPast(instancesLinked, linked, std::chrono::seconds(60))) << "restart " << restart;
    EXPECT_TRUE(AwaitPast(portOpenings, opened, std::chrono::seconds(60))) << "restart " << restart;
    if (restart % 2 == 0) server.Kill();
    else server.Terminate();
    ASSERT_TRUE(server.Restart()) << server.Error();
    ASSERT_TRUE(peer.Open()) << "restart " << restart;
  }
  const int linked = instancesLinked.load(), opened = portOpenings.load();
  EXPECT_TRUE(AwaitPast(instancesLinked, linked, std::chrono::seconds(60)));
  EXPECT_TRUE(AwaitPast(portOpenings, opened, std::chrono::seconds(60)));
  stop = true;
  instances.join();
  user.join();

  // A port object made now lists and opens the new server's ports.
  MidiPortIo fresh;
  const std::vector<std::string> names = fresh.InPortNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "peer:out"), names.end());
  EXPECT_TRUE(fresh.OpenIn("peer:out"));
}

}  // namespace
}  // namespace vzor
