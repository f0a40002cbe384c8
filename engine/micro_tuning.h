#pragma once
// The TX81Z's micro-tuning: the two user tables a Performance carries (one
// octave repeated over the keyboard, one full keyboard), the eleven preset
// tunings, the pitch a part plays under them, and the 24- and 256-byte forms
// the tables travel in.
//
// Plain data and pure functions: every holder (the UI side's Performance,
// the audio thread's copy, the engine) keeps its own copy; nothing here
// locks or allocates.

#include <cstddef>
#include <cstdint>

namespace vzor {

// Key codes are note x 64 + fine (1/64 semitone), note 13..108.
inline constexpr int kMinKeyCode = 13 * 64;       // 832, C#-1
inline constexpr int kMaxKeyCode = 108 * 64 + 63;  // 6975, C7 + 63/64
inline constexpr int kOctaveTableSize = 12;
inline constexpr int kFullTableSize = 128;
inline constexpr size_t kOctaveTableBytes = 24;
inline constexpr size_t kFullTableBytes = 256;

// Table kinds are 0 (octave) and 1 (full) everywhere.
inline constexpr int kOctaveTable = 0;
inline constexpr int kFullTable = 1;

struct MicroTuneTables {
  int16_t octave[kOctaveTableSize] = {};  // keys C..B of the octave of note 60
  int16_t full[kFullTableSize] = {};      // every MIDI note
  uint8_t octavePresent = 0;
  uint8_t fullPresent = 0;

  // Sets that table to its defaults (equal temperament) and marks it
  // present; another kind does nothing.
  void Reset(int kind);
  // False unless the value is a key code and the index lies in the kind's
  // table. An absent table is reset first, so one entry brings in the rest.
  bool SetEntry(int kind, int index, int value);
  // -1 for an absent table, an index out of range or another kind.
  int GetEntry(int kind, int index) const;
  bool IsPresent(int kind) const;
  // The 24-byte form; false when the octave table is absent or size != 24.
  bool EncodeOctave(uint8_t* out, size_t size) const;
  // The byte forms as the unit sends them. Every pair is checked before
  // anything is written: a failure leaves the tables as they were.
  bool LoadOctave(const uint8_t* bytes, size_t size);
  bool LoadFull(const uint8_t* bytes, size_t size);
};

// 12, 128, or 0 for another kind.
int MicroTuneTableSize(int kind);

// Table kind an edit command writes: 0 for the octave entry command (24), 1
// for the full entry command (25), -1 for every other command kind.
int MicroTuneKindOfCommand(int commandKind);

// The 256-byte form: (note, fine) per entry. Fails without writing when the
// size is not 256 or a pair is out of range.
bool DecodeFullMicroTune(const uint8_t* bytes, size_t size, int16_t (&out)[kFullTableSize]);
// False when the output size is not 256.
bool EncodeFullMicroTune(const int16_t (&table)[kFullTableSize], uint8_t* out, size_t size);

// The pitch (semitones) under preset selection 2..12 relative to the
// micro-tune key 0..11; any other selection gives the pitch unchanged.
double MicroTunePresetPitch(int selection, double pitch, int key);

// The pitch at which a part plays a received note, before its shift
// (voice transpose 0..48 and part note shift 0..48, 24 each being none) is
// added; the result is folded by octaves so that shift + pitch stays within
// the chip's notes 13..108.
double TunedPartPitch(const MicroTuneTables& tables, int selection, int key, bool microTuneOn, int transpose,
                      int noteShift, int note);

}  // namespace vzor
