// What a parameter change does, and how changes made off the audio thread
// reach the engine and the effect chain, which belong to the audio thread.
//
// A change on another thread only marks what changed: the parameter's bit in
// the dirty set (voice values, gains, Master Tune, Analog Out, polyphony) or
// the effect hand-over's counters. The audio thread takes the marks at the
// start of its next block and applies the parameters' current values then,
// so the last value stored is the one that sounds, whichever writer stored
// it. A change made on the audio thread itself applies at once. The output
// dip of an effect type change is still armed by the writer, before the
// mark, so that it covers the switch.

#include <algorithm>
#include <cmath>

#include "dsp/effect_type.h"
#include "editor/message_tags.h"
#include "editor/param_real_value.h"
#include "plugin/audio_thread_scope.h"
#include "plugin/kelvorin.h"
#include "plugin/param_defs.h"

namespace {

constexpr double kLn10Over20 = 0.1151292546497;  // ln(10) / 20

int RoundHalfAway(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(std::round(value), -2.0e9, 2.0e9));
}

}  // namespace

bool Kelvorin::OnAudioThread() const { return vzor::tAudioOwner == this; }

void Kelvorin::MarkDirty(int index) {
  params_.dirty[static_cast<size_t>(index / 64)].fetch_or(uint64_t{1} << (index % 64), std::memory_order_release);
}

void Kelvorin::ApplyDirtyParams() {
  for (int word = 0; word < static_cast<int>(params_.dirty.size()); ++word) {
    uint64_t bits = params_.dirty[static_cast<size_t>(word)].exchange(0, std::memory_order_acquire);
    while (bits) {
      const int index = word * 64 + __builtin_ctzll(bits);
      bits &= bits - 1;
      ApplyToEngine(index);
    }
  }
}

void Kelvorin::OnParamChange(int paramIdx) {
  using namespace vzor;
  if (static_cast<unsigned>(paramIdx) >= static_cast<unsigned>(kNumParams)) return;
  const double value = ParamValue(paramIdx);

  if (paramIdx >= kParamCcMapFirst) {
    midiMap_.RefreshCcEntry(paramIdx - kParamCcMapFirst, true);
    return;
  }

  if (paramIdx >= kParamPatchVolume && paramIdx <= kParamFxLast) {
    const double n = ParamNormalized(paramIdx);
    const double old = params_.paramMirror[static_cast<size_t>(paramIdx)].exchange(n, std::memory_order_acq_rel);
    if (old >= 0.0 && std::fabs(old - n) > 1e-6 && perf_.performanceActiveUi.load(std::memory_order_relaxed) &&
        !editor_.fxApplying.load(std::memory_order_relaxed) && !editor_.perfFxEdited.exchange(true, std::memory_order_acq_rel)) {
      editor_.uiRefreshPending.store(true, std::memory_order_release);
    }
    if (paramIdx >= kParamFxFirst) {
      ApplyFxParamChange(paramIdx);
      return;
    }
  }

  if (paramIdx >= kParamFxBypassFirst && paramIdx < kParamFxBypassFirst + kFxSlotCount) {
    const int slot = paramIdx - kParamFxBypassFirst;
    params_.fxHandover.requestBypass(slot, static_cast<int>(value) != 0);
    if (OnAudioThread()) params_.fxHandover.reconcileSlot(engines_.effects, params_.fxSource, slot);
    return;
  }
  if (paramIdx == kParamFxChainLock) return;  // read where presets and Performances are applied
  ApplyParamChange(paramIdx);
}

void Kelvorin::ApplyParamChange(int index) {
  using namespace vzor;
  if (!(index >= 0 && index <= kParamPatchVolume) && index != kParamAnalogOut && index != kParamPolyphony) return;
  if (OnAudioThread()) {
    ApplyToEngine(index);
  } else {
    MarkDirty(index);
  }
}

void Kelvorin::ApplyToEngine(int index) {
  using namespace vzor;
  const double value = ParamValue(index);
  if (index < kVoiceParamCount) {
    engines_.singleEngine.SetVoiceParam(index, RoundHalfAway(value));
    return;
  }
  switch (index) {
    case kParamMasterVolume:
      // 0 dB on the parameter is +4 dB of gain.
      render_.output.SetMasterGain(std::exp((value + 4.0) * kLn10Over20));
      break;
    case kParamMasterTune:
      perf_.audioMasterTune = value * 1.5625;  // the Performance engine follows at the next block
      engines_.singleEngine.SetMasterTune(value * 1.5625);
      break;
    case kParamPatchVolume:
      render_.output.SetPatchGain(std::exp(value * kLn10Over20));
      break;
    case kParamAnalogOut:
      render_.analogOutOn = static_cast<int>(value) != 0;
      break;
    case kParamPolyphony:
      render_.requestedVoices = PolyphonyVoicesFromValue(value);  // applied at the start of a block
      break;
    default:
      break;
  }
}

