#pragma once

#include <cmath>
#include <cstdint>

namespace vzor::dsp {

// Effect type numbers as the type parameter's choices give them. 13 to 15
// exist in that list but select nothing, like Off.
enum EffectType : std::uint8_t {
    kEffectOff = 0,
    kEffectSynthChorus = 1,
    kEffectStudioChorus = 2,
    kEffectDigitalChorus = 3,
    kEffectDelay = 4,
    kEffectPhaser = 5,
    kEffectFlanger = 6,
    kEffectEq = 7,
    kEffectCompressor = 8,
    kEffectDistortion = 9,
    kEffectReverb = 10,
    kEffectPitchChorus = 11,
    kEffectArpeggiator = 12,
};

inline constexpr int kEffectTypeChoices = 16;   // entries of the type parameter
inline constexpr int kEffectTypesWithLayout = 13;  // 0 to 12

// The type a type parameter's real value (0 to 15) selects: truncated, and
// anything but 1 to 12 (NaN included) is Off.
inline std::uint8_t effectTypeFromParamValue(double value) {
    if (!(value >= 1.0 && value < 13.0)) return kEffectOff;
    return static_cast<std::uint8_t>(static_cast<int>(value));
}

// The choice a normalised type value steps to (the type parameter has 16
// choices): nearest to 15 x v, halves away from zero.
inline int effectTypeChoiceFromNormalised(double v) {
    const double c = v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
    return static_cast<int>(std::round(c * (kEffectTypeChoices - 1)));
}

}  // namespace vzor::dsp
