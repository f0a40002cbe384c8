#include "engine/micro_tuning.h"

#include <algorithm>
#include <cmath>

namespace vzor {
namespace {

// Offsets of the preset tunings "2 Pure (major)" .. "8 Vallotti & Young" in
// 1/64 semitone, by scale degree; rows 3..6 count the degree from the
// micro-tune key, rows 7..9 from C.
constexpr int kFirstPresetRow = 3;
constexpr int8_t kPresetRows[7][12] = {
    {10, -9, 13, 20, 1, 9, -10, 11, -8, 0, 21, 3},    // 3 pure major
    {10, -9, -1, 20, 1, 9, -10, 11, -8, 0, 21, 3},    // 4 pure minor
    {7, -9, 2, 13, -2, 9, -7, 4, -11, 0, 11, -4},     // 5 mean tone
    {-4, 5, -1, -8, 1, -5, 4, -3, 6, 0, -6, 3},       // 6 Pythagorean
    {8, 1, 3, 4, 1, 6, 0, 5, 3, 0, 5, 3},             // 7 Werckmeister
    {7, 0, 2, 3, -2, 5, 0, 4, 2, 0, 4, -1},           // 8 Kirnberger
    {4, 0, 1, 3, -1, 5, -1, 3, 1, 0, 4, -3},          // 9 Vallotti & Young
};
// Every row leaves A (degree 9 from C) in its place relative to the others;
// the result subtracts A's own offset so that A keeps its equal pitch.
static_assert(kPresetRows[0][9] == 0 && kPresetRows[6][9] == 0);

constexpr int kLowestChipNote = 13;
constexpr int kAboveHighestChipNote = 109;

constexpr int PositiveMod12(long long v) { return static_cast<int>(((v % 12) + 12) % 12); }

constexpr int16_t DefaultEntry(int kind, int index) {
  if (kind == kOctaveTable) return static_cast<int16_t>((60 + index) * 64);
  return static_cast<int16_t>(std::clamp(index, kLowestChipNote, 108) * 64);
}

bool PairValid(uint8_t note, uint8_t fine) { return note >= 13 && note <= 108 && fine <= 63; }

// Checks every (note, fine) pair first, then writes the whole table.
template <size_t N>
bool DecodePairs(const uint8_t* bytes, size_t size, int16_t (&out)[N]) {
  if (bytes == nullptr || size != 2 * N) return false;
  for (size_t i = 0; i < N; ++i) {
    if (!PairValid(bytes[2 * i], bytes[2 * i + 1])) return false;
  }
  for (size_t i = 0; i < N; ++i) out[i] = static_cast<int16_t>(bytes[2 * i] * 64 + bytes[2 * i + 1]);
  return true;
}

template <size_t N>
void EncodePairs(const int16_t (&table)[N], uint8_t* out) {
  for (size_t i = 0; i < N; ++i) {
    out[2 * i] = static_cast<uint8_t>((table[i] >> 6) & 0x7F);
    out[2 * i + 1] = static_cast<uint8_t>(table[i] & 63);
  }
}

}  // namespace

void MicroTuneTables::Reset(int kind) {
  if (kind == kOctaveTable) {
    for (int i = 0; i < kOctaveTableSize; ++i) octave[i] = DefaultEntry(kind, i);
    octavePresent = 1;
  } else if (kind == kFullTable) {
    for (int i = 0; i < kFullTableSize; ++i) full[i] = DefaultEntry(kind, i);
    fullPresent = 1;
  }
}

bool MicroTuneTables::SetEntry(int kind, int index, int value) {
  if (value < kMinKeyCode || value > kMaxKeyCode) return false;
  if (index < 0 || index >= MicroTuneTableSize(kind)) return false;
  if (!IsPresent(kind)) Reset(kind);
  (kind == kOctaveTable ? octave : full)[index] = static_cast<int16_t>(value);
  return true;
}

int MicroTuneTables::GetEntry(int kind, int index) const {
  if (!IsPresent(kind) || index < 0 || index >= MicroTuneTableSize(kind)) return -1;
  return (kind == kOctaveTable ? octave : full)[index];
}

bool MicroTuneTables::IsPresent(int kind) const {
  if (kind == kOctaveTable) return octavePresent != 0;
  if (kind == kFullTable) return fullPresent != 0;
  return false;
}

bool MicroTuneTables::EncodeOctave(uint8_t* out, size_t size) const {
  if (!octavePresent || out == nullptr || size != kOctaveTableBytes) return false;
  EncodePairs(octave, out);
  return true;
}

bool MicroTuneTables::LoadOctave(const uint8_t* bytes, size_t size) {
  if (!DecodePairs(bytes, size, octave)) return false;
  octavePresent = 1;
  return true;
}

bool MicroTuneTables::LoadFull(const uint8_t* bytes, size_t size) {
  if (!DecodeFullMicroTune(bytes, size, full)) return false;
  fullPresent = 1;
  return true;
}

int MicroTuneTableSize(int kind) {
  if (kind == kOctaveTable) return kOctaveTableSize;
  if (kind == kFullTable) return kFullTableSize;
  return 0;
}

int MicroTuneKindOfCommand(int commandKind) {
  if (commandKind == 24) return kOctaveTable;
  if (commandKind == 25) return kFullTable;
  return -1;
}

bool DecodeFullMicroTune(const uint8_t* bytes, size_t size, int16_t (&out)[kFullTableSize]) {
  return DecodePairs(bytes, size, out);
}

bool EncodeFullMicroTune(const int16_t (&table)[kFullTableSize], uint8_t* out, size_t size) {
  if (out == nullptr || size != kFullTableBytes) return false;
  EncodePairs(table, out);
  return true;
}

double MicroTunePresetPitch(int selection, double pitch, int key) {
  switch (selection) {
    case 10: return pitch + 0.5;
    case 11: return pitch * 0.5 + 36.0;   // note 72 keeps its pitch
    case 12: return pitch * 0.25 + 48.0;  // note 64 keeps its pitch
    default: break;
  }
  if (selection < 3 || selection > 9 || !std::isfinite(pitch)) return pitch;
  // Rows 3..6 are just scales of the key; 7..9 are well temperaments of C.
  const int c = selection <= 6 ? PositiveMod12(key) : 0;
  const int n = PositiveMod12(static_cast<long long>(std::clamp(std::round(pitch), -1e15, 1e15)));
  const int degree = (n - c + 12) % 12;
  const int aDegree = (9 - c + 12) % 12;
  const int8_t* row = kPresetRows[selection - kFirstPresetRow];
  return pitch + (row[degree] - row[aDegree]) / 64.0;
}

double TunedPartPitch(const MicroTuneTables& tables, int selection, int key, bool microTuneOn, int transpose,
                      int noteShift, int note) {
  // Tables are only ever read at a note within 0..127.
  const int n = std::clamp(note, 0, 127);
  double pitch = n;
  if (microTuneOn) {
    if (selection >= 2) {
      pitch = MicroTunePresetPitch(selection, n, key);
    } else if (selection == 0) {
      // The octave table holds the octave of note 60; every octave repeats it.
      pitch = tables.octave[n % 12] / 64.0 + (n / 12 - 5) * 12;
    } else if (selection == 1) {
      pitch = tables.full[n] / 64.0;
    }
  }
  const int shift = (std::clamp(transpose, 0, 48) - 24) + (std::clamp(noteShift, 0, 48) - 24);
  // Fold by whole octaves into the chip's notes; computed rather than looped
  // so that an absent table's zeros cost no more than a real entry.
  double sum = shift + pitch;
  if (sum < kLowestChipNote) {
    pitch += 12.0 * std::ceil((kLowestChipNote - sum) / 12.0);
  } else if (sum >= kAboveHighestChipNote) {
    pitch -= 12.0 * (std::floor((sum - kAboveHighestChipNote) / 12.0) + 1.0);
  }
  while (shift + pitch < kLowestChipNote) pitch += 12.0;
  while (shift + pitch >= kAboveHighestChipNote) pitch -= 12.0;
  return pitch;
}

}  // namespace vzor
