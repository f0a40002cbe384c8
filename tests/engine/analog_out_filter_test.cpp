#include "engine/analog_out_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/resampler.h"
#include "support/audio_analysis.h"

namespace vzor {
namespace {

constexpr double kChipRate = Resampler::kChipRate;

TEST(AnalogOutFilter, ResponseAtTheChipRate) {
  const struct { double hz; double db; } cases[] = {{1000.0, -0.02}, {10000.0, -2.00}, {15000.0, -4.94}, {20000.0, -10.66}};
  for (const auto& c : cases) {
    AnalogOutFilter filter;
    const int n = 60000;
    std::vector<float> left(n), right(n);
    for (int i = 0; i < n; ++i) left[i] = right[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * c.hz * i / kChipRate));
    filter.Process(left.data(), right.data(), n);
    const int settle = 5000;
    const std::vector<double> settled(left.begin() + settle, left.end());
    const double gain = test::ToneAmplitude(settled, kChipRate, c.hz) / 0.5;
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

}  // namespace
}  // namespace vzor
