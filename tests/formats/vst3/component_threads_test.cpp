// process on an audio thread while a host thread saves and restores the
// state and sets parameters, and the executor ticks.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "formats/vst3/vst3_component.h"
#include "test_host.h"

using namespace vst3_test;

// After the setup nothing is asserted: 30 rounds of host calls run against an unpaced audio loop,
// and a fault shows as a crash, a hang or a sanitizer's report.
TEST(Vst3Threads, ProcessStateParametersAndTheIdleTickTogether) {
  auto* comp = vst3::Vst3Component::Create();
  Driver d(static_cast<IComponent*>(comp));
  ASSERT_TRUE(d.Initialize());  // starts the executor
  ASSERT_TRUE(d.Start(48000, 256, kSample32));
  const std::vector<uint8_t> saved = GetState(d.component);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    EventList in;
    ParamChanges params;
    int block = 0;
    while (!stop.load()) {
      in.events.clear();
      params.queues.clear();
      // Blocks 0, 8 and 16 play pitches 60, 68 and 64; no note-off is sent.
      if (block % 8 == 0) in.NoteOn(0, 0, static_cast<int16>(60 + block % 12), 0.7f);
      params.Add(0x10000 + 1, 0, (block % 128) / 127.0);
      params.Add(30, 0, (block % 10) / 10.0);
      d.Process(256, &in, &params);
      ++block;
    }
  });
  for (int i = 0; i < 30; ++i) {
    d.controller->setParamNormalized(static_cast<ParamID>(i % 100), (i % 7) / 7.0);
    const std::vector<uint8_t> state = GetState(d.component);
    // Even rounds return to the state from before the audio thread started, odd ones restore what
    // was just saved.
    MemoryStream s(i % 2 ? state : saved);
    d.component->setState(&s);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  // The audio thread calls into d, so it must end before Stop.
  audio.join();
  d.Stop();
}