void Kelvorin::ApplyAllParams() {
  using namespace vzor;
  for (int i = 0; i < kNumSoundParams; ++i) {
    if (i >= kParamFxFirst && i < kParamAnalogOut) continue;  // the reset sets up the chain itself
    ApplyToEngine(i);
  }
}

std::uint8_t Kelvorin::ParamFxSource::type(int slot) const {
  return static_cast<std::uint8_t>(vzor::dsp::effectTypeFromParamValue(plug_.ParamValue(vzor::FxTypeParam(slot))));
}

double Kelvorin::ParamFxSource::value(int slot, int index) const {
  return plug_.ParamValue(vzor::FxValueParam(slot, index));
}

bool Kelvorin::ParamFxSource::bypass(int slot) const {
  return static_cast<int>(plug_.ParamValue(vzor::FxBypassParam(slot))) != 0;
}

void Kelvorin::ApplyFxParamChange(int index) {
  using namespace vzor;
  if (index < kParamFxFirst || index > kParamFxLast) return;
  const int slot = (index - kParamFxFirst) / kFxParamsPerSlot;
  const int k = (index - kParamFxFirst) % kFxParamsPerSlot;
  if (k == 0) {
    // Off the audio thread the type's storage is made here, so the next
    // block can take it; on the audio thread the idle tick makes it. The dip
    // is armed first; the audio thread then sets the type, clears the new
    // effect and gives it the slot's eight values.
    if (!OnAudioThread()) ProvideEffectStorage();
    RequestOutputDip(0.01);
    params_.fxHandover.requestType(slot);
  } else {
    params_.fxHandover.requestValue(slot, k - 1);
  }
  if (OnAudioThread()) params_.fxHandover.reconcileSlot(engines_.effects, params_.fxSource, slot);
}

void Kelvorin::OnParamChangeUI(int paramIdx, kit::EParamSource source) {
  using namespace vzor;
  if (static_cast<unsigned>(paramIdx) >= static_cast<unsigned>(kNumParams)) return;
  const auto record = EncodeParamRealValue(paramIdx, ParamValue(paramIdx));
  SendArbitraryMsgFromDelegate(MsgTag::kParamRealValue, static_cast<int>(record.size()), record.data());
  if (paramIdx == kParamPolyphony) editor_.uiRefreshPending.store(true, std::memory_order_release);
  if (!editor_.sysexEchoGuard.load(std::memory_order_relaxed) && (source == kit::kHost || source == kit::kUI) &&
      hardware_.midiPorts.IsOutOpen()) {
    hardware_.hardwareLink.SendVoiceParam(paramIdx);
  }
}

void Kelvorin::OnParamReset(kit::EParamSource source) {
  RefreshParamMirror();
  for (int i = 0; i < vzor::kNumParams; ++i) kit::Plugin::OnParamChange(i, source);
  editor_.fullRefreshDue.store(true, std::memory_order_release);
}

void Kelvorin::RefreshParamMirror() {
  for (int i = vzor::kParamFxFirst; i <= vzor::kParamFxLast; ++i) {
    params_.paramMirror[static_cast<size_t>(i)].store(ParamNormalized(i), std::memory_order_relaxed);
  }
  params_.paramMirror[vzor::kParamPatchVolume].store(ParamNormalized(vzor::kParamPatchVolume),
                                              std::memory_order_relaxed);
}

double Kelvorin::PatchVolumeDb() const { return ParamValue(vzor::kParamPatchVolume); }

double Kelvorin::PatchVolumeDefaultDb() const { return GetParam(vzor::kParamPatchVolume)->GetDefault(); }

int Kelvorin::RequestedVoices() const { return PolyphonyVoices(); }

bool Kelvorin::AnalogOutOn() const { return static_cast<int>(ParamValue(vzor::kParamAnalogOut)) != 0; }

int Kelvorin::PolyphonyVoices() const { return vzor::PolyphonyVoicesFromValue(ParamValue(vzor::kParamPolyphony)); }
