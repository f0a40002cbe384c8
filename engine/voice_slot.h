#pragma once
// One chip voice as both engines track it, the allocator that picks a voice
// for a new note, and the conversion of a pitch in semitones to the chip's
// key code and key fraction.

#include <array>
#include <cstdint>

namespace vzor {

// Voice v of an engine is channel v % 8 of chip v / 8.
constexpr int kMaxVoices = 32;
constexpr int kVoicesPerChip = 8;
constexpr int kMaxChips = 4;

struct VoiceSlot {
  int32_t note = -1;         // MIDI note that owns the voice, -1 when free
  int32_t key_on_note = 60;  // note of the last fresh key-on
  int32_t velocity = 100;
  uint8_t gate = 0;       // key held
  uint8_t sustained = 0;  // released while the sustain pedal was down
  uint8_t started = 0;    // has played at least once; levels only for these
  uint64_t stamp = 0;     // note-on counter at the last note-on
  double pitch = 60.0;    // current pitch, semitones
  double target = 60.0;   // pitch the voice glides toward

  bool Busy() const { return gate != 0 || sustained != 0; }
};

using VoiceSlots = std::array<VoiceSlot, kMaxVoices>;

// The free voice of the mask with the oldest note-on; when none is free the
// busy one with the oldest note-on (the caller keys it off: stealing). Equal
// stamps go to the lower index. -1 for an empty mask.
int AllocateVoice(const VoiceSlots& slots, uint32_t mask);

struct KeyCode {
  int code = 0;      // octave << 4 | note code (note codes 3, 7, 11, 15 unused)
  int fraction = 0;  // 1/64 semitone, 0..63
};

// Pitch 13 is C sharp of the chip's octave 0; pitch 60 gives code 0x3E.
KeyCode PitchToKeyCode(double pitch);

// Controller 5's value as a portamento time 0..99.
int PortamentoTimeFromCc(int value);

// Glide step in 1/256 semitone per 584-sample tick, by portamento time 0..99.
extern const std::array<int32_t, 100> PortamentoStepTable;

// One control tick of a glide, in 1/256 semitone: `current` moves toward
// `target` by the table's step for the portamento time, once more for every
// four whole semitones still to go, and never past it; time 0 jumps there.
// Each engine rounds its pitches to 1/256 semitone its own way first.
int64_t PortamentoStep(int64_t current, int64_t target, int time);

// Samples of the control tick that paces portamento and the LFO delay ramps.
constexpr int kControlTickSamples = 584;

}  // namespace vzor
