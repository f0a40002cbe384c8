#include "midi/midi_input_queue.h"

namespace vzor {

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
  while (ring_.PopWith([](const std::vector<uint8_t>&) {})) {
  }
  overflowed_.store(0, std::memory_order_release);
  if (room_ > 0) return;
  // Room for any TX81Z message per slot (a bulk dump is 4104 bytes), so the
  // back end's thread does not allocate for them: each slot in turn, by
  // pushing into the empty ring and taking the entry out again.
  constexpr size_t kRoom = 4104;
  for (size_t i = 0; i < kMessages + 1; ++i) {
    ring_.PushWith([](std::vector<uint8_t>& slot) { slot.reserve(kRoom); });
    ring_.PopWith([](const std::vector<uint8_t>&) {});
  }
  room_ = kRoom;
}

}  // namespace vzor
