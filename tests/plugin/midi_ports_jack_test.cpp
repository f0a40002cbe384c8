#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <thread>

#include "plugin_fixture.h"
#include "support/jack_dummy_server.h"
#include "support/log_lines.h"

namespace vzor {
namespace {

using LinesMark = testsupport::LogMark;

// RtMidi's JACK input glues an event that arrives between the pieces of one
// SysEx into it; the plug-in's receiver still gets the SysEx alone, once.
TEST(PluginMidiPortsOverJack, GluedInputReachesTheReceiverClean) {
  test::PrivateFolders();
  testsupport::JackDummyServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  RtMidiOut peer(RtMidi::UNIX_JACK, "peer");
  peer.openVirtualPort("midi 2");

  LinesMark mark;
  auto host = std::make_unique<test::PluginHost>();
  Kelvorin& k = host->plug();
  k.RequestLinkPortRestore("peer:midi 2", "");
  host->host().Idle();
  ASSERT_TRUE(k.MidiPorts().IsInOpen());

  const std::vector<std::vector<uint8_t>> events{{0xF0, 0x43, 0x00, 0x7E, 0x01}, {0x90, 0x3C, 0x64}, {0x02, 0x03, 0xF7}};
  for (const auto& e : events) peer.sendMessage(e.data(), e.size());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (k.SysExInCount() == 0 && std::chrono::steady_clock::now() < end) {
    host->host().Idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  host->host().Idle(3);
  EXPECT_EQ(k.SysExInCount(), 1);
  EXPECT_EQ(k.LastSysExIn(), (std::vector<uint8_t>{0xF0, 0x43, 0x00, 0x7E, 0x01, 0x02, 0x03, 0xF7}));
  EXPECT_EQ(mark.Count("SysExIn: removed 3 foreign MIDI byte(s) from inside a SysEx"), 1);

  host.reset();  // destroying the plug-in closes its port
  EXPECT_EQ(mark.Count("MidiPortIo[in]: closed 'peer:midi 2'"), 1);
}

}  // namespace
}  // namespace vzor
