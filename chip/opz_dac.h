// The OPZ's floating-point DAC: a 16-bit value keeps a 10-bit mantissa under a
// 3-bit exponent, truncated toward minus infinity.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ymfm {

// Branch-free, so that a loop over a run of samples vectorises.
constexpr int32_t opz_dac_convert(int32_t value) {
  // Below -32768 the clamp is -32768, which the mask of the largest
  // magnitude leaves as it is; above 32767 the result is 32767 itself.
  int32_t const clamped = value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
  // The leading sign bits of the 16-bit value decide how many low bits
  // survive: the magnitude (value, or its complement when negative) is below
  // 2^15, and a magnitude of bit length 9 + n loses its n lowest bits. Its
  // bits above the lowest 9, smeared down, are exactly those n bits.
  uint32_t const magnitude = uint32_t(clamped ^ (clamped >> 31));
  uint32_t dropped = magnitude >> 9;
  dropped |= dropped >> 1;
  dropped |= dropped >> 2;
  dropped |= dropped >> 4;
  int32_t const kept = int32_t(uint32_t(clamped) & ~dropped);
  return value > 32767 ? 32767 : kept;
}

#if defined(__SSE2__)
// opz_dac_convert of four values, a lane each. The 16-bit saturating pack is
// the clamp; the values above 32767 keep every bit of the clamped 32767.
inline __m128i opz_dac_convert(__m128i value) {
  __m128i const packed = _mm_packs_epi32(value, value);
  __m128i const clamped = _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
  __m128i const magnitude = _mm_xor_si128(clamped, _mm_srai_epi32(clamped, 31));
  __m128i dropped = _mm_srli_epi32(magnitude, 9);
  dropped = _mm_or_si128(dropped, _mm_srli_epi32(dropped, 1));
  dropped = _mm_or_si128(dropped, _mm_srli_epi32(dropped, 2));
  dropped = _mm_or_si128(dropped, _mm_srli_epi32(dropped, 4));
  dropped = _mm_andnot_si128(_mm_cmpgt_epi32(value, _mm_set1_epi32(32767)), dropped);
  return _mm_andnot_si128(dropped, clamped);
}
#endif

static_assert(opz_dac_convert(511) == 511 && opz_dac_convert(-512) == -512);
static_assert(opz_dac_convert(513) == 512 && opz_dac_convert(-513) == -514);
static_assert(opz_dac_convert(32767) == 32704 && opz_dac_convert(-32768) == -32768);
static_assert(opz_dac_convert(40000) == 32767 && opz_dac_convert(-40000) == -32768);

}  // namespace ymfm
