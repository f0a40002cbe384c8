// The test every stage makes before it skips silence: one sample that is not
// +0 (a -0, the smallest denormal, a single high bit) anywhere in a buffer
// of any length must count as sound, whether it falls in the wide part of
// the scan or in the samples after it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/silence.h"

namespace vzor {
namespace {

template <typename T>
void ExpectEverySampleSeen() {
  const T sounds[] = {-T(0), std::numeric_limits<T>::denorm_min(), T(1), std::numeric_limits<T>::quiet_NaN()};
  for (int n = 0; n <= 70; ++n) {
    // Offset by one sample, so that the scan does not start on 16 bytes.
    std::vector<T> buffer(static_cast<std::size_t>(n) + 2, T(0));
    T* samples = buffer.data() + 1;
    buffer.back() = T(1);  // beyond the n samples: never read
    buffer.front() = T(1);
    EXPECT_TRUE(AllZeroBits(samples, n)) << n;
    for (int at = 0; at < n; ++at) {
      for (T sound : sounds) {
        samples[at] = sound;
        EXPECT_FALSE(AllZeroBits(samples, n)) << "length " << n << ", sample " << at;
        samples[at] = T(0);
      }
    }
  }
}

TEST(Silence, AnySampleThatIsNotPlusZeroIsSound) {
  ExpectEverySampleSeen<float>();
  ExpectEverySampleSeen<double>();
}

}  // namespace
}  // namespace vzor
