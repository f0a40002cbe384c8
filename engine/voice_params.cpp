/*
 * Moves a voice between its flat array of 104 integers, the byte records, the plug-in's doubles
 * and JSON. Nearly everything starts by splitting an index: below 76 the quotient by 19 picks the
 * operator and the remainder its row, while from 76 up the index selects a common row. Both
 * loaders write the defaults first and then overlay clamped input, so a value without a source
 * still ends up defined. The functions keep no state and depend only on the constant tables and
 * their arguments.
 */
#include "engine/voice_params.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace vzor {
namespace {

bool InRange(int index) {
  // One unsigned comparison refuses negative indices as well.
  return static_cast<unsigned>(index) < static_cast<unsigned>(kVoiceParamCount);
}

// Reads the limit table without a bounds check, so callers must have passed InRange or be looping
// over 0 to 103.
int Clamp(int value, int index) {
  const VoiceParamLimits& limits = VoiceParamLimitTable[static_cast<std::size_t>(index)];
  if (value < limits.min) return limits.min;
  if (value > limits.max) return limits.max;
  return value;
}

// A parameter value rounded half away from zero, kept inside int32 so that
// a wild host value cannot overflow; not finite gives `fallback`.
int RoundParamValue(double value, int fallback) {
  // This test has to come first: NaN fails both comparisons below and would reach the cast, where
  // converting it to int is undefined.
  if (!std::isfinite(value)) return fallback;
  const double rounded = std::round(value);
  if (rounded <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (rounded >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<int>(rounded);
}

}  // namespace

int VoiceRecordSlot(int op) {
  switch (op) {
    case 4: return 0;
    case 2: return 1;
    case 3: return 2;
    case 1: return 3;
    default: return -1;
  }
}

VoiceParamLocation VoiceParamRecordLocation(int index) {
  if (!InRange(index)) return {VoiceParamBlock::None, -1};
  if (index >= kCommonParamBase) {
    const VoiceParamRow& row = VoiceParamTable[index - kCommonParamBase];
    return {row.block, row.byteIndex};
  }
  // Index 45, for example, is 2 x 19 + 7: row 7 of operator 3. That operator has slot 2, so a VCED
  // row's byte moves up by 26 and an ACED row's by 10.
  const OperatorParamRow& row = OperatorParamTable[index % kOperatorParamCount];
  const int slot = VoiceRecordSlot(index / kOperatorParamCount + 1);
  switch (row.block) {
    case VoiceParamBlock::Vced: return {row.block, row.byteIndex + kVcedOperatorStride * slot};
    case VoiceParamBlock::Aced: return {row.block, row.byteIndex + kAcedOperatorStride * slot};
    case VoiceParamBlock::None: break;
  }
  return {VoiceParamBlock::None, -1};
}

int VoiceParamDefault(int index) {
  if (!InRange(index)) return 0;
  if (index < kCommonParamBase) {
    return OperatorParamTable[index % kOperatorParamCount].defaults[index / kOperatorParamCount];
  }
  return VoiceParamTable[index - kCommonParamBase].defaultValue;
}

void DefaultVoiceParams(VoiceParams& voice) {
  for (int i = 0; i < kVoiceParamCount; ++i) voice[i] = VoiceParamDefault(i);
}

int GetVoiceParam(const VoiceParams& voice, int index) {
  return InRange(index) ? voice[index] : 0;
}

bool SetVoiceParam(VoiceParams& voice, int index, int value) {
  if (!InRange(index)) return false;
  const int clamped = Clamp(value, index);
  // Compares after clamping, so an excessive value sent to a parameter already at its maximum
  // counts as unchanged.
  const bool changed = voice[index] != clamped;
  voice[index] = clamped;
  return changed;
}

void VoiceParamsFromVced(const std::uint8_t* vced, const std::uint8_t* aced,
                         VoiceParams& out, int* clampCount) {
  DefaultVoiceParams(out);
  for (int i = 0; i < kVoiceParamCount; ++i) {
    const VoiceParamLocation where = VoiceParamRecordLocation(i);
    int value;
    if (where.block == VoiceParamBlock::Vced && vced != nullptr) {
      value = vced[where.byte];
    } else if (where.block == VoiceParamBlock::Aced && aced != nullptr) {
      value = aced[where.byte];
    } else {
      continue;  // the default stays
    }
    const int clamped = Clamp(value, i);
    // Only adds to the count, so the caller sets it to zero beforehand.
    if (clamped != value && clampCount != nullptr) ++*clampCount;
    out[i] = clamped;
  }
}

void VoiceParamsFromParamValues(const double* values, VoiceParams& out) {
  out.fill(0);
  DefaultVoiceParams(out);
  if (values == nullptr) return;
  for (int i = 0; i < kVoiceParamCount; ++i) {
    // out[i] still holds the default here, which makes it the fallback for a value that is not
    // finite.
    out[i] = Clamp(RoundParamValue(values[i], out[i]), i);
  }
}

std::string VoiceParamJsonKey(int index) {
  if (!InRange(index)) return {};
  if (index < kCommonParamBase) {
    std::string key = "op";
    key += static_cast<char>('1' + index / kOperatorParamCount);
    key += '.';
    key += OperatorParamTable[index % kOperatorParamCount].identifier;
    return key;
  }
  return std::string("voice.") + VoiceParamTable[index - kCommonParamBase].identifier;
}

nlohmann::json VoiceParamsToJson(const double* values) {
  nlohmann::json object = nlohmann::json::object();
  for (int i = 0; i < kVoiceParamCount; ++i) {
    const int value = values != nullptr ? RoundParamValue(values[i], VoiceParamDefault(i))
                                        : VoiceParamDefault(i);
    object[VoiceParamJsonKey(i)] = value;
  }
  return object;
}

int VoiceParamSysExNumber(int op, int row) {
  // The row is checked separately because row 19 of operator 1 would give index 19, a valid index
  // that belongs to operator 2.
  if (op < 1 || op > kOperatorCount || row < 0 || row >= kOperatorParamCount) return -1;
  const VoiceParamLocation where = VoiceParamRecordLocation(OperatorParamIndex(op, row));
  return where.block == VoiceParamBlock::None ? -1 : where.byte;
}

int OperatorEnableMask(const VoiceParams& voice) {
  int mask = 0;
  for (int op = 1; op <= kOperatorCount; ++op) {
    // Operators 1 and 3 alone give 8 + 2 = 10.
    if (voice[OperatorParamIndex(op, kOpEnable)] != 0) mask |= 8 >> (op - 1);
  }
  return mask;
}

}  // namespace vzor
