/*
 * Tracks held keys and pedals as bits in atomic words, which Note updates message by message.
 * Releases swaps each word for zero and turns the bits it took into MIDI messages.
 */
#include "standalone/held_notes.h"

namespace vzor {

void HeldNotes::Note(const uint8_t* bytes, size_t size) {
  if (size < 3) return;
  const uint8_t status = bytes[0] & 0xF0, channel = bytes[0] & 0x0F, data1 = bytes[1] & 0x7F, data2 = bytes[2];
  // Channel 2, key 69 uses word 2 * 2 + 1 = 5 and bit 69 - 64 = 5.
  std::atomic<uint64_t>& word = mKeys[channel * 2 + data1 / 64];
  const uint64_t bit = uint64_t{1} << (data1 % 64);
  // A note-on with velocity 0 is a release in MIDI, so it falls through to the branch that clears
  // the bit.
  if (status == 0x90 && data2 > 0) {
    word.fetch_or(bit, std::memory_order_relaxed);
  } else if (status == 0x80 || status == 0x90) {
    word.fetch_and(~bit, std::memory_order_relaxed);
  } else if (status == 0xB0 && data1 == 64) {
    if (data2 >= 64) mSustain.fetch_or(1u << channel, std::memory_order_relaxed);
    else mSustain.fetch_and(~(1u << channel), std::memory_order_relaxed);
  } else if (status == 0xB0 && (data1 == 120 || data1 == 123)) {
    // All sound off and all notes off leave no note held on the channel.
    mKeys[channel * 2].store(0, std::memory_order_relaxed);
    mKeys[channel * 2 + 1].store(0, std::memory_order_relaxed);
  }
}

std::vector<HeldNotes::Message> HeldNotes::Releases() {
  std::vector<Message> releases;
  for (uint8_t channel = 0; channel < 16; ++channel) {
    for (uint8_t half = 0; half < 2; ++half) {
      const uint64_t keys = mKeys[channel * 2 + half].exchange(0, std::memory_order_relaxed);
      for (uint8_t k = 0; k < 64; ++k)
        if (keys & (uint64_t{1} << k)) releases.push_back({static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(half * 64 + k), 0});
    }
  }
  // The pedals come after the keys, so the list ends with the sustain-offs.
  const uint32_t sustain = mSustain.exchange(0, std::memory_order_relaxed);
  for (uint8_t channel = 0; channel < 16; ++channel)
    if (sustain & (1u << channel)) releases.push_back({static_cast<uint8_t>(0xB0 | channel), 64, 0});
  return releases;
}

}  // namespace vzor
