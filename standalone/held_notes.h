#pragma once
// The notes and the sustain one MIDI input holds down, so that when its port
// goes away (a sequencer killed in the middle of a note) they can be let go.
// Note() runs on the input's thread for every message it delivers; Releases()
// on the UI thread once no more messages of it come.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vzor {

class HeldNotes {
 public:
  using Message = std::array<uint8_t, 3>;
  // One message as the input delivered it; no allocation, no lock.
  void Note(const uint8_t* bytes, size_t size);
  // A note-off for every held note and a sustain-off for every channel whose
  // pedal is down; the record is cleared.
  std::vector<Message> Releases();

 private:
  std::array<std::atomic<uint64_t>, 16 * 2> mKeys{};  // two words of 64 keys per channel
  std::atomic<uint32_t> mSustain{0};                 // a bit per channel
};

}  // namespace vzor
