// The OPZ's floating-point DAC: a 16-bit value keeps a 10-bit mantissa under a
// 3-bit exponent, truncated toward minus infinity.
#pragma once

#include <bit>
#include <cstdint>

namespace ymfm {

constexpr int32_t opz_dac_convert(int32_t value) {
  if (value < -32768) return -32768;
  if (value > 32767) return 32767;
  // Leading sign bits of the 16-bit value decide how many low bits survive.
  uint32_t const magnitude = uint32_t(value ^ (value >> 31)) << 17;
  int32_t exponent = 7 - int32_t(std::countl_zero(magnitude));
  if (exponent < 1) exponent = 1;
  return int32_t(uint32_t(value) & ~((1u << (exponent - 1)) - 1u));
}

static_assert(opz_dac_convert(511) == 511 && opz_dac_convert(-512) == -512);
static_assert(opz_dac_convert(513) == 512 && opz_dac_convert(-513) == -514);
static_assert(opz_dac_convert(32767) == 32704 && opz_dac_convert(-32768) == -32768);
static_assert(opz_dac_convert(40000) == 32767 && opz_dac_convert(-40000) == -32768);

}  // namespace ymfm
