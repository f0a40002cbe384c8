// An instance with nothing to play, as a host keeps it between songs: set up
// at 48 kHz, no note ever played, every slot off or with effects chosen
// whose tails have ended. What it costs per block is what silence costs.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "dsp/effect_type.h"
#include "kit/make_plug.h"
#include "plugin/kelvorin.h"
#include "plugin/param_ids.h"

namespace plugin_bench {

constexpr int kIdleBlock = 512;  // a host's usual cycle

// effects: the five slots hold a reverb, a delay, the pitch chorus, the
// digital chorus and the flanger, each half wet.
inline std::unique_ptr<kit::Plugin> MakeIdlePlugin(bool effects, int block = kIdleBlock) {
  setenv("TMPDIR", "/tmp", 0);
  std::unique_ptr<kit::Plugin> plugin(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  plugin->Reset(48000.0, block);
  if (effects) {
    using namespace vzor::dsp;
    const int types[vzor::kFxSlotCount] = {kEffectReverb, kEffectDelay, kEffectPitchChorus, kEffectDigitalChorus,
                                           kEffectFlanger};
    for (int slot = 0; slot < vzor::kFxSlotCount; ++slot) {
      plugin->SetParameterValue(vzor::FxTypeParam(slot), types[slot] / 15.0);
      for (int v = 0; v < 8; ++v) plugin->SetParameterValue(vzor::FxValueParam(slot, v), 0.5);
    }
    plugin->OnIdle();  // makes the lines of the chosen effects
  }
  std::vector<double> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
  double* outs[2] = {left.data(), right.data()};
  plugin->ProcessBlock(nullptr, outs, block);
  return plugin;
}

}  // namespace plugin_bench
