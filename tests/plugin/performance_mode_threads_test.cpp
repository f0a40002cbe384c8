// The parameter handler on a host thread marks Performance effect edits while
// the UI thread switches effect sets and publishes, and the audio thread
// renders: clean under ThreadSanitizer, and the audio thread ends in the mode
// last published.

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_fixture.h"

namespace vzor {
namespace {

TEST(PerformanceModeThreads, HostEditsWhileTheUiSwitchesEffectSets) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<double> left(64), right(64);
    double* outs[2] = {left.data(), right.data()};
    while (!stop.load()) k.ProcessBlock(nullptr, outs, 64);
  });
  std::thread host([&] {
    std::mt19937 rng(7);
    while (!stop.load()) {
      const int index = kParamFxFirst + 1 + static_cast<int>(rng() % 8);
      k.SetParameterValueFromHost(index, static_cast<double>(rng() % 1000) / 1000.0);
      if (rng() % 16 == 0) k.SetParameterValueFromHost(kParamFxChainLock, static_cast<double>(rng() % 2));
    }
  });
  std::mt19937 rng(11);
  PerformanceState s;
  s.pced.parts[0].maxNotes = 4;
  for (int step = 0; step < 600; ++step) {
    switch (rng() % 4) {
      case 0:
        k.ActivatePerformance(s, "", false);
        k.ApplyPerformanceEffects(FxBlock{}, -2.0, nullptr);
        break;
      case 1: k.SelectSingle(nullptr); break;
      case 2: k.SelectPerformance(nullptr); break;
      default: k.OnIdle(); break;
    }
  }
  k.SelectPerformance(nullptr);
  stop.store(true);
  host.join();
  audio.join();
  p.Render(64);
  EXPECT_TRUE(k.PerformanceModeOnAudio());
  k.SelectSingle(nullptr);
  p.Render(64);
  EXPECT_FALSE(k.PerformanceModeOnAudio());
}

}  // namespace
}  // namespace vzor
