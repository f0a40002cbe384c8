// Parameters changed from a UI thread and a host automation thread while the
// audio thread renders: the hand-over must be free of data races (this test
// also runs under ThreadSanitizer) and the last value of every parameter must
// be in force after the next block.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "plugin_fixture.h"

namespace vzor {
namespace {

TEST(ParamHandoverThreads, ChangesWhileBlocksRender) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  std::atomic<bool> done{false};
  const auto changer = [&k, &done](bool fromHost, int seed) {
    if (!fromHost) k.MarkUiThread();
    for (int i = seed; !done.load(std::memory_order_relaxed); ++i) {
      const int index = (i * 37) % kParamFxChainLock;  // voice values, gains, tune and effects
      const double normalized = ((i * 13) % 101) / 100.0;
      if (fromHost) {
        k.SetParameterValueFromHost(index, normalized);
        if (i % 83 == 0) k.SetParameterValueFromHost(FxBypassParam(i % 5), (i / 83) % 2);
      } else {
        k.SetParameterValue(index, normalized);
        if (i % 97 == 0) k.SetParameterValue(kParamPolyphony, (i / 97 % 4) / 3.0);
        if (i % 89 == 0) k.SetParameterValue(kParamAnalogOut, (i / 89) % 2);
        if (i % 50 == 0) k.RunIdleTick();
      }
    }
  };
  std::thread ui(changer, false, 1);
  std::thread automation(changer, true, 5000);
  for (int block = 0; block < 800; ++block) {
    if (block % 40 == 0) p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 48 + block % 30, 100, block % 64));
    if (block % 40 == 20) p.host().AddMidi(kit::IMidiMsg::ControlChange(0, 123, 0, 0));
    p.host().Process(64);
  }
  done = true;
  ui.join();
  automation.join();

  p.host().Process(64);
  for (int i = 0; i < kVoiceParamCount; ++i) {
    const int expected = std::clamp(static_cast<int>(std::lround(k.GetParam(i)->Value())), VoiceParamMin(i), VoiceParamMax(i));
    ASSERT_EQ(k.SingleEngine().voice()[static_cast<size_t>(i)], expected) << i;
  }
  for (int slot = 0; slot < kFxSlotCount; ++slot) {
    const int type = static_cast<int>(k.GetParam(FxTypeParam(slot))->Value());
    EXPECT_EQ(k.Effects().slot(slot).type(), type <= 12 ? type : 0) << slot;
    EXPECT_EQ(k.Effects().bypassed(slot), k.GetParam(FxBypassParam(slot))->Value() != 0.0) << slot;
  }
  EXPECT_EQ(k.VoicesInForce(), k.PolyphonyVoices());
  EXPECT_DOUBLE_EQ(k.SingleEngine().master_tune(), k.GetParam(kParamMasterTune)->Value() * 1.5625);
}

}  // namespace
}  // namespace vzor
