/*
 * Checks, converts and scales down Performance records. IsValid joins the parts rule, the effect
 * rule and its own range checks into one verdict on a whole state. The effect converters move
 * between memory order and SysEx order, while ProjectPerformanceForHardware and PartVoicesToBytes
 * derive smaller forms of the data. Nothing here takes a lock, so a caller sharing a record
 * between threads must guard it for the whole call.
 */
#include "performance/performance_state.h"

#include <algorithm>
#include <cstring>

namespace vzor {
namespace {

// Limits of the effect block in memory order (chord bytes: 49 no note).
constexpr uint8_t kEffectMax[kChordBytesOffset] = {127, 48, 7, 99, 1, 3, 99};

// Tables 2 to 12 count as present without a lookup; only 0 and 1 depend on what the state's tuning
// holds.
bool ChoiceOfTablePresent(const PerformanceState& state) {
  const int table = state.pced.microTuneTable;
  if (table >= 2 && table <= 12) return true;
  return state.tuning.IsPresent(table == 0 ? kOctaveTable : table == 1 ? kFullTable : -1);
}

}  // namespace

void InitVoiceParams(VoiceParams& voice) {
  voice.fill(0);
  DefaultVoiceParams(voice);
}

PerformanceState::PerformanceState() {
  for (VoiceParams& voice : partVoices) InitVoiceParams(voice);
  // programTable has no initializer in the struct, so this loop is what gives its 128 bytes
  // defined values.
  for (int i = 0; i < 128; ++i) programTable[i] = static_cast<uint8_t>(i);
}

InternalVoiceBank::InternalVoiceBank() {
  for (VoiceParams& voice : voices) InitVoiceParams(voice);
}

// Refuses every slot until received is set, although the constructor has already filled the voices
// with defaults. The pointer leads into the bank itself and must not outlive it.
const VoiceParams* InternalVoiceBank::Voice(int slot) const {
  if (!received || slot < 0 || slot >= 32) return nullptr;
  return &voices[static_cast<size_t>(slot)];
}

bool PartsFitPolyphony(const PcedRecord& record, int voices) {
  int sum = 0;
  for (const PerformancePart& p : record.parts) {
    if (p.maxNotes > voices) return false;
    sum += p.maxNotes;
  }
  return sum <= voices;
}

bool ArePerformancePartsValid(const PcedRecord& record, int limit) {
  if (limit < kUnitVoices || limit > kMaxPerformanceNotes) return false;
  int sum = 0;
  for (const PerformancePart& p : record.parts) {
    if (p.maxNotes > kMaxPerformanceNotes || p.voiceNumber > kMaxVoiceNumber || p.receiveChannel > 16 ||
        p.lowNote > 127 || p.highNote > 127 || p.detune > 14 || p.noteShift > 48 || p.volume > 99 ||
        p.output > 3 || p.lfoSelect > 3) {
      return false;
    }
  }
  for (const PerformancePart& p : record.parts) {
    if (p.maxNotes > limit) return false;
    sum += p.maxNotes;
  }
  if (sum > limit) return false;
  if (record.microTuneTable > 12 || record.effectSelect > 3 || record.microTuneKey > 11) return false;
  for (char c : record.name) {
    const auto u = static_cast<unsigned char>(c);
    // A zero byte fails here, so a short name must be padded with spaces, not terminated.
    if (u < 32 || u > 127) return false;
  }
  return true;
}

bool IsValidEffectData(const EffectData& effect) {
  for (int i = 0; i < kEffectDataSize; ++i) {
    const uint8_t max = i < kChordBytesOffset ? kEffectMax[i] : kNoChordNote;
    if (effect.bytes[static_cast<size_t>(i)] > max) return false;
  }
  return true;
}

bool PerformanceState::IsValid(const PerformanceState& state) {
  // This comes first because it bounds microTuneTable to 0..12, so the table lookup at the end
  // never asks for table -1.
  if (!ArePerformancePartsValid(state.pced, kMaxPerformanceNotes)) return false;
  if (!IsValidEffectData(state.effect)) return false;
  if (state.controllerReceiveMode > 17 || state.pitchBendReceiveMode > 17) return false;
  for (int8_t pan : state.pan) {
    if (pan < -100 || pan > 100) return false;
  }
  for (uint8_t entry : state.programTable) {
    if (entry > kMaxProgramTarget) return false;
  }
  // A part that sounds under a user table needs that table.
  for (const PerformancePart& p : state.pced.parts) {
    if (p.maxNotes > 0 && p.microTune != 0 && !ChoiceOfTablePresent(state)) return false;
  }
  return true;
}

// The classes split at 50 inclusive: -50 gives 1, -49 to 49 give 3, 50 gives 2. The result is
// never 0.
uint8_t PanToOutput(int pan) {
  if (pan < -100) return 1;
  pan = std::min(pan, 100);
  if (pan <= -50) return 1;
  if (pan >= 50) return 2;
  return 3;
}

int OutputToPan(int output) {
  if (output == 1) return -100;
  if (output == 2) return 100;
  return 0;
}

int EffectivePartPan(const PerformanceState& state, int part) {
  if (part < 0 || part >= kPartCount) return 0;
  const int pan = std::clamp<int>(state.pan[part], -100, 100);
  const int output = state.pced.parts[part].output;
  // Output 0 names no side, so the stored pan stands. With pan 70, output 2 agrees and 70 is kept;
  // output 1 contradicts it and gives -100, output 3 gives 0.
  if (output != 0 && output != PanToOutput(pan)) return OutputToPan(output);
  return pan;
}

void EffectDataToSysEx(const EffectData& effect, uint8_t (&out)[kEffectDataSize]) {
  std::memcpy(out, effect.bytes.data(), kEffectDataSize);
  out[4] = effect.bytes[kPanSelect];
  out[5] = effect.bytes[kPanDirection];
}

bool DecodeEffectData(const uint8_t* bytes, size_t size, EffectData& out) {
  if (bytes == nullptr || size != kEffectDataSize) return false;
  EffectData decoded;
  std::memcpy(decoded.bytes.data(), bytes, kEffectDataSize);
  // The swap has to precede the check, because kEffectMax is in memory order: a select of 3
  // arrives in byte 4, where it would fail the limit of 1 meant for direction.
  decoded.bytes[kPanDirection] = bytes[5];
  decoded.bytes[kPanSelect] = bytes[4];
  if (!IsValidEffectData(decoded)) return false;
  out = decoded;
  return true;
}

PcedRecord ProjectPerformanceForHardware(const PcedRecord& record) {
  int sum = 0;
  bool fits = true;
  for (const PerformancePart& p : record.parts) {
    sum += p.maxNotes;
    if (p.maxNotes > kUnitVoices) fits = false;
  }
  // An all-off record also returns here, so sum is above eight from here on.
  if (fits && sum <= kUnitVoices) return record;

  // Largest-remainder share of the unit's eight voices; every part with
  // notes keeps at least one.
  int a[kPartCount] = {};
  int r[kPartCount] = {};
  int total = 0;
  for (int i = 0; i < kPartCount; ++i) {
    const int m = record.parts[i].maxNotes;
    if (m == 0) continue;
    // Notes 9, 3, 3 sum to 15: the floors are 4, 1, 1 with remainders 12, 9, 9. The two voices
    // left go to the first part, then the second, giving 5, 2, 1.
    const int q = kUnitVoices * m / sum;
    a[i] = std::max(1, q);
    r[i] = kUnitVoices * m - sum * q;
    total += a[i];
  }
  while (total < kUnitVoices) {
    int best = -1;
    for (int i = 0; i < kPartCount; ++i) {
      const int m = record.parts[i].maxNotes;
      if (m == 0 || a[i] >= m || a[i] >= kUnitVoices) continue;
      if (best < 0 || r[i] > r[best]) best = i;  // ties stay with the lower part
    }
    if (best < 0) break;
    ++a[best];
    r[best] = -1;
    ++total;
  }
  // Raising zero shares to one can overshoot: 25 notes and seven parts of 1 start at 6 plus 7, so
  // the largest share gives up five voices, one at a time.
  while (total > kUnitVoices) {
    int best = -1;
    for (int i = 0; i < kPartCount; ++i) {
      if (a[i] > 1 && (best < 0 || a[i] > a[best])) best = i;
    }
    if (best < 0) break;
    --a[best];
    --total;
  }
  PcedRecord projected = record;
  for (int i = 0; i < kPartCount; ++i) projected.parts[i].maxNotes = static_cast<uint8_t>(std::min(a[i], kUnitVoices));
  return projected;
}

void PartVoicesToBytes(const PerformanceState& state, uint8_t (&out)[kPartVoiceBytes]) {
  size_t at = 0;
  for (const VoiceParams& voice : state.partVoices) {
    // Values outside 0..255 wrap: 300 becomes 44 and -1 becomes 255.
    for (int32_t value : voice) out[at++] = static_cast<uint8_t>(value & 0xFF);
  }
}

}  // namespace vzor
