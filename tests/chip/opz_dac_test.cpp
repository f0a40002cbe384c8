// The DAC conversion of four values at a time must give each lane what the
// conversion of one value gives, over the whole 16-bit range and past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "chip/opz_dac.h"

namespace {

#if defined(__SSE2__)
TEST(OpzDac, LanesConvertAsOneValueAtATime) {
  auto check = [](int32_t a, int32_t b, int32_t c, int32_t d) {
    alignas(16) int32_t out[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), ymfm::opz_dac_convert(_mm_setr_epi32(a, b, c, d)));
    int32_t const in[4] = {a, b, c, d};
    for (int k = 0; k < 4; ++k) ASSERT_EQ(out[k], ymfm::opz_dac_convert(in[k])) << "lane " << k << ": " << in[k];
  };
  // Every value a sum of eight channels can reach, each lane in turn, with
  // its neighbours at other values: a lane must not read another's.
  for (int32_t v = -8 * 32768; v <= 8 * 32768; ++v) check(v, -v, v ^ 0x155, v / 3);
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  check(kMin, kMax, -32769, 32768);
  check(32767, -32768, 512, -513);
}
#endif

}  // namespace
