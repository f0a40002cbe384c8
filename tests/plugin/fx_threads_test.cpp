// Effect parameters changed by a host thread while blocks render: the audio
// thread only ever sees whole changes, and the chain ends in the last state.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "dsp/effect_type.h"
#include "plugin_fixture.h"

namespace vzor {
namespace {

TEST(FxThreads, AHostThreadChangesEffectsWhileBlocksRender) {
  test::PluginHost p(48000.0, 64);
  Kelvorin& k = p.plug();
  std::atomic<bool> writing{true};

  std::thread writer([&] {
    std::mt19937 rng(11);
    for (int n = 0; n < 5000; ++n) {
      const int index = kParamFxFirst + static_cast<int>(rng() % 51);  // 107..157
      k.SetParameterValueFromHost(index, static_cast<double>(rng() % 1001) / 1000.0);
    }
    writing.store(false, std::memory_order_release);
  });
  int blocks = 0;
  while (writing.load(std::memory_order_acquire) || blocks < 4) {
    p.host().Process(64);
    ++blocks;
  }
  writer.join();
  p.host().Process(64);

  for (int slot = 0; slot < kFxSlotCount; ++slot) {
    const auto type = dsp::effectTypeFromParamValue(k.GetParam(FxTypeParam(slot))->Value());
    EXPECT_EQ(k.Effects().slot(slot).type(), type) << slot;
    EXPECT_EQ(k.Effects().bypassed(slot), static_cast<int>(k.GetParam(FxBypassParam(slot))->Value()) != 0);
  }
}

}  // namespace
}  // namespace vzor
