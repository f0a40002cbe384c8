/*
 * Moves the effect settings between a flat block of normalised numbers, a JSON object with one key
 * per setting, and the plug-in's parameters. Writing, reading and applying JSON walk the same
 * entry order and build their keys with one function, so a stored setting returns to the entry it
 * came from. Numbers are clamped on the way in from JSON and again when a block is applied.
 */
#include "dsp/fx_block.h"

#include "dsp/effect_math.h"

namespace vzor {

namespace {

constexpr int kSlots = kFxBlockSize / kFxParamsPerSlot;

// A JSON number of any kind, clamped; false for every other kind.
bool numberIn(const nlohmann::json& effects, const std::string& key, double& v) {
    const auto it = effects.find(key);
    if (it == effects.end() || !it->is_number()) return false;
    v = vzor::dsp::clampUnit(it->get<double>());
    return true;
}

void echo(nlohmann::json& reply, int index, double v) {
    if (!reply.is_object()) reply = nlohmann::json::object();
    reply[std::to_string(index)] = v;
}

// Keeps the block-apply flag raised exactly while the block is applied.
class BlockApplyScope {
public:
    explicit BlockApplyScope(FxParamTarget& target) : target_(target) { target_.setFxBlockApplying(true); }
    // Lowered in the destructor, so the flag also drops when an exception unwinds the apply, such
    // as a failed allocation in echo.
    ~BlockApplyScope() { target_.setFxBlockApplying(false); }
    BlockApplyScope(const BlockApplyScope&) = delete;
    BlockApplyScope& operator=(const BlockApplyScope&) = delete;

private:
    FxParamTarget& target_;
};

}  // namespace

std::string MakeFxParamKey(int slot, int k) {
    if (slot < 0 || slot >= kSlots || k < 0 || k >= kFxParamsPerSlot) return {};
    std::string key = "fx" + std::to_string(slot + 1);
    return k == 0 ? key + ".type" : key + ".p" + std::to_string(k - 1);
}

void WriteEffectsJson(nlohmann::json& out, const FxBlock& block) {
    if (!out.is_object()) out = nlohmann::json::object();
    for (int i = 0; i < kFxBlockSize; ++i) {
        // Entry 20 is slot 2, k 2, so its key is "fx3.p1"; as a parameter it is number 127.
        out[MakeFxParamKey(i / kFxParamsPerSlot, i % kFxParamsPerSlot)] = block[static_cast<std::size_t>(i)];
    }
}

void ReadEffectsJson(FxBlock& out, const nlohmann::json& effects, const FxBlock& defaults) {
    out = defaults;
    if (!effects.is_object()) return;
    for (int i = 0; i < kFxBlockSize; ++i) {
        double v = 0.0;
        if (numberIn(effects, MakeFxParamKey(i / kFxParamsPerSlot, i % kFxParamsPerSlot), v)) {
            out[static_cast<std::size_t>(i)] = v;
        }
    }
}

void ApplyFxBlock(FxParamTarget& target, const FxBlock& block, nlohmann::json* reply) {
    BlockApplyScope scope(target);
    target.resetCurrentEffects();
    // A slot's type is its entry k 0, so it is set ahead of that slot's eight values.
    for (int i = 0; i < kFxBlockSize; ++i) {
        const double v = vzor::dsp::clampUnit(block[static_cast<std::size_t>(i)]);
        target.setFxParameterNormalised(kFirstFxParam + i, v);
        if (reply != nullptr) echo(*reply, kFirstFxParam + i, v);
    }
}

// Unlike ApplyFxBlock, this neither raises the block-apply flag nor clears the current effects.
int ApplyEffectsJson(FxParamTarget& target, const nlohmann::json& effects, nlohmann::json& reply) {
    if (!effects.is_object()) return 0;
    for (int i = 0; i < kFxBlockSize; ++i) {
        double v = 0.0;  // every effect parameter's default
        // A failed lookup leaves v at 0, so an object without "fx1.type" sets the first slot's
        // type to Off.
        numberIn(effects, MakeFxParamKey(i / kFxParamsPerSlot, i % kFxParamsPerSlot), v);
        target.setFxParameterNormalised(kFirstFxParam + i, v);
        echo(reply, kFirstFxParam + i, v);
    }
    return kFxBlockSize;
}

}  // namespace vzor
