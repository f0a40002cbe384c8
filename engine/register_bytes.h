#pragma once
// How the values of a voice become OPZ register bytes: the per-operator
// byte builders, the coarse-frequency table and the LFO rate table.

#include <array>
#include <cstdint>

#include "engine/voice_params.h"

namespace vzor {

struct CoarseRatio {
  uint8_t mul;  // 0..15
  uint8_t dt2;  // 0..3
};

// The TX81Z's 64 frequency ratios as MUL and DT2, by the `frequency` value.
extern const std::array<CoarseRatio, 64> CoarseRatioTable;

// LFO rate register value (exponent << 4 | mantissa) for LFO speed 0..99.
extern const std::array<uint8_t, 100> LfoRateTable;

// Register 0x18 for a speed; out-of-range speeds clamped.
uint8_t LfoRateByte(int speed);

// Operator bytes; op = 1..4.
uint8_t OperatorReg40Byte(const VoiceParams& v, int op);  // DT1/MUL or fixed range/frequency
uint8_t OperatorReg80Byte(const VoiceParams& v, int op);  // rate scaling, fixed flag, AR
uint8_t OperatorRegA0Byte(const VoiceParams& v, int op);  // AM enable, D1R
uint8_t OperatorRegC0Byte(const VoiceParams& v, int op);  // DT2, D2R
uint8_t OperatorRegE0Byte(const VoiceParams& v, int op);  // D1L (inverted), RR

// Channel bytes.
uint8_t ChannelReg20Byte(const VoiceParams& v);  // output 1 on, feedback, algorithm
uint8_t ChannelReg38Byte(const VoiceParams& v);  // PMS, AMS
uint8_t LfoWaveSyncByte(const VoiceParams& v);   // register 0x1B

// The detune value 0..6 (shown -3..+3) as the chip's DT1 field.
uint8_t DetuneToDt1(int detune);

}  // namespace vzor
