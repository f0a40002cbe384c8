#pragma once
// The 104 values of a voice in the TX81Z's own units, the two tables that
// describe them, and the small operations every user of voices goes through.

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vzor {

inline constexpr int kOperatorCount = 4;
inline constexpr int kOperatorParamCount = 19;   // rows per operator
inline constexpr int kCommonParamCount = 28;     // rows common to the voice
inline constexpr int kCommonParamBase = kOperatorCount * kOperatorParamCount;  // 76
inline constexpr int kVoiceParamCount = kCommonParamBase + kCommonParamCount;  // 104

inline constexpr int kVcedSize = 93;  // VCED body without the operator mask
inline constexpr int kAcedSize = 23;
inline constexpr int kVcedOperatorStride = 13;
inline constexpr int kAcedOperatorStride = 5;

// Index op x 19 + row for operator op (0 = operator 1), 76 + row for the
// common values. Plain data: every holder keeps its own copy.
using VoiceParams = std::array<std::int32_t, kVoiceParamCount>;

// Where a value travels in the TX81Z's records.
enum class VoiceParamBlock : std::uint8_t { Vced = 0, Aced = 1, None = 2 };

struct OperatorParamRow {
  const char* identifier;   // snake case, used in voice-file keys
  const char* displayName;
  const char* group;
  VoiceParamBlock block;
  std::int16_t byteIndex;   // inside the operator's section; -1 for None
  std::int16_t min;
  std::int16_t max;
  std::int16_t defaults[kOperatorCount];  // operators 1 to 4
  std::int16_t displayOffset;             // added when shown
};

struct VoiceParamRow {
  const char* identifier;
  const char* displayName;
  const char* group;
  VoiceParamBlock block;
  std::int16_t byteIndex;   // inside the whole record
  std::int16_t min;
  std::int16_t max;
  std::int16_t defaultValue;
};

extern const std::array<OperatorParamRow, kOperatorParamCount> OperatorParamTable;
extern const std::array<VoiceParamRow, kCommonParamCount> VoiceParamTable;

// The range of every index 0 to 103, as its row gives it: looked up inline,
// since the formulas clamp each value they read.
struct VoiceParamLimits {
  std::int16_t min;
  std::int16_t max;
};
extern const std::array<VoiceParamLimits, kVoiceParamCount> VoiceParamLimitTable;

// Rows of OperatorParamTable, for code that names one value.
enum OperatorParamRowIndex : int {
  kOpEnable = 0, kOpWaveform, kOpFixedFrequency, kOpFixedFrequencyRange,
  kOpFrequency, kOpFrequencyFine, kOpDetune, kOpOutputLevel,
  kOpKeyVelocitySensitivity, kOpAttackRate, kOpDecay1Rate, kOpDecay1Level,
  kOpDecay2Rate, kOpReleaseRate, kOpEgShift, kOpRateScaling, kOpLevelScaling,
  kOpEgBiasSensitivity, kOpAmplitudeModEnable,
};

// Voice indices of the common values (76 + row of VoiceParamTable).
enum CommonParamIndex : int {
  kAlgorithm = kCommonParamBase, kFeedback, kLfoWave, kLfoSync, kLfoSpeed,
  kLfoDelay, kLfoPitchModDepth, kPitchModSensitivity, kLfoAmpModDepth,
  kAmpModSensitivity, kModWheelPitch, kModWheelAmplitude, kFootPitch,
  kFootAmplitude, kBreathPitch, kBreathAmplitude, kBreathPitchBias,
  kBreathEgBias, kPolyMono, kPortamentoMode, kPortamentoTime,
  kPortamentoFootSwitch, kSustain, kPitchBendRange, kTranspose, kReverbRate,
  kChorus, kFootVolume,
};

// Voice index of row `row` of operator `op` (1 to 4).
constexpr int OperatorParamIndex(int op, int row) {
  return (op - 1) * kOperatorParamCount + row;
}

// Section of operator op (1 to 4) in the VCED and ACED records, which store
// the operators in the order 4, 2, 3, 1. -1 outside 1 to 4.
int VoiceRecordSlot(int op);

// Block and byte of a value inside a whole VCED or ACED record (operator
// sections resolved); block None with byte -1 for the on/off switches and
// for indices outside 0 to 103.
struct VoiceParamLocation {
  VoiceParamBlock block;
  int byte;
};
VoiceParamLocation VoiceParamRecordLocation(int index);

void DefaultVoiceParams(VoiceParams& voice);

// 0 outside 0 to 103.
int GetVoiceParam(const VoiceParams& voice, int index);

// Stores the value clamped to its row's range; false (nothing stored) for
// an index outside 0 to 103, else whether the stored value changed.
bool SetVoiceParam(VoiceParams& voice, int index, int value);

// Row limits and default of index 0 to 103 (0 outside).
inline int VoiceParamMin(int index) {
  return static_cast<unsigned>(index) < static_cast<unsigned>(kVoiceParamCount)
             ? VoiceParamLimitTable[static_cast<std::size_t>(index)].min
             : 0;
}
inline int VoiceParamMax(int index) {
  return static_cast<unsigned>(index) < static_cast<unsigned>(kVoiceParamCount)
             ? VoiceParamLimitTable[static_cast<std::size_t>(index)].max
             : 0;
}
int VoiceParamDefault(int index);

// Builds a voice from a 93-byte VCED body and an optional 23-byte ACED body
// (null: the ACED values keep their defaults). Out-of-range bytes are
// clamped and counted in *clampCount when it is given.
void VoiceParamsFromVced(const std::uint8_t* vced, const std::uint8_t* aced,
                         VoiceParams& out, int* clampCount);

// The voice held by the 104 voice parameter values of the plug-in: each
// rounded half away from zero and clamped to its row.
void VoiceParamsFromParamValues(const double* values, VoiceParams& out);

// "op1.attack_rate" .. "op4.amplitude_mod_enable", "voice.algorithm" ..
// "voice.foot_volume"; empty outside 0 to 103.
std::string VoiceParamJsonKey(int index);

// The voice object of a voice file from the 104 voice parameter values:
// each rounded half away from zero, not clamped.
nlohmann::json VoiceParamsToJson(const double* values);

// TX81Z parameter number of an operator value for a VCED or ACED parameter
// change; -1 for the on/off switch and for arguments out of range.
int VoiceParamSysExNumber(int op, int row);

// Operators switched on: operator 1 is bit 3 (8) down to operator 4 bit 0.
int OperatorEnableMask(const VoiceParams& voice);

}  // namespace vzor
