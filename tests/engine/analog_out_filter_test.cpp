#include "engine/analog_out_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "engine/resampler.h"
#include "support/audio_analysis.h"

namespace vzor {
namespace {

TEST(AnalogOutFilter, ResponseAtTheChipRate) {
  const struct { double hz; double db; } cases[] = {{1000.0, -0.02}, {10000.0, -2.00}, {15000.0, -4.94}, {20000.0, -10.66}};
  for (const auto& c : cases) {
    AnalogOutFilter filter;
    const int n = 60000;
    std::vector<float> left(n), right(n);
    for (int i = 0; i < n; ++i) left[i] = right[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * c.hz * i / Resampler::kChipRate));
    filter.Process(left.data(), right.data(), n);
    const int settle = 5000;
    const std::vector<double> settled(left.begin() + settle, left.end());
    const double gain = test::ToneAmplitude(settled, Resampler::kChipRate, c.hz) / 0.5;
    EXPECT_NEAR(test::ToDb(gain), c.db, 0.05) << c.hz;
    EXPECT_EQ(left, right);
  }
}

TEST(AnalogOutFilter, RemovesAConstantOffsetAndClearForgetsIt) {
  AnalogOutFilter filter;
  std::vector<float> left(56000, 0.25f), right(56000, -0.25f);
  filter.Process(left.data(), right.data(), 56000);
  EXPECT_GT(*std::max_element(left.begin(), left.end()), 0.2f);
  EXPECT_NEAR(left.back(), 0.0f, 1e-6);
  EXPECT_NEAR(right.back(), 0.0f, 1e-6);

  // After a clear the filter starts from rest: the same step gives the same output.
  filter.Clear();
  std::vector<float> again(8, 0.25f), fresh(8, 0.25f), dummy(8, 0.0f), dummy2(8, 0.0f);
  filter.Process(again.data(), dummy.data(), 8);
  AnalogOutFilter other;
  other.Process(fresh.data(), dummy2.data(), 8);
  EXPECT_EQ(again, fresh);
}

// Both channels go through the filter side by side: each must come out
// exactly as that channel filtered alone, over pieces of any length, with
// the same state carried from piece to piece.
TEST(AnalogOutFilter, StereoIsEachChannelAloneBitForBit) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  AnalogOutFilter stereo;
  AnalogOutFilter::Channel left, right;
  // Silence first (at rest), then sound, then silence that the states'
  // tails still colour, and one whose right side alone has a sample.
  for (const auto& [n, sound] : {std::pair{64, false}, {1, true}, {75, true}, {2, true}, {512, false}, {13, true},
                                {0, true}, {300, true}, {256, false}}) {
    std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
    for (int i = 0; sound && i < n; ++i) {
      l[static_cast<size_t>(i)] = noise(rng);
      r[static_cast<size_t>(i)] = noise(rng) * 1e-3f;
    }
    if (n == 13) std::fill(l.begin(), l.end(), 0.0f);
    std::vector<float> aloneLeft = l, aloneRight = r;
    stereo.Process(l.data(), r.data(), n);
    AnalogOutFilter::Run(left, aloneLeft.data(), n);
    AnalogOutFilter::Run(right, aloneRight.data(), n);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(l[static_cast<size_t>(i)], aloneLeft[static_cast<size_t>(i)]) << n << " " << i;
      ASSERT_EQ(r[static_cast<size_t>(i)], aloneRight[static_cast<size_t>(i)]) << n << " " << i;
    }
    // The states too, where a sum taken in another order shows long before
    // it would round a float output differently.
    for (const auto& [lanes, alone] : {std::pair{stereo.LeftState(), left}, std::pair{stereo.RightState(), right}}) {
      ASSERT_EQ(lanes.x1, alone.x1) << n;
      ASSERT_EQ(lanes.y1, alone.y1) << n;
      ASSERT_EQ(lanes.z1, alone.z1) << n;
      ASSERT_EQ(lanes.z2, alone.z2) << n;
    }
  }
}

}  // namespace
}  // namespace vzor
