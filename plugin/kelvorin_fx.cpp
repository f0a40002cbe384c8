// The effect settings as a whole: read as a block or an effects object, and
// applied through the parameters, so the host, the editor and the chain all
// hear of every value.
#include <cmath>
#include <mutex>

#include "dsp/effect_math.h"
#include "dsp/fx_knob_layout.h"
#include "plugin/kelvorin.h"

namespace {

// Applies stored effects through the plug-in's parameters.
class ParamTarget final : public vzor::FxParamTarget {
public:
  explicit ParamTarget(Kelvorin& plug) : plug_(plug) {}
  void setFxParameterNormalised(int index, double normalised) override { plug_.SetParameterValue(index, normalised); }
  void resetCurrentEffects() override { plug_.ResetCurrentEffects(); }
  void setFxBlockApplying(bool applying) override { plug_.SetFxBlockApplying(applying); }

private:
  Kelvorin& plug_;
};

}  // namespace

vzor::FxBlock Kelvorin::GetFxBlock() const {
  vzor::FxBlock block{};
  for (int i = 0; i < vzor::kFxBlockSize; ++i) {
    block[static_cast<size_t>(i)] = vzor::dsp::clampUnit(ParamNormalized(vzor::kParamFxFirst + i));
  }
  return block;
}

vzor::FxBlock Kelvorin::GetDefaultFxBlock() const {
  vzor::FxBlock block{};
  for (int i = 0; i < vzor::kFxBlockSize; ++i) {
    const kit::IParam* p = GetParam(vzor::kParamFxFirst + i);
    block[static_cast<size_t>(i)] = p ? vzor::dsp::clampUnit(p->GetDefault(true)) : 0.0;
  }
  return block;
}

nlohmann::json Kelvorin::GetEffectsJson() const {
  nlohmann::json effects = nlohmann::json::object();
  vzor::WriteEffectsJson(effects, GetFxBlock());
  return effects;
}

nlohmann::json Kelvorin::GetDefaultEffectsJson() const {
  nlohmann::json effects = nlohmann::json::object();
  vzor::WriteEffectsJson(effects, GetDefaultFxBlock());
  return effects;
}

void Kelvorin::ApplyFxBlock(const vzor::FxBlock& block, nlohmann::json* reply) {
  ParamTarget target(*this);
  vzor::ApplyFxBlock(target, block, reply);
}

int Kelvorin::ApplyEffectsJson(const nlohmann::json& effects, nlohmann::json& reply) {
  ParamTarget target(*this);
  return vzor::ApplyEffectsJson(target, effects, reply);
}

void Kelvorin::ResetCurrentEffects() {
  params_.fxHandover.requestResetCurrent();
  if (OnAudioThread()) params_.fxHandover.reconcile(engines_.effects, params_.fxSource);
}

void Kelvorin::ProvideEffectStorage() {
  // The editor, the host's automation thread and the idle tick may all get
  // here at once: one at a time, each reading the type in force under the
  // lock, so that the last one leaves the storage the stored type needs (two
  // at once could free a slot's new storage as stale). Never the audio thread.
  static std::mutex providing;
  std::lock_guard<std::mutex> lock(providing);
  for (int slot = 0; slot < vzor::kFxSlotCount; ++slot) engines_.effects.provideFor(slot, params_.fxSource.type(slot));
}

int Kelvorin::MapFxKnobToParam(int paramIdx) const {
  using namespace vzor;
  if (paramIdx < kParamFxFirst || paramIdx > kParamFxLast) return -1;
  const int slot = (paramIdx - kParamFxFirst) / kFxParamsPerSlot;
  double values[kFxValuesPerSlot];
  for (int i = 0; i < kFxValuesPerSlot; ++i) values[i] = ParamNormalized(FxValueParam(slot, i));
  // The type as its parameter holds it, truncated: 13 to 15 have no knobs.
  const double type = ParamValue(FxTypeParam(slot));
  return dsp::mapFxKnobToParam(paramIdx, std::isfinite(type) ? static_cast<int>(type) : -1, values);
}
