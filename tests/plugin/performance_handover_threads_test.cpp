// A real UI thread submitting, publishing and adopting while a real audio
// thread renders blocks: clean under ThreadSanitizer, and both copies equal
// once the audio thread has consumed everything.

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_fixture.h"

namespace vzor {
namespace {

TEST(PerformanceHandoverThreads, UiAndAudioAgree) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  auto publish = [&](bool fromUiCopy) {
    std::lock_guard<std::mutex> lock(k.StateMutex());
    PerformanceModel& m = k.Model();
    if (!fromUiCopy) {
      m.activePerformance = PerformanceState{};
      m.activePerformance.pced.parts[0].maxNotes = 4;
      m.activePerformance.pced.parts[1].maxNotes = 4;
    }
    m.performanceActive = true;
    m.performanceGeneration = k.PublishPerformance(m.activePerformance, true);
  };
  publish(false);

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<double> left(64), right(64);
    double* outs[2] = {left.data(), right.data()};
    while (!stop.load()) k.ProcessBlock(nullptr, outs, 64);
  });
  std::mt19937 rng(81);
  int accepted = 0;
  for (int step = 0; step < 20000; ++step) {
    const unsigned action = rng() % 100;
    if (action < 85) {
      PerformanceCommand c;
      c.kind = static_cast<int>(rng() % 3) == 0 ? kCmdVolume : rng() % 2 ? kCmdPan : kCmdName;
      c.part = static_cast<int>(rng() % 8);
      c.param = c.kind == kCmdName ? static_cast<int>(rng() % 10) : -1;
      c.value = c.kind == kCmdName ? 65 + static_cast<int>(rng() % 26) : static_cast<int>(rng() % 100);
      const int r = k.SubmitUiPerformanceCommand(c, "");
      if (r == 0) ++accepted;
      if (r == 2) {
        // Queue or log full: let the audio thread catch up and adopt.
        std::this_thread::yield();
        k.OnIdle();
      }
    } else if (action < 87) {
      publish(rng() % 2 == 0);
    } else {
      k.OnIdle();
    }
  }
  // Let the audio thread consume what is queued, then adopt its copy.
  while (k.PerformanceCommands().Front(nullptr) != nullptr) std::this_thread::yield();
  stop.store(true);
  audio.join();
  k.ProcessBlock(nullptr, nullptr, 0);
  k.OnIdle();
  EXPECT_GT(accepted, 256);
  std::lock_guard<std::mutex> lock(k.StateMutex());
  EXPECT_EQ(std::memcmp(&k.Model().activePerformance, &k.AudioPerformance().state, sizeof(PerformanceState)), 0);
}

}  // namespace
}  // namespace vzor
