// The pitch arithmetic that the operator's prepare and the channel's LFO
// steps share: note positions, the phase-step table read with its wrap into
// the blocks around, detune and multiple, and the LFO pitch offsets. Inline:
// the LFO steps run it per step and operator.
#pragma once

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chip/opz_tables.h"

namespace ymfm {


// The note position of a block-and-frequency value within its block, in
// 1/64 semitones (0..767).
inline constexpr int32_t note_position(uint32_t block_freq) {
  // Note codes 3, 7, 11 and 15 are gaps: subtracting the top two bits closes them.
  int32_t const code = int32_t((block_freq >> 6) & 15) - int32_t((block_freq >> 8) & 3);
  return code * 64 + int32_t(block_freq & 63);
}

// The phase step at note position e of a block, e outside 0..767: the
// position moves into the blocks around it. Two LFOs on one channel can move
// e by more than one octave, so the wrap counts whole octaves instead of
// assuming at most one: an octave a pass, a pass or two at most.
[[gnu::noinline]] inline uint32_t wrapped_note_step(int32_t block, int32_t e) {
  if (e < 0) {
    do {
      e += 768;
      if (--block < 0) return opz_phase_step_min;
    } while (e < 0);
  } else {
    do {
      e -= 768;
      if (++block > 7) return opz_phase_step_max;
    } while (e >= 768);
  }
  return opz_phase_step_table[e] >> (7 - block);
}

// The phase step at note position e (1/64 semitones from the start of the
// block, possibly outside it) of a block. Runs at every LFO step of every
// modulated operator: a position within the block reads the table directly;
// one that leaves it takes the wrap out of line.
[[gnu::always_inline]] inline uint32_t note_step(int32_t block, int32_t e) {
  return uint32_t(e) < 768 ? opz_phase_step_table[e] >> (7 - block) : wrapped_note_step(block, e);
}

// The phase step of a key code and LFO offset through an operator's detune
// and multiple.
[[gnu::always_inline]] inline uint32_t detuned_step(uint32_t step, int32_t detune, uint32_t multiple) {
  return uint32_t((((int32_t(step) + detune) * int32_t(multiple)) >> 4) << 2);
}
#if defined(__SSE2__)
// The same for four operators' note steps in lanes, the multiples of O1 and
// O3 in lanes 0 and 2 of multiple13, those of O2 and O4 in multiple24:
// (note + detune) x multiple wraps as in 32 bits, and its low half is the
// same signed or not, so two unsigned products of lane pairs give it.
[[gnu::always_inline]] inline __m128i detuned_steps(__m128i note, __m128i detune, __m128i multiple13,
                                                    __m128i multiple24) {
  __m128i const x = _mm_add_epi32(note, detune);
  __m128i const low13 = _mm_mul_epu32(x, multiple13);
  __m128i const low24 = _mm_mul_epu32(_mm_srli_epi64(x, 32), multiple24);
  __m128i const product = _mm_unpacklo_epi32(_mm_shuffle_epi32(low13, _MM_SHUFFLE(0, 0, 2, 0)),
                                             _mm_shuffle_epi32(low24, _MM_SHUFFLE(0, 0, 2, 0)));
  return _mm_slli_epi32(_mm_srai_epi32(product, 4), 2);
}
// The same for one note step shared by the four operators, with detune x
// multiple of each lane worked out once: (note + detune) x multiple is
// note x multiple + detune x multiple as in 32 bits, and note x multiple
// has no high half (a step of 17 bits at most, a multiple of 8), so the two
// products of lane pairs interleave by a shift.
[[gnu::always_inline]] inline __m128i detuned_steps(uint32_t note, __m128i detune_products, __m128i multiple13,
                                                    __m128i multiple24) {
  static_assert(uint64_t(opz_phase_step_max) * (15 * 16 + 15) < (uint64_t(1) << 32));
  __m128i const n = _mm_set1_epi32(int32_t(note));
  __m128i const product =
      _mm_or_si128(_mm_mul_epu32(n, multiple13), _mm_slli_epi64(_mm_mul_epu32(n, multiple24), 32));
  return _mm_slli_epi32(_mm_srai_epi32(_mm_add_epi32(product, detune_products), 4), 2);
}
#endif

// The LFO pitch offset in 1/64 semitones of a PM byte (signed), by PM
// sensitivity: up to 5 divide toward zero, 6 and 7 multiply, 0 is none. A
// table, so that each LFO step costs a channel one read per LFO.
inline constexpr auto pm_offsets = [] {
  std::array<std::array<int16_t, 256>, 8> offsets{};
  for (int32_t pms = 1; pms < 8; ++pms)
    for (int32_t byte = 0; byte < 256; ++byte) {
      int32_t const pm = int8_t(uint8_t(byte));
      offsets[pms][byte] = int16_t(pms < 6 ? pm / (1 << (6 - pms)) : pm * (1 << (pms - 5)));
    }
  return offsets;
}();
static_assert(pm_offsets[0][0x80] == 0 && pm_offsets[1][0xE1] == 0 && pm_offsets[1][0xE0] == -1 &&
              pm_offsets[5][0xFF] == 0 && pm_offsets[6][0xFF] == -2 && pm_offsets[7][0x80] == -512);

}  // namespace ymfm
