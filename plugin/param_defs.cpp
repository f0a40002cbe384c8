/*
 * Holds the range table of the parameters and turns entries into declarations. The table is filled
 * once, on the first lookup, from the voice engine's ranges and the fixed ones written here, and
 * is only read afterwards. A declaration takes its range and default from the table, while its
 * name, group, shape and choice texts are worked out from the index, so the range tests here must
 * agree with the index map.
 */
#include "plugin/param_defs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "engine/voice_params.h"

namespace vzor {
namespace {

std::array<ParamDef, kNumParams> gTable;
std::once_flag gBuilt;
const ParamDef kFallback{};

ParamDef Continuous(double min, double max, double def) { return {min, max, def, 1.0, kParamKindContinuous, 0, 0, 0, 0.0}; }
ParamDef Gain(double min, double max, double def) { return {min, max, def, 1.0, kParamKindContinuous, 0, 0, 1, 0.0}; }
ParamDef Enumerated(int choices, double def) {
  return {0.0, static_cast<double>(choices - 1), def, 1.0, kParamKindEnumerated, choices, 0, 0, 0.0};
}

void Fill() {
  for (int i = 0; i < kVoiceParamCount; ++i) {
    gTable[i] = Continuous(VoiceParamMin(i), VoiceParamMax(i), VoiceParamDefault(i));
  }
  gTable[kParamMasterVolume] = Gain(-30.0, 12.0, 0.0);
  gTable[kParamMasterTune] = Continuous(-64.0, 63.0, 0.0);
  gTable[kParamPatchVolume] = Gain(-12.0, 12.0, 0.0);
  for (int slot = 0; slot < kFxSlotCount; ++slot) {
    gTable[FxTypeParam(slot)] = Enumerated(kFxTypeCount, 0.0);
    // Values follow the type entry: slot 1, k 2 is 107 + 9 + 1 + 2 = 119.
    for (int k = 0; k < kFxValuesPerSlot; ++k) gTable[FxValueParam(slot, k)] = Continuous(0.0, 1.0, 0.0);
  }
  gTable[kParamFxChainLock] = Enumerated(2, 0.0);
  for (int slot = 0; slot < kFxSlotCount; ++slot) gTable[FxBypassParam(slot)] = Enumerated(2, 0.0);
  gTable[kParamAnalogOut] = Enumerated(2, 1.0);
  gTable[kParamPolyphony] = Enumerated(4, 1.0);
  // -1 lies below the MIDI controller numbers 0..127, so by default no controller is learned.
  for (int i = kParamCcMapFirst; i < kNumParams; ++i) gTable[i] = Continuous(-1.0, 127.0, -1.0);
}

const std::vector<std::string> kOffOn{"Off", "On"};

std::string SoundParamName(int index) {
  if (index < kCommonParamBase) {
    const int op = index / kOperatorParamCount + 1;
    return "OP" + std::to_string(op) + " " + OperatorParamTable[index % kOperatorParamCount].displayName;
  }
  if (index < kVoiceParamCount) return VoiceParamTable[index - kCommonParamBase].displayName;
  switch (index) {
    case kParamMasterVolume: return "Master Volume";
    case kParamMasterTune: return "Master Tune";
    case kParamPatchVolume: return "Patch Volume";
    case kParamFxChainLock: return "FX Chain Lock";
    case kParamAnalogOut: return "Analog Out";
    case kParamPolyphony: return "Polyphony";
    default: break;
  }
  if (index >= kParamFxFirst && index <= kParamFxLast) {
    // Undoes the 107 + 9 s + k layout: index 119 gives 12 / 9 = slot 1 and 12 % 9 = 3, hence "FX 2
    // P2". Slots are shown from 1, values from P0.
    const int slot = (index - kParamFxFirst) / kFxParamsPerSlot;
    const int k = (index - kParamFxFirst) % kFxParamsPerSlot;
    const std::string prefix = "FX " + std::to_string(slot + 1);
    return k == 0 ? prefix + " Type" : prefix + " P" + std::to_string(k - 1);
  }
  if (index >= kParamFxBypassFirst && index < kParamFxBypassFirst + kFxSlotCount) {
    return "FX " + std::to_string(index - kParamFxBypassFirst + 1) + " Bypass";
  }
  return {};
}

}  // namespace

void BuildParamDefTable() { std::call_once(gBuilt, Fill); }

// The unsigned comparison also catches negative indices: -1 becomes a huge number and gets the
// fallback. Building on demand spares callers an order of calls.
const ParamDef& GetParamDef(int index) {
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(kNumParams)) return kFallback;
  BuildParamDefTable();
  return gTable[index];
}

const std::vector<std::string>& FxTypeNames() {
  static const std::vector<std::string> names{
      "Off", "Synth Chorus", "Studio Chorus", "Digital Chorus", "Delay", "Phaser", "Flanger", "EQ",
      "Compressor", "Distortion", "Reverb", "Pitch Chorus", "Arpeggiator", "(reserved)", "(reserved)", "(reserved)"};
  return names;
}

ParamDeclaration DescribeParam(int index) {
  ParamDeclaration d;
  const ParamDef& def = GetParamDef(index);
  d.min = def.min;
  d.max = def.max;
  d.defaultValue = def.defaultValue;
  d.step = 1.0;
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(kNumParams)) return d;
  if (index >= kParamCcMapFirst) {
    d.name = "CC Map: " + SoundParamName(index - kParamCcMapFirst);
    d.group = "MIDI Learn";
    d.automatable = false;
    return d;
  }
  d.name = SoundParamName(index);
  // The tests run in index order and lean on each other: "up to kParamFxLast" means 107..151 only
  // because 104..106 were taken before.
  if (index < kCommonParamBase) {
    d.group = "OP" + std::to_string(index / kOperatorParamCount + 1);
  } else if (index < kVoiceParamCount) {
    d.group = VoiceParamTable[index - kCommonParamBase].group;
  } else if (index == kParamMasterVolume || index == kParamPatchVolume) {
    d.shape = ParamShape::Gain;
    d.step = 0.5;
  } else if (index == kParamMasterTune) {
    d.group = "Master";
  } else if (index <= kParamFxLast) {
    d.group = "Effects";
    if ((index - kParamFxFirst) % kFxParamsPerSlot == 0) {
      d.shape = ParamShape::Enumerated;
      d.choices = FxTypeNames();
    } else {
      d.step = 0.001;
    }
  } else {
    // What remains is 152..159, on/off switches except for Polyphony. The number of texts must
    // match the choices given in Fill.
    d.group = "Settings";
    d.shape = ParamShape::Enumerated;
    d.choices = index == kParamPolyphony ? std::vector<std::string>{"8", "16", "24", "32"} : kOffOn;
  }
  return d;
}

// Rounds to the nearest choice: 1.0 + 0.5 truncates to 1, the second choice, so 16 voices. NaN and
// both infinities count as 1.0. The wide clamp keeps the conversion to int defined for huge
// values, the narrow one holds the result to 8..32.
int PolyphonyVoicesFromValue(double value) {
  const double v = std::isfinite(value) ? value : 1.0;
  const int choice = static_cast<int>(std::clamp(v + 0.5, -1.0e6, 1.0e6)) + 1;
  return 8 * std::clamp(choice, 1, 4);
}

}  // namespace vzor
