// The standalone host's threads over the fake audio driver and the
// in-process MIDI back end: the stop sequence against a running callback,
// two MIDI input threads with the audio thread, the audio thread feeding the
// sender while the UI thread reopens the output, and the audio error
// callback from a foreign thread.

#include <atomic>
#include <thread>

#include "host_fixture.h"

namespace {

using Dir = IPlugAPPHost::MidiDirection;

class StandaloneIoThreads : public hosttest::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    loop.midi.SetInPorts({"A", "B"});
    loop.midi.SetOutPorts({"Out 1", "Out 2"});
    audio.devices = {hosttest::Device("Card", 2, 2, true, true)};
    audio.threadSizes = {64, 96, 32, 100};
  }
};

TEST_F(StandaloneIoThreads, StopSequenceAgainstARunningCallback) {
  Make();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(host->InitAudio());
    const long before = audio.callbacks.load();
    while (audio.callbacks.load() < before + 3) std::this_thread::yield();
  }
  testsupport::LogMark mark;
  host->CloseAudio();
  EXPECT_TRUE(mark.Lines("CloseAudio: the audio callback did not answer").empty());
}

TEST_F(StandaloneIoThreads, InputsAudioSenderAndReopeningsRunTogether) {
  WriteSettings("[midi]\nindev=A\tB\noutdev=Out 1\n");
  Make();
  ASSERT_TRUE(host->InitAudio());
  std::atomic<bool> stop{false};
  auto feed = [&](const char* port, uint8_t note) {
    while (!stop.load()) {
      loop.midi.DeliverTo(port, {0x90, note, 100});
      loop.midi.DeliverTo(port, {0xF0, 0x43, 0x10, 0x7F, 0xF7});
      loop.midi.DeliverTo(port, {0x80, note, 0});
      std::this_thread::yield();
    }
  };
  std::thread a(feed, "A", 60), b(feed, "B", 64);
  std::thread errors([&] {
    while (!stop.load()) {
      IPlugAPPHost::AudioErrorCallback("xrun");
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 20; ++i) {
    host->SelectMIDIDevice(Dir::kOutput, i % 2 ? "Out 1" : "Out 2");
    host->OnHostIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  a.join();
  b.join();
  errors.join();
  host->CloseAudio();
  host->MidiSender().Drain();
  EXPECT_FALSE(loop.midi.Sent().empty());
}

}  // namespace
