/*
 * Picks a voice for a note, splits a pitch into key code and fraction, and advances glides in
 * integer steps. The functions work on their arguments and a constant table, so keeping a result
 * is up to the caller. A time from PortamentoTimeFromCc fits the range that PortamentoStep looks
 * up.
 */
#include "engine/voice_slot.h"

#include <algorithm>
#include <cmath>

namespace vzor {

int AllocateVoice(const VoiceSlots& slots, uint32_t mask) {
  int best_free = -1;
  int best_busy = -1;
  for (int v = 0; v < kMaxVoices; ++v) {
    if ((mask >> v & 1u) == 0) continue;
    int& best = slots[v].Busy() ? best_busy : best_free;
    // Strictly smaller keeps the lower index on equal stamps.
    if (best < 0 || slots[v].stamp < slots[best].stamp) best = v;
  }
  return best_free >= 0 ? best_free : best_busy;
}

KeyCode PitchToKeyCode(double pitch) {
  // The negated test also sends NaN to the bottom of the range.
  if (!(pitch > 13.0)) return {0, 0};
  if (pitch >= 108.984375) return {126, 63};
  const int n = std::clamp(static_cast<int>(std::floor(pitch)), 13, 108);
  const int c = n - 13;
  const int octave = c / 12;
  const int s = c % 12;
  // Rounds to the nearest 1/64; the clamp holds pitch 60.995 at 63, where rounding alone would
  // give 64.
  const int fraction = std::clamp(static_cast<int>((pitch - n) * 64.0 + 0.5), 0, 63);
  // Adding s / 3 skips every fourth note code: pitch 60 has octave 3 and s 11, so 3 << 4 | 14.
  return {octave << 4 | (s + s / 3), fraction};
}

int PortamentoTimeFromCc(int value) {
  if (value < 0) return 0;
  return std::min(value, 127) * 100 / 128;
}

int64_t PortamentoStep(int64_t current, int64_t target, int time) {
  if (time <= 0) return target;
  const int64_t d = target - current;
  // Whole semitones left, a part of one counting whole on a downward glide.
  const int64_t semis = d >= 0 ? d / 256 : (-d + 255) / 256;
  // An upward glide with 1024 left has 4 semitones to go, so the table's step counts twice.
  const int64_t step = (semis / 4 + 1) * PortamentoStepTable[std::min(time, 99)];
  return d >= 0 ? std::min(current + step, target) : std::max(current - step, target);
}

const std::array<int32_t, 100> PortamentoStepTable = {
    0,   254, 243, 232, 211, 202, 193, 185, 178, 171, 165, 159, 153, 147, 141, 135, 130,
    125, 120, 115, 110, 106, 102, 98,  94,  91,  88,  85,  82,  79,  76,  74,  72,  70,
    68,  66,  64,  62,  60,  58,  56,  54,  53,  51,  49,  47,  46,  44,  42,  41,  39,
    38,  37,  36,  34,  33,  31,  30,  28,  27,  26,  25,  24,  23,  22,  21,  20,  19,
    18,  18,  17,  16,  16,  15,  14,  14,  13,  13,  12,  12,  11,  11,  10,  10,  9,
    9,   8,   8,   7,   7,   6,   6,   5,   5,   4,   4,   3,   3,   2,   1};

}  // namespace vzor
