#pragma once
// The plug-in's parameter index map. Every stored state, the editor and the
// MIDI map rely on these numbers: they never change.

#include "dsp/fx_block.h"  // kFxParamsPerSlot

namespace vzor {

inline constexpr int kNumParams = 320;
inline constexpr int kNumSoundParams = 160;  // 0..159; 160..319 are their learned controllers

inline constexpr int kParamMasterVolume = 104;
inline constexpr int kParamMasterTune = 105;
inline constexpr int kParamPatchVolume = 106;
inline constexpr int kParamFxFirst = 107;  // slot s, value k: 107 + 9 s + k (k 0 = type)
inline constexpr int kParamFxLast = 151;
inline constexpr int kParamFxChainLock = 152;
inline constexpr int kParamFxBypassFirst = 153;  // 153..157, slots 1..5
inline constexpr int kParamAnalogOut = 158;
inline constexpr int kParamPolyphony = 159;
inline constexpr int kParamCcMapFirst = 160;  // 160 + i: the controller learned for parameter i

inline constexpr int kFxSlotCount = 5;
inline constexpr int kFxValuesPerSlot = 8;
inline constexpr int kFxTypeCount = 16;  // 0..15 on the type parameter; 13..15 select nothing

constexpr int FxTypeParam(int slot) { return kParamFxFirst + kFxParamsPerSlot * slot; }
constexpr int FxValueParam(int slot, int value) { return FxTypeParam(slot) + 1 + value; }
constexpr int FxBypassParam(int slot) { return kParamFxBypassFirst + slot; }

}  // namespace vzor
