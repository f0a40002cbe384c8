// The host's thread saves (and then also restores) while the UI thread
// switches between the Single and the Performance effect sets and runs idle
// ticks, and the audio thread renders: clean under ThreadSanitizer; a saved
// parked effect block is always one the UI thread set, never half of one;
// the editor size read on the UI thread is always a pair that was written.

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_fixture.h"

namespace vzor {
namespace {

using nlohmann::json;

FxBlock Filled(double v) {
  FxBlock b{};
  b.fill(v);
  return b;
}

// The parked effect block of a saved chunk (start 0).
FxBlock ParkedBlock(const kit::IByteChunk& chunk) {
  int64_t pos = 316 * 8;
  std::string text;
  for (int block = 0; block < 4; ++block) pos = chunk.GetStr(text, pos);
  const json ext = json::parse(text);
  const json& effects = ext.contains("parkedSingleEffects") ? ext["parkedSingleEffects"] : ext["dormantPerformanceEffects"];
  FxBlock out{};
  ReadEffectsJson(out, effects, Filled(-1.0));
  return out;
}

TEST(StateChunkThreads, SavesAndRestoresWhileTheUiSwitchesEffectSets) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  const FxBlock single = Filled(0.25), performance = Filled(0.75);
  for (int i = 0; i < kFxBlockSize; ++i) k.SetParameterValue(kParamFxFirst + i, single[static_cast<size_t>(i)]);
  // A block as the parameters hold it (types snapped to their steps).
  const FxBlock singleHeld = k.GetFxBlock();
  PerformanceState s;
  k.ActivatePerformance(s, "", false);
  k.ApplyPerformanceEffects(performance, -2.0, nullptr);
  const FxBlock performanceHeld = k.GetFxBlock();
  k.SelectSingle(nullptr);
  const auto whole = [&](const FxBlock& b) {
    return b == single || b == singleHeld || b == performance || b == performanceHeld;
  };
  kit::IByteChunk restoreChunk;
  ASSERT_TRUE(k.SerializeState(restoreChunk));

  std::atomic<bool> stop{false}, restoring{false};
  std::atomic<int> mixes{0}, saves{0};
  std::thread audio([&] {
    std::vector<double> left(64), right(64);
    double* outs[2] = {left.data(), right.data()};
    while (!stop.load()) k.ProcessBlock(nullptr, outs, 64);
  });
  std::thread host([&] {
    while (!stop.load()) {
      kit::IByteChunk chunk;
      k.SerializeState(chunk);
      // While restores run, a restore's own effect values may meet a switch;
      // only saves before the first restore are held to the rule.
      if (!restoring.load()) {
        const FxBlock parked = ParkedBlock(chunk);
        if (!whole(parked)) mixes.fetch_add(1);
      }
      if (saves.fetch_add(1) > 200) {
        restoring.store(true);
        k.UnserializeState(restoreChunk, 0);
      }
    }
  });
  std::mt19937 rng(5);
  const std::pair<int, int> initial = k.EditorSize();
  int badSizes = 0;
  for (int step = 0; step < 800 || saves.load() < 300; ++step) {
    switch (rng() % 4) {
      case 0: k.SelectPerformance(nullptr); break;
      case 1: k.SelectSingle(nullptr); break;
      case 2: k.SetEditorSize(1000, 700); break;
      default: k.OnIdle(); break;
    }
    const auto [w, h] = k.EditorSize();
    if (!((w == 1000 && h == 700) || (w == 1420 && h == 900) || std::make_pair(w, h) == initial)) ++badSizes;
  }
  stop.store(true);
  host.join();
  audio.join();
  EXPECT_EQ(mixes.load(), 0);
  EXPECT_EQ(badSizes, 0);
}

}  // namespace
}  // namespace vzor
