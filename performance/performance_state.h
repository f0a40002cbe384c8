#pragma once
// The Performance as one plain fixed-size record, and its companions: the
// unit's stored Performances and its internal voices as last received.
//
// Every record here is plain data (fixed arrays, no pointer, no owned
// memory): PerformanceState is copied whole between the UI side and the
// audio thread, into files, the restore point and the plug-in state, so it
// must never grow a pointer or a string. The records hold no lock; their
// holders guard them (the plug-in's copies under stateMutex).

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/micro_tuning.h"
#include "engine/voice_params.h"

namespace vzor {

inline constexpr int kPartCount = 8;
inline constexpr int kMaxPerformanceNotes = 32;  // voices of four chips
inline constexpr int kUnitVoices = 8;             // what the TX81Z itself plays
inline constexpr int kMaxVoiceNumber = 159;       // I01..D32
inline constexpr int kMaxProgramTarget = 183;     // I01..D32, then PF01..PF24
inline constexpr int kPerformanceNameLength = 10;
inline constexpr int kEffectDataSize = 55;
inline constexpr int kChordBytesOffset = 7;
inline constexpr int kChordBytes = 48;
inline constexpr int kNoChordNote = 49;
inline constexpr size_t kPartVoiceBytes = kPartCount * kVoiceParamCount;  // 832

// One part (the unit's "instrument"), in TX81Z units.
struct PerformancePart {
  uint8_t maxNotes = 0;        // 0..32; 0 switches the part off
  uint8_t voiceNumber = 0;     // 0..159
  uint8_t receiveChannel = 0;  // 0..15, 16 omni
  uint8_t lowNote = 0;
  uint8_t highNote = 127;
  uint8_t detune = 7;      // 7 none
  uint8_t noteShift = 24;  // 24 none
  uint8_t volume = 99;
  uint8_t output = 3;      // 0 off, 1 I, 2 II, 3 I+II
  uint8_t lfoSelect = 3;   // 0 off, 1 LFO 1, 2 LFO 2, 3 vibrato
  uint8_t microTune = 0;
};

// The decoded PCED.
struct PcedRecord {
  PerformancePart parts[kPartCount];
  uint8_t microTuneTable = 0;  // 0 octave, 1 full, 2..12 presets
  uint8_t assignMode = 0;      // 0 normal, 1 alternate
  uint8_t effectSelect = 0;    // 0 off, 1 delay, 2 pan, 3 chord
  uint8_t microTuneKey = 0;    // C..B
  char name[kPerformanceNameLength] = {'V', 'Z', 'O', 'R', ' ', 'P', 'E', 'R', 'F', ' '};  // no terminator
};

// Byte indices of the effect block in memory order. The SysEx order (the
// effect bulk, the editor and the edit commands) exchanges bytes 4 and 5.
enum EffectByte : int {
  kDelayTime = 0, kDelayPitchShift = 1, kDelayFeedback = 2, kDelayLevel = 3,
  kPanDirection = 4, kPanSelect = 5, kPanRange = 6,
};

struct EffectData {
  std::array<uint8_t, kEffectDataSize> bytes = Defaults();

  static constexpr std::array<uint8_t, kEffectDataSize> Defaults() {
    std::array<uint8_t, kEffectDataSize> b{};
    b[kDelayPitchShift] = 24;
    b[kDelayLevel] = 99;
    for (int i = kChordBytesOffset; i < kEffectDataSize; ++i) b[static_cast<size_t>(i)] = kNoChordNote;
    return b;
  }
};

// Where a part's voice came from.
struct PartSource {
  char path[224] = {};         // NUL-terminated library path, "builtin:init", or empty
  char hardwareName[11] = {};  // NUL-terminated unit voice name, or empty
  bool edited = false;
};

struct PerformanceState {
  PcedRecord pced;
  EffectData effect;
  // Spelled-out alignment bytes, always zero: copies, comparisons and the
  // saved bytes never carry indeterminate padding.
  uint8_t reserved0[3] = {};
  std::array<VoiceParams, kPartCount> partVoices;
  MicroTuneTables tuning;
  uint8_t reserved1[2] = {};
  // Which parts take controllers and channel pressure (resp. pitch bend):
  // 0 none, 1 on their receive channel, 2..17 also on channel value - 1.
  uint32_t controllerReceiveMode = 1;
  uint32_t pitchBendReceiveMode = 1;
  int8_t pan[kPartCount] = {};  // -100 (I) .. +100 (II)
  PartSource sources[kPartCount];
  bool multiTimbral = true;
  bool lfoOwn[kPartCount] = {};
  uint8_t programTable[128];  // program number -> 0..183
  uint8_t reserved2[3] = {};

  PerformanceState();

  static bool IsValid(const PerformanceState& state);
};

// The unit's stored Performances as last received (PMEM bulk).
struct PerformanceBank {
  uint8_t raw[2432] = {};
  PcedRecord records[32];
  bool slotValid[32] = {};
  bool received = false;
};

// The unit's internal voices as last received (VMEM bulk).
struct InternalVoiceBank {
  uint8_t raw[4096] = {};
  std::array<VoiceParams, 32> voices;
  bool received = false;

  InternalVoiceBank();
  // Slot 0..31 once a bank has arrived, else null.
  const VoiceParams* Voice(int slot) const;
};

// Records copied whole between threads and into files.
static_assert(std::is_trivially_copyable_v<PerformanceState>);
static_assert(std::has_unique_object_representations_v<PerformanceState>, "PerformanceState has hidden padding");
static_assert(std::is_trivially_copyable_v<PcedRecord>);
static_assert(std::is_trivially_copyable_v<EffectData>);
static_assert(std::is_trivially_copyable_v<PartSource>);
static_assert(std::is_trivially_copyable_v<PerformanceBank>);
static_assert(std::is_trivially_copyable_v<InternalVoiceBank>);
static_assert(sizeof(PerformancePart) == 11);
static_assert(sizeof(PcedRecord) == 102);
static_assert(sizeof(EffectData) == 55);
static_assert(sizeof(PartSource) == 236);

// Zeroes a voice and fills the default voice.
void InitVoiceParams(VoiceParams& voice);

// The parts' half of the validity rule; limit is the voice budget 8..32.
bool ArePerformancePartsValid(const PcedRecord& record, int limit);
bool IsValidEffectData(const EffectData& effect);
// Every part's max notes and their sum fit the voice count.
bool PartsFitPolyphony(const PcedRecord& record, int voices);

// Pan classes: the output assign a pan stands for, and the pan an output
// assign stands for.
uint8_t PanToOutput(int pan);
int OutputToPan(int output);
// The pan shown for a part: an output assign that contradicts the stored
// pan wins.
int EffectivePartPan(const PerformanceState& state, int part);

void EffectDataToSysEx(const EffectData& effect, uint8_t (&out)[kEffectDataSize]);
// The 55 bytes in SysEx order back into memory order, every range checked
// first; a failure leaves the output as it was.
bool DecodeEffectData(const uint8_t* bytes, size_t size, EffectData& out);

// The record as the unit, with its eight voices, receives it.
PcedRecord ProjectPerformanceForHardware(const PcedRecord& record);

// The eight part voices, part-major, each value's low byte.
void PartVoicesToBytes(const PerformanceState& state, uint8_t (&out)[kPartVoiceBytes]);

}  // namespace vzor
