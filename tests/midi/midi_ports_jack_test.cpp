#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "midi/jack_server_watch.h"
#include "midi/midi_port_io.h"
#include "midi/rtmidi_backend.h"
#include "midi_test_env.h"
#include "support/jack_dummy_server.h"

namespace vzor {
namespace {

using Bytes = std::vector<uint8_t>;
using LinesMark = testsupport::LogMark;

Bytes SysEx(size_t size) {
  Bytes m(size);
  for (size_t i = 0; i < size; ++i) m[i] = static_cast<uint8_t>((i * 7) & 0x7F);
  m.front() = 0xF0;
  m.back() = 0xF7;
  return m;
}

// Waits (bounded) until take() gives a message.
template <typename Take>
Bytes Await(Take&& take, std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  Bytes got;
  while (std::chrono::steady_clock::now() < end) {
    if (take(got) && !got.empty()) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return {};
}

// JACK hands a cycle's MIDI only to the clients that run in that cycle, and
// on a loaded machine a dummy server's client can miss one: the message is
// then gone. So a message that has not come within a round is sent again,
// and messages sent before (late copies of a repeated send) are passed over;
// whatever else comes is returned for the caller to compare.
template <typename Send, typename Take>
Bytes SendUntilReceived(Send&& send, Take&& take, const std::vector<Bytes>& earlier) {
  const auto fresh = [&](Bytes& got) {
    if (!take(got)) return false;
    if (std::find(earlier.begin(), earlier.end(), got) == earlier.end()) return true;
    got.clear();
    return false;
  };
  for (int round = 0; round < 4; ++round) {
    send();
    Bytes got = Await(fresh);
    if (!got.empty()) return got;
  }
  return {};
}

// A JACK server of our own and a peer holding RtMidi ports of its own:
// "peer:midi 2" (a source the link's input lists) and "peer-in:midi 2" (a
// sink the link's output lists).
class MidiPortsOverJack : public ::testing::Test {
 protected:
  void SetUp() override {
    test::PrivateLogFolder();
    ASSERT_TRUE(server.Running()) << server.Error();
    peerOut = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "peer");
    peerOut->openVirtualPort("midi 2");
    peerIn = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "peer-in", 100);
    peerIn->ignoreTypes(false, true, true);
    peerIn->openVirtualPort("midi 2");
  }
  bool PeerTakes(Bytes& got) {
    std::vector<unsigned char> m;
    peerIn->getMessage(&m);
    got.assign(m.begin(), m.end());
    return true;
  }

