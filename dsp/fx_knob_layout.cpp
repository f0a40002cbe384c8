/*
 * Decides which knobs of an effect slot show and turns a knob's place among them into a plug-in
 * parameter. The mapping walks the layout row in display order and asks the visibility test about
 * each knob it meets, so a mode value can change the target. The JSON dump reads the same table
 * without any slot values.
 */
#include "dsp/fx_knob_layout.h"

#include "dsp/effect_math.h"
#include "dsp/fx_block.h"

namespace vzor::dsp {

namespace {
constexpr int kLastFxParam = kFirstFxParam + kFxBlockSize - 1;
}  // namespace

bool fxKnobVisible(const FxKnob& knob, const double slotValues[8]) {
    if (knob.paramOffset < 0 || knob.enumCount <= 1) return true;
    // An offset past 7 would read beyond the eight slot values, so such a knob stays hidden.
    if (knob.paramOffset > 7) return false;
    return choice(slotValues[knob.paramOffset], knob.enumCount - 1) == knob.enumIdx;
}

int mapFxKnobToParam(int paramIdx, int slotType, const double slotValues[8]) {
    if (paramIdx < kFirstFxParam || paramIdx > kLastFxParam) return -1;
    const int base = (paramIdx - kFirstFxParam) / kFxParamsPerSlot * kFxParamsPerSlot;
    // The slot's type parameter gives n = -1 and is refused below.
    const int n = (paramIdx - kFirstFxParam) % kFxParamsPerSlot - 1;
    if (slotType < 0 || slotType >= kEffectTypesWithLayout || n < 0) return -1;
    const FxKnobLayoutRow& row = kFxKnobLayout[static_cast<std::size_t>(slotType)];
    int visible = 0;
    for (int i = 0; i < row.knobCount; ++i) {
        const FxKnob& knob = row.knobs[static_cast<std::size_t>(i)];
        if (!fxKnobVisible(knob, slotValues)) continue;
        // n counts visible knobs from 0. Digital Chorus orders them 0, 1, 5, 6, 2, 3, 4, so
        // parameter 110 in the first slot has n = 2 and yields 107 + 1 + 0 + 5 = 113.
        if (visible == n) return knob.offset < 0 ? -1 : kFirstFxParam + 1 + base + knob.offset;
        ++visible;
    }
    return -1;
}

nlohmann::json fxKnobLayoutJson() {
    nlohmann::json layouts = nlohmann::json::array();
    for (int t = 0; t < kEffectTypesWithLayout; ++t) {
        const FxKnobLayoutRow& row = kFxKnobLayout[static_cast<std::size_t>(t)];
        nlohmann::json knobs = nlohmann::json::array();
        for (int i = 0; i < row.knobCount; ++i) {
            const FxKnob& k = row.knobs[static_cast<std::size_t>(i)];
            nlohmann::json knob = {{"offset", k.offset}};
            if (k.paramOffset >= 0) {
                knob["visibleWhen"] = {
                    {"enumCount", k.enumCount}, {"enumIdx", k.enumIdx}, {"paramOffset", k.paramOffset}};
            }
            knobs.push_back(std::move(knob));
        }
        layouts.push_back({{"knobs", std::move(knobs)}, {"type", t}});
    }
    return {{"layouts", std::move(layouts)}, {"numTypes", kEffectTypesWithLayout}};
}

std::string fxKnobLayoutDump() {
    return fxKnobLayoutJson().dump(2) + "\n";
}

}  // namespace vzor::dsp
