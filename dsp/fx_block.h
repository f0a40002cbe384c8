#pragma once

#include <array>
#include <string>

#include <nlohmann/json.hpp>

namespace vzor {

// The settings of the whole effect chain: the type and eight values of each of
// the five slots, normalised 0..1, slot after slot (entry 9 x slot + k is
// parameter 107 + 9 x slot + k; k 0 is the type as type / 15).
inline constexpr int kFxBlockSize = 45;
inline constexpr int kFirstFxParam = 107;
inline constexpr int kFxParamsPerSlot = 9;
using FxBlock = std::array<double, kFxBlockSize>;

// "fx<slot + 1>.type" for k 0, "fx<slot + 1>.p<k - 1>" for k 1 to 8; empty
// outside slot 0..4, k 0..8.
std::string MakeFxParamKey(int slot, int k);

// Sets the 45 members of out to the block's entries; other members stay. A
// value that is not an object becomes one.
void WriteEffectsJson(nlohmann::json& out, const FxBlock& block);

// out = defaults, then every member of effects that is a number, clamped to
// 0..1. Anything else (a missing member, another kind, effects not being an
// object) leaves the default. Never throws.
void ReadEffectsJson(FxBlock& out, const nlohmann::json& effects, const FxBlock& defaults);

// What applying stored effects needs of the plug-in object.
class FxParamTarget {
public:
    // Sets parameter index (107 to 151) to a normalised value through the kit,
    // so the host hears of it and the chain applies it.
    virtual void setFxParameterNormalised(int index, double normalised) = 0;
    // Clears the current effect of every slot.
    virtual void resetCurrentEffects() = 0;
    // While raised, the parameter changes are not counted as the user's edits.
    virtual void setFxBlockApplying(bool applying) = 0;

protected:
    ~FxParamTarget() = default;
};

// Applies a whole block: raises the block-apply flag, clears the current
// effects, sets parameters 107 to 151 in order (clamped), echoes each value
// into reply under its parameter number when reply is given, lowers the flag.
void ApplyFxBlock(FxParamTarget& target, const FxBlock& block, nlohmann::json* reply);

// Sets all 45 effect parameters from an effects object: each member that is a
// number (clamped), else the parameter's default (0); echoes every value into
// reply. Returns 45. An effects value that is not an object leaves the effects
// as they are and returns 0: a damaged file must not switch the chain off.
int ApplyEffectsJson(FxParamTarget& target, const nlohmann::json& effects, nlohmann::json& reply);

}  // namespace vzor
