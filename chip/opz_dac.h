// The OPZ's floating-point DAC: a 16-bit value keeps a 10-bit mantissa under a
// 3-bit exponent, truncated toward minus infinity.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace ymfm {

namespace detail {
// Mask of the bits that survive, by the magnitude's bits above the lowest 9:
// a magnitude of bit length 9 + n keeps all but its n lowest bits.
constexpr std::array<uint32_t, 64> make_dac_masks() {
  std::array<uint32_t, 64> masks{};
  for (uint32_t high = 0; high < 64; ++high) masks[high] = ~((1u << std::bit_width(high)) - 1u);
  return masks;
}
inline constexpr std::array<uint32_t, 64> dac_masks = make_dac_masks();
}  // namespace detail

constexpr int32_t opz_dac_convert(int32_t value) {
  if (value > 32767) return 32767;
  // Below -32768 the clamp is -32768, which the mask of the largest
  // magnitude leaves as it is.
  int32_t const clamped = value < -32768 ? -32768 : value;
  // The leading sign bits of the 16-bit value decide how many low bits
  // survive; the magnitude (value, or its complement when negative) is below
  // 2^15, so its bits above the lowest 9 pick the mask.
  uint32_t const magnitude = uint32_t(clamped ^ (clamped >> 31));
  return int32_t(uint32_t(clamped) & detail::dac_masks[magnitude >> 9]);
}

static_assert(opz_dac_convert(511) == 511 && opz_dac_convert(-512) == -512);
static_assert(opz_dac_convert(513) == 512 && opz_dac_convert(-513) == -514);
static_assert(opz_dac_convert(32767) == 32704 && opz_dac_convert(-32768) == -32768);
static_assert(opz_dac_convert(40000) == 32767 && opz_dac_convert(-40000) == -32768);

}  // namespace ymfm

