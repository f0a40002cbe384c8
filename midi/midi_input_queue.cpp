#include "midi/midi_input_queue.h"

namespace vzor {

MidiInputQueue::MidiInputQueue() {
  // Room for any TX81Z message per slot, so the back end's thread does not
  // allocate for them.
  for (size_t i = 0; i < kMessages + 1; ++i) {
    ring_.PushWith([](std::vector<uint8_t>& slot) { slot.reserve(4104); });
    ring_.PopWith([](const std::vector<uint8_t>&) {});
  }
}

bool MidiInputQueue::Push(const uint8_t* data, size_t size) {
  const bool pushed = ring_.PushWith([&](std::vector<uint8_t>& slot) { slot.assign(data, data + size); });
  if (!pushed) overflowed_.fetch_add(1, std::memory_order_acq_rel);
  return pushed;
}

bool MidiInputQueue::Pop(std::vector<uint8_t>& out) {
  out.clear();
  return ring_.PopWith([&](const std::vector<uint8_t>& slot) { out.assign(slot.begin(), slot.end()); });
}

void MidiInputQueue::Clear() {
  std::vector<uint8_t> scratch;
  while (ring_.Pop(scratch)) {
  }
  overflowed_.store(0, std::memory_order_release);
}

}  // namespace vzor
