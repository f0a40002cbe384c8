// An instance with nothing to play, as a host keeps it between songs: set up
// at 48 kHz, no note ever played, every slot off or with effects chosen
// whose tails have ended. What it costs per block is what silence costs.
#pragma once

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dsp/effect_type.h"
#include "kit/make_plug.h"
#include "plugin/kelvorin.h"
#include "plugin/param_ids.h"

namespace plugin_bench {

constexpr int kIdleBlock = 512;  // a host's usual cycle

// What the five slots hold (0: off).
using IdleSlots = std::array<int, vzor::kFxSlotCount>;

inline constexpr IdleSlots kSlotsOff = {};
// A reverb, a delay, the pitch chorus, the digital chorus and the flanger.
inline constexpr IdleSlots kFiveEffects = {vzor::dsp::kEffectReverb, vzor::dsp::kEffectDelay,
                                           vzor::dsp::kEffectPitchChorus, vzor::dsp::kEffectDigitalChorus,
                                           vzor::dsp::kEffectFlanger};
// Every slot holds one type (1 to 12), so that each type's idle cost shows.
inline IdleSlots EverySlotOf(int type) {
  IdleSlots slots;
  slots.fill(type);
  return slots;
}

// Each chosen effect is given 0.5 for all its values.
inline std::unique_ptr<kit::Plugin> MakeIdlePlugin(const IdleSlots& slots, int block = kIdleBlock) {
  setenv("TMPDIR", "/tmp", 0);
  std::unique_ptr<kit::Plugin> plugin(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  plugin->Reset(48000.0, block);
  bool any = false;
  for (int slot = 0; slot < vzor::kFxSlotCount; ++slot) {
    const int type = slots[static_cast<size_t>(slot)];
    if (type == 0) continue;
    any = true;
    plugin->SetParameterValue(vzor::FxTypeParam(slot), type / 15.0);
    for (int v = 0; v < 8; ++v) plugin->SetParameterValue(vzor::FxValueParam(slot, v), 0.5);
  }
  if (any) plugin->OnIdle();  // makes the lines of the chosen effects
  std::vector<double> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
  double* outs[2] = {left.data(), right.data()};
  plugin->ProcessBlock(nullptr, outs, block);
  return plugin;
}

}  // namespace plugin_bench
