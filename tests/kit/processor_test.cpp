#include "kit/processor.h"

#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Whatever a host gives, the processor holds a rate and block size a plug-in
// can prepare for: nothing downstream sees a non-finite or absurd rate.
TEST(Processor, SanitisesTheHostsRateAndBlockSize) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct { double in, out; } rates[] = {
      {48000, 48000}, {44100, 44100}, {0, 48000}, {-96000, 48000}, {std::nan(""), 48000}, {kInf, 48000},
      {-kInf, 48000}, {1, 8000}, {7999.5, 8000}, {768000, 768000}, {1e13, 768000}, {1e-300, 8000}};
  const struct { int in, out; } blocks[] = {
      {64, 64}, {0, 512}, {-1, 512}, {INT_MIN, 512}, {1, 1}, {8192, 8192}, {8193, 8192}, {INT_MAX, 8192}};
  kit::Processor p;
  for (const auto& r : rates) {
    for (const auto& b : blocks) {
      p.SetSampleRateAndBlockSize(r.in, b.in);
      EXPECT_EQ(p.GetSampleRate(), r.out) << r.in;
      EXPECT_EQ(p.GetBlockSize(), b.out) << b.in;
    }
  }
}

}  // namespace
