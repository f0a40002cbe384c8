#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "alloc/counting_allocator.h"
#include "midi/midi_input_queue.h"

namespace vzor {
namespace {

// Every plug-in instance makes a queue and few open the link's port: the
// queue takes its room when the port opens (Clear), and from then on the
// back end's thread pushes the largest messages without allocating.
TEST(MidiInputQueueAlloc, RoomIsTakenWhenThePortOpensNotWhenTheQueueIsMade) {
  std::vector<uint8_t> dump(4104, 0x7F), out;
  out.reserve(4104);
  {
    alloc_test::AllocationCounter counter;
    MidiInputQueue queue;
    EXPECT_EQ(counter.Count(), 0);
  }
  MidiInputQueue queue;
  queue.Clear();
  for (int round = 0; round < 3; ++round) {
    alloc_test::AllocationCounter counter;
    for (size_t i = 0; i < MidiInputQueue::kMessages; ++i) ASSERT_TRUE(queue.Push(dump.data(), dump.size()));
    EXPECT_FALSE(queue.Push(dump.data(), dump.size()));  // full: lost, not stored
    EXPECT_EQ(counter.Count(), 0) << "round " << round;
    for (size_t i = 0; i < MidiInputQueue::kMessages; ++i) ASSERT_TRUE(queue.Pop(out));
    EXPECT_EQ(out, dump);
    EXPECT_EQ(queue.Overflowed(), 1);
    queue.Clear();  // the port opened again: nothing more to make
    EXPECT_EQ(counter.Count(), 0) << "round " << round;
    EXPECT_EQ(queue.Overflowed(), 0);
  }
}

}  // namespace
}  // namespace vzor
