// The kit's audio-thread paths allocate nothing: every allocation of the
// process is counted while they run.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "alloc/counting_allocator.h"
#include "counting_plug.h"
#include "kit/app_processor.h"
#include "kit/headless_host.h"
#include "kit/midi_queue.h"
#include "kit/spsc_ring.h"

namespace {

using alloc_test::AllocationCounter;

TEST(AudioThreadAllocations, MidiQueueAndRingsAllocateNothing) {
  kit::IMidiQueue queue(256);
  kit::SpscRing<kit::IMidiMsg, 65> ring;
  // The counter starts after the queue and the ring are built, as their construction may allocate.
  AllocationCounter counter;
  for (int block = 0; block < 100; ++block) {
    // The offsets come out of order, as 0, 37, 10, 47 and so on, so the queue must place them
    // without allocating.
    for (int i = 0; i < 200; ++i) queue.Add(kit::IMidiMsg::NoteOn(0, i % 128, 100, (i * 37) % 64));
    for (int i = 0; i < 100; ++i) queue.Remove();
    queue.Flush(64);
    // 70 pushes are more than the ring's size of 65, so pushing to a full ring is measured too.
    for (int i = 0; i < 70; ++i) ring.Push(kit::IMidiMsg::NoteOn(0, 1, 1));
    kit::IMidiMsg m;
    while (ring.Pop(m)) {
    }
  }
  EXPECT_EQ(counter.Count(), 0);
}

TEST(AudioThreadAllocations, HeadlessBlocksAllocateNothingAfterReset) {
  kit::HeadlessHost host([](const kit::InstanceInfo& info) { return std::make_unique<kit_test::CountingPlug>(info); });
  host.Reset(48000, 64);
  host.Process(64);  // first block sizes whatever grows lazily
  host.AddMidi(kit::IMidiMsg::NoteOn(0, 60, 100, 3));
  host.AddSysEx(5, {0xF0, 0x7E, 0xF7});
  host.PostFromPage(R"({"msg":"SMMFUI","statusByte":176,"dataByte1":1,"dataByte2":64})");
  // The messages are handed over before counting starts; only their delivery inside the blocks is
  // measured.
  AllocationCounter counter;
  host.Process(64);
  host.Process(200);
  EXPECT_EQ(counter.Count(), 0);
}

// Queueing is counted here along with the callbacks. CountingPlug's own records count as well, so
// it must have room for them beforehand.
TEST(AudioThreadAllocations, StandaloneCallbacksAllocateNothing) {
  kit_test::CountingPlug plug;
  kit::AppProcessor app(plug);
  app.Prepare(48000);
  std::vector<double> left(256), right(256);
  double* outs[2] = {left.data(), right.data()};
  const uint8_t note[3] = {0x90, 60, 1};
  const uint8_t sysex[4] = {0xF0, 1, 2, 0xF7};
  AllocationCounter counter;
  // No size may exceed the 256 frames of the buffers above.
  for (int n : {32, 96, 256, 50, 1}) {
    app.QueueMidiInput(note, 3);
    app.QueueMidiInput(sysex, 4);
    app.Process(nullptr, 0, outs, 2, n);
  }
  EXPECT_EQ(counter.Count(), 0);
}

}  // namespace
