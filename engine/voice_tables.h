#pragma once
// Fixed tables of the voice formulas: TX81Z level, velocity, key scaling,
// breath and detune responses in the units of the OPZ registers.

#include <array>
#include <cstdint>

namespace vzor {

// Total-level steps of an attenuation amount 0..255.
extern const std::array<std::uint8_t, 256> AttenuationCurve;
// OPZ AMD value of an amplitude depth sum 0..255.
extern const std::array<std::uint8_t, 256> AmdCurve;
// Indexed by velocity 0..127 (loud notes give small values).
extern const std::array<std::uint8_t, 128> VelocityCurve;
// Indexed by (key - 24) / 3 for keys 24..108.
extern const std::array<std::uint8_t, 29> KeyScaleCurve;
// [algorithm 0..7][operator 1..4 at 0..3]; non-zero also marks a carrier.
extern const std::array<std::array<std::int32_t, 4>, 8> CarrierAttenuation;
// Indexed by |breath pitch bias - 50|, at most 49.
extern const std::array<std::int32_t, 50> BreathBiasTable;
// The Performance delay effect: attenuation added per repeat by feedback
// 0..7, attenuation of the first repeat by delay level 0..99 (levels 0..6
// silent), and the attenuation of a velocity 0..127; the last two in 1/128.
extern const std::array<std::int32_t, 8> DelayFeedbackStep;
extern const std::array<std::int32_t, 100> DelayLevelTable;
extern const std::array<std::uint16_t, 128> VelocityAttenuation;
// [pitch band (pitch - 13) / 4][detune 0..14], in 1/64 semitone.
extern const std::array<std::array<std::int8_t, 15>, 24> DetuneTable;
// [bend range 0..12 semitones][bend position 0..127, 64 = centre], in 1/64
// semitone; columns 63 to 65 are a dead zone around the centre.
extern const std::array<std::array<std::int16_t, 128>, 13> PitchBendTable;

}  // namespace vzor
