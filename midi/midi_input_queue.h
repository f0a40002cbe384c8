#pragma once
// The input queue of the link's MIDI IN port: 100 messages between the back
// end's thread, which delivers every message as it arrives, and the UI
// thread, which polls. A full queue drops the new message and counts it, so
// that the UI thread can say how much was lost.
//
// Threads: Push on the back end's thread (one producer); Pop, Clear,
// Overflowed on the UI thread. The slots get their room when the port first
// opens (Clear), not when the queue is made: every plug-in instance has a
// queue and few ever open the port, and the room is 400 kB. Slots keep their
// capacity, so a push no longer allocates once the port was opened.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/spsc_ring.h"

namespace vzor {

class MidiInputQueue {
public:
  static constexpr size_t kMessages = 100;

  MidiInputQueue() = default;
  // False when the queue was full (the message is lost and counted).
  bool Push(const uint8_t* data, size_t size);
  // The oldest message into out (emptied first); false when none waits.
  bool Pop(std::vector<uint8_t>& out);
  // Drops what waits and the overflow count, and gives every slot room for
  // any TX81Z message the first time: call it while no producer pushes
  // (before the port opens).
  void Clear();
  // Bytes each slot holds without allocating (0 until the first Clear).
  size_t SlotRoom() const { return room_; }
  // Messages lost since the last Clear.
  int Overflowed() const { return overflowed_.load(std::memory_order_acquire); }

private:
  kit::SpscRing<std::vector<uint8_t>, kMessages + 1> ring_;
  std::atomic<int> overflowed_{0};
  size_t room_ = 0;  // UI thread
};

}  // namespace vzor
