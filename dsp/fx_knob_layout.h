#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "dsp/effect_type.h"

namespace vzor::dsp {

// One knob the editor shows for an effect type. paramOffset, enumIdx and
// enumCount form its visibility condition: the knob shows while value
// p[paramOffset] is at choice enumIdx of enumCount; paramOffset -1 means always.
struct FxKnob {
    std::int32_t offset = 0;  // the value p0..p7 the knob shows
    std::int32_t paramOffset = -1;
    std::int32_t enumIdx = 0;
    std::int32_t enumCount = 0;
};

struct FxKnobLayoutRow {
    std::int32_t knobCount = 0;
    std::array<FxKnob, 8> knobs{};
};

namespace detail {
constexpr FxKnobLayoutRow knobRow(std::initializer_list<FxKnob> knobs) {
    FxKnobLayoutRow row;
    for (const FxKnob& k : knobs) row.knobs[static_cast<std::size_t>(row.knobCount++)] = k;
    return row;
}
constexpr FxKnob always(std::int32_t p) { return FxKnob{p, -1, 0, 0}; }
}  // namespace detail

// The editor's knob layout per effect type 0 to 12, knobs in display order.
inline constexpr std::array<FxKnobLayoutRow, kEffectTypesWithLayout> kFxKnobLayout = [] {
    using detail::always;
    using detail::knobRow;
    const auto all8 = knobRow({always(0), always(1), always(2), always(3), always(4), always(5), always(6), always(7)});
    return std::array<FxKnobLayoutRow, kEffectTypesWithLayout>{
        knobRow({}),                                                             // Off
        knobRow({always(0), always(1), always(2), always(3)}),                   // Synth Chorus
        knobRow({always(0), always(1)}),                                         // Studio Chorus
        knobRow({always(0), always(1), always(5), always(6), always(2), always(3), always(4)}),  // Digital Chorus
        knobRow({always(0), FxKnob{1, 0, 0, 2}, FxKnob{2, 0, 1, 2}, always(3), always(4), always(5), always(6),
                 always(7)}),                                                    // Delay: time or note by mode
        all8,                                                                    // Phaser
        all8,                                                                    // Flanger
        knobRow({always(0), always(1), always(2), always(3), always(4), always(5)}),  // EQ
        knobRow({always(5), always(0), always(1), always(6), always(2), always(3), always(4)}),  // Compressor
        knobRow({always(0), always(1), always(2), always(3)}),                   // Distortion
        all8,                                                                    // Reverb
        all8,                                                                    // Pitch Chorus
        knobRow({always(0), always(1), always(2), always(3), always(4), always(5)}),  // Arpeggiator
    };
}();

// Whether a knob shows, given the slot's eight normalised values.
bool fxKnobVisible(const FxKnob& knob, const double slotValues[8]);

// A learned controller on an effect value means the n-th visible knob of the
// slot. paramIdx is a plug-in parameter 107..151, slotType the slot's type
// (its parameter's real value truncated), slotValues its eight normalised
// values. Returns the parameter the knob shows, or -1 (a type parameter, a
// type without that many visible knobs, or one outside 0..12).
int mapFxKnobToParam(int paramIdx, int slotType, const double slotValues[8]);

// The developer dump of the layout: {"layouts": [...], "numTypes": 13},
// indented by 2 with sorted keys, followed by a line feed.
nlohmann::json fxKnobLayoutJson();
std::string fxKnobLayoutDump();

}  // namespace vzor::dsp
