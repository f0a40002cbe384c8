#include "engine/output_stage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vzor {
namespace {

// Dips requested from another thread while the audio thread counts them
// down: the envelope never leaves 0..1, whatever the interleaving.
TEST(OutputStageThreads, DipRequestsRaceTheAudioThread) {
  OutputStage stage;
  stage.SetMasterGain(1.0);
  stage.Prepare(48000.0);
  std::atomic<bool> done{false};
  std::thread ui([&] {
    int n = 1;
    while (!done.load()) {
      stage.RequestDip(n);
      n = n % 3000 + 37;
    }
  });
  const double nyquistGain = 2.0 / (1.0 + stage.DcCoefficient());
  double worst = 0.0;
  for (int i = 0; i < 400000; ++i) {
    double l = (i % 2) ? -1.0 : 1.0, r = l;
    stage.ProcessSample(l, r);
    worst = std::max(worst, std::fabs(l));
  }
  done = true;
  ui.join();
  EXPECT_LE(worst, nyquistGain * 1.01);
  const auto dip = stage.DipCounts();
  EXPECT_LE(dip.remaining, dip.total);
}

}  // namespace
}  // namespace vzor