  testsupport::JackDummyServer server;
  std::unique_ptr<RtMidiOut> peerOut;
  std::unique_ptr<RtMidiIn> peerIn;
};

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(MidiPortsOverJack, ListOpenSendReceiveAndClose) {
  LinesMark mark;
  MidiPortIo io;
  EXPECT_EQ(mark.Lines("MidiPortIo: link ports use"),
            std::vector<std::string>{"MidiPortIo: link ports use JACK MIDI (KELVORIN_MIDI_API=jack)"});
  EXPECT_TRUE(Contains(io.InPortNames(), "peer:midi 2"));
  EXPECT_TRUE(Contains(io.OutPortNames(), "peer-in:midi 2"));

  ASSERT_TRUE(io.OpenIn("peer:midi 1"));  // saved under yesterday's number
  EXPECT_EQ(io.HeldInName(), "peer:midi 2");
  EXPECT_EQ(MidiPortIo::HeldInPortName(), "peer:midi 2");
  EXPECT_EQ(mark.Lines("MidiPortIo: 'peer:midi 1' not found").size(), 1u);
  ASSERT_TRUE(io.OpenOut("peer-in:midi 2"));
  EXPECT_EQ(MidiPortIo::HeldOutPortName(), "peer-in:midi 2");

  std::vector<Bytes> sent;
  const auto peerTakes = [&](Bytes& got) { return PeerTakes(got); };
  for (size_t size : {7u, 101u, 2450u, 4104u, 16000u}) {
    SCOPED_TRACE(size);
    const Bytes m = SysEx(size);
    EXPECT_EQ(SendUntilReceived([&] { ASSERT_TRUE(io.Send(m.data(), static_cast<int>(size))); },
                                peerTakes, sent),
              m);
    EXPECT_EQ(SendUntilReceived([&] { peerOut->sendMessage(m.data(), m.size()); },
                                [&](Bytes& got) { return io.Poll(got); }, sent),
              m);
    sent.push_back(m);
  }
  for (int size : {16001, 16384}) {
    const Bytes m = SysEx(static_cast<size_t>(size));
    EXPECT_FALSE(io.Send(m.data(), size));
    EXPECT_EQ(mark.Lines("MidiPortIo[out]: send of " + std::to_string(size) + " bytes refused").size(), 1u);
  }
  // Nothing but late copies of the messages above may reach the peer.
  const Bytes late = Await([&](Bytes& got) {
    if (!PeerTakes(got)) return false;
    if (std::find(sent.begin(), sent.end(), got) != sent.end()) got.clear();
    return true;
  }, std::chrono::milliseconds(300));
  EXPECT_TRUE(late.empty()) << late.size() << " bytes reached the peer";

  io.CloseOut();
  EXPECT_EQ(mark.Count("MidiPortIo[out]: closed 'peer-in:midi 2'"), 1);
  EXPECT_EQ(MidiPortIo::HeldOutPortName(), "");
  const Bytes note{0x90, 0x3C, 0x64};
  EXPECT_FALSE(io.Send(note.data(), 3));
  io.CloseOut();
  EXPECT_EQ(mark.Count("MidiPortIo[out]: closed 'peer-in:midi 2'"), 1);

  EXPECT_FALSE(io.OpenOut("nobody:midi 1"));
  EXPECT_EQ(io.HeldOutName(), "");
}

TEST_F(MidiPortsOverJack, TwoCandidatesFindNothing) {
  // One client with two MIDI sources of the same base name.
  jack_status_t status;
  jack_client_t* dual = jack_client_open("dual", JackNoStartServer, &status);
  ASSERT_NE(dual, nullptr);
  jack_port_register(dual, "midi 2", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_port_register(dual, "midi 3", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  {
    MidiPortIo io;
    LinesMark mark;
    EXPECT_FALSE(io.OpenIn("dual:midi 1"));
    EXPECT_TRUE(mark.Lines("MidiPortIo: 'dual:midi 1' not found, matched").empty());
    EXPECT_TRUE(io.OpenIn("dual:midi 3"));  // the exact name still opens
  }
  jack_client_close(dual);
}

// Our own output is a source like any other on JACK: the program's input
// list must know it, else merged inputs feed our thru back into us. The
// peer's input and output stay foreign, and a closed port is forgotten.
TEST_F(MidiPortsOverJack, OurOwnPortsAreKnownAsOurs) {
  const auto backend = MakeRtMidiBackend(MidiApi::Jack);
  auto out = backend->MakeOutput("own-out");
  auto in = backend->MakeInput("own-in");
  const auto index = [](MidiPortSide& side, const std::string& name) {
    for (unsigned i = 0; i < side.PortCount(); ++i)
      if (side.PortName(i) == name) return static_cast<int>(i);
    return -1;
  };
  const int sink = index(*out, "peer-in:midi 2");
  ASSERT_GE(sink, 0);
  out->OpenPort(static_cast<unsigned>(sink), "thru");
  ASSERT_TRUE(out->IsPortOpen());
  const int own = index(*in, "own-out:thru");
  ASSERT_GE(own, 0);
  EXPECT_TRUE(in->PortIsOurs(static_cast<unsigned>(own)));
  EXPECT_FALSE(in->PortIsOurs(static_cast<unsigned>(index(*in, "peer:midi 2"))));

  // An input of ours opened on the peer's source leaves that source foreign.
  in->OpenPort(static_cast<unsigned>(index(*in, "peer:midi 2")), "keys");
  EXPECT_FALSE(in->PortIsOurs(static_cast<unsigned>(index(*in, "peer:midi 2"))));

  // Another program's port of the same short name under another client is not ours.
  RtMidiOut other(RtMidi::UNIX_JACK, "other");
  other.openVirtualPort("thru");
  EXPECT_FALSE(in->PortIsOurs(static_cast<unsigned>(index(*in, "other:thru"))));

  out->ClosePort();
  EXPECT_EQ(index(*in, "own-out:thru"), -1);
  out->OpenPort(static_cast<unsigned>(index(*out, "peer-in:midi 2")), "again");
  EXPECT_TRUE(in->PortIsOurs(static_cast<unsigned>(index(*in, "own-out:again"))));
}

// The watch's number names a server, not a client of it: with no port object
// keeping the JACK client owner's thread, each call opens the watch's client
// anew, and the standalone program, polling for a server to open its stream
// on, must still see one server as one (else it reopens every second).
TEST(JackServerWatchNumber, OneServerKeepsItsNumberAndTheNextGetsAnother) {
  testsupport::JackDummyServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  const uint64_t first = JackServerWatch::Current();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(JackServerWatch::Current(), first);
  server.Terminate();
  EXPECT_EQ(JackServerWatch::Current(), 0u);
  ASSERT_TRUE(server.Restart()) << server.Error();
  const uint64_t next = JackServerWatch::Current();
  EXPECT_NE(next, 0u);
  EXPECT_NE(next, first);
}

// A server that dies under open ports leaves clients that can only be
// closed: the link lists nothing, sends nothing, and closes and ends.
TEST_F(MidiPortsOverJack, ServerDeathLeavesTheLinkClosable) {
  auto io = std::make_unique<MidiPortIo>();
  ASSERT_TRUE(io->OpenIn("peer:midi 2"));
  ASSERT_TRUE(io->OpenOut("peer-in:midi 2"));
  peerOut.reset();
  peerIn.reset();
  server.Kill();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(io->InPortNames().empty());
  EXPECT_TRUE(io->OutPortNames().empty());
  const Bytes note{0x90, 0x3C, 0x64};
  io->Send(note.data(), 3);
  io->CloseIn();
  io->CloseOut();
  io.reset();

  // A new server is reached by new clients.
  testsupport::JackDummyServer next;
  ASSERT_TRUE(next.Running()) << next.Error();
  RtMidiOut nextPeer(RtMidi::UNIX_JACK, "peer");
  nextPeer.openVirtualPort("midi 2");
  MidiPortIo fresh;
  EXPECT_TRUE(Contains(fresh.InPortNames(), "peer:midi 2"));
  EXPECT_TRUE(fresh.OpenIn("peer:midi 2"));
}

}  // namespace
}  // namespace vzor
