// The operator output's rounding: the branch-free form must agree with
// rounding half away from zero on every product the tables can form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "chip/fm_engine.h"
#include "chip/opz_wave_tables.h"

namespace {

using RoundedOperator = ymfm::fm_operator<ymfm::opz_registers>;

// Truncate, then look at the remainder (exact below 2^15).
int32_t Reference(double v) {
  int32_t t = int32_t(v);
  double const rest = v - double(t);
  if (rest >= 0.5) ++t;
  if (rest <= -0.5) --t;
  return t;
}

TEST(OpzRounding, HalvesAndTheirNeighboursRoundAwayFromZero) {
  struct Case {
    double v;
    int32_t expected;
  };
  Case const cases[] = {
      {0.5, 1},      {-0.5, -1},     {0.49999999999999994, 0}, {-0.49999999999999994, 0},
      {2.5, 3},      {-2.5, -3},     {2.4999999999999996, 2},  {32766.5, 32767},
      {-32767.5, -32768}, {32766.499999999996, 32766}, {0.0, 0}, {-0.0, 0},
  };
  for (Case const& c : cases) EXPECT_EQ(RoundedOperator::round_half_away(c.v), c.expected) << c.v;
}

TEST(OpzRounding, EveryTableProductRoundsAsTheReference) {
  auto const& tables = ymfm::OpzWaveTables::Instance();
  // The waveforms share most of their values: every distinct magnitude once.
  std::vector<float> values;
  for (auto const& wave : tables.wave)
    for (float w : wave) values.push_back(w < 0 ? -w : w);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());

  uint64_t mismatches = 0;
  for (uint32_t a = 0; a < ymfm::OpzWaveTables::SILENT_ATTENUATION; ++a) {
    double const gain = tables.gain_full_scale[a];
    for (float w : values) {
      double const v = gain * double(w);
      mismatches += RoundedOperator::round_half_away(v) != Reference(v);
      mismatches += RoundedOperator::round_half_away(-v) != Reference(-v);
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
