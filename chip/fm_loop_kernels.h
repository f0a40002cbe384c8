// What the channel loops compute a sample with: the division of a channel's
// sum, one operator's output and two side by side, the routing of O2..O4 by
// algorithm, and the O1 chains of several channels advanced together. Shared
// by the loops, the channel's own chain and the engine's pass over the
// chains; inline, as the loops inline them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chip/fm_engine.h"

namespace ymfm {

// Channel sums are divided by 4, rounding half away from zero: (sum + 2) / 4
// truncated for sums from 0, (sum - 2) / 4 truncated, which is (sum + 1)
// floored, below; sum >> 31 is -1 exactly there.
inline constexpr int32_t divide_by_4(int32_t sum) { return (sum + 2 + (sum >> 31)) >> 2; }
static_assert(divide_by_4(6) == 2 && divide_by_4(5) == 1 && divide_by_4(-6) == -2 && divide_by_4(-5) == -1 &&
              divide_by_4(-2) == -1 && divide_by_4(-1) == 0 && divide_by_4(2) == 1 && divide_by_4(1) == 0);
// Four operator outputs of at most 32767 in magnitude (or noise, smaller)
// divide into the 16-bit range: the channel result needs no clamp.
static_assert(divide_by_4(4 * 32767) == 32767 && divide_by_4(-4 * 32767) == -32767);
#if defined(__SSE2__)
// The same in four lanes.
inline __m128i divide_by_4(__m128i sum) {
  return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(sum, _mm_set1_epi32(2)), _mm_srai_epi32(sum, 31)), 2);
}
#endif

// The phase input of an operator that nothing modulates: the phase >> 10,
// x 2, in 13 bits.
constexpr uint32_t phase_input(uint32_t phase) { return (phase >> 9) & 0x1FFE; }

// One operator's output for a 13-bit phase input (masked by the caller): g(a) x waveform x 32767,
// rounded half away from zero. gain is the entry of the scaled gain table
// for the attenuation (volume plus AM): g x 32767 is exact in double, so this
// is the exact product of the float tables and 32767 rounded once. The table
// is 0 from SILENT on, far enough for any AM on top of a silenced envelope.
[[gnu::always_inline]] inline int32_t operator_output(double gain, const float* wave, uint32_t phase_input) {
  return fm_operator<opz_registers>::round_product(gain * double(wave[phase_input]));
}

// O2, O3 and O4 of a sample after O1's output, each with its phase input
// moved by what modulates it, routed by the algorithm (known at compile
// time), and the sum of the outputs: the channel's result is that sum
// divided by 4 (divide_by_4), which the callers do a span at a time.
// output(k, phase input) is operator k's (2..4, as an integral constant)
// for a 13-bit input. V is an output (int32_t, or lanes4 for four samples
// at once) and In a phase input (uint32_t, or lanes4): the sums are exact
// in integers, in any order.
template <uint32_t ALG, class V, class In, class Output>
[[gnu::always_inline]] inline V route_sum(V out1, In in2, In in3, In in4, Output output) {
  constexpr opz_algorithm alg = opz_algorithms[ALG];
  // The sum of the outputs named by the sources (bit 0 O1, bit 1 O2, bit 2 O3).
  constexpr auto from = [](uint32_t sources, V o1, V o2, V o3) {
    return ((sources & 1) ? o1 : V{}) + ((sources & 2) ? o2 : V{}) + ((sources & 4) ? o3 : V{});
  };
  // A phase input moved by what modulates it, back in 13 bits; one that
  // nothing modulates is in them already.
  constexpr auto modulated = [](In in, uint32_t sources, V modulation) -> In {
    if (sources == 0) return in;
    if constexpr (std::is_integral_v<In>) {
      return (in + uint32_t(modulation)) & 8191;
    } else {
      return (in + modulation) & 8191;
    }
  };
  using two = std::integral_constant<uint32_t, 2>;
  using three = std::integral_constant<uint32_t, 3>;
  using four = std::integral_constant<uint32_t, 4>;
  V const out2 = output(two{}, modulated(in2, alg.o2_source, from(alg.o2_source, out1, V{}, V{})));
  V const out3 = output(three{}, modulated(in3, alg.o3_source, from(alg.o3_source, out1, out2, V{})));
  V const out4 = output(four{}, modulated(in4, alg.o4_source, from(alg.o4_source, out1, out2, out3)));
  return out4 + from(alg.outputs, out1, out2, out3);
}

#if defined(__SSE2__)
// Four samples' values of one kind, a lane each, for route_sum.
struct lanes4 {
  __m128i v = _mm_setzero_si128();
  friend lanes4 operator+(lanes4 a, lanes4 b) { return {_mm_add_epi32(a.v, b.v)}; }
  friend lanes4 operator&(lanes4 a, uint32_t mask) { return {_mm_and_si128(a.v, _mm_set1_epi32(int32_t(mask)))}; }
};
#endif

// The O1 chains of N channels over samples begin..end, side by side: each
// sample's N outputs do not wait on each other, so the N chains' latencies
// overlap. The same steps as the channel loop's O1. Each chain's last
// output is held in a local, and its row and shift read once: the chain
// does not wait on the store of its output and the load back (the older
// output, stored a sample before, is read back in time), a wait that few
// chains side by side do not hide. waves: the tables' first row.
// SIDE_BY_SIDE: the chains' records lie side by side from `records` (the
// run's first N, see fm_block::record_of). Reached from one address, they
// leave the registers to the chains' last outputs, which otherwise wait on
// the stack for want of them (a store and a load in the chain's wait).
template <std::size_t N, bool SIDE_BY_SIDE = false>
inline void advance_chains(const double* gain, const float* waves, fm_o1_chain const* chains, uint32_t begin,
                           uint32_t end, fm_block_chain_record* records = nullptr) {
  [&]<std::size_t... L>(std::index_sequence<L...>) {
    fm_block_chain_record* const record[N] = {(SIDE_BY_SIDE ? records + L : chains[L].record)...};
    const float* const wave[N] = {(waves + chains[L].row)...};
    uint32_t const shift[N] = {chains[L].shift...};
    int32_t newer[N] = {record[L]->o1[begin + 1]...};
    for (uint32_t j = begin; j < end; ++j) {
      auto one = [&](auto lane) __attribute__((always_inline)) {
        constexpr std::size_t l = decltype(lane)::value;
        fm_block_chain_record& r = *record[l];
        int32_t const feedback = (r.o1[j] + newer[l]) >> shift[l];
        uint32_t const phase_input = (r.in1[j] + uint32_t(feedback)) & 8191;
        newer[l] = operator_output(gain[r.level[j][0]], wave[l], phase_input);
        r.o1[j + 2] = newer[l];
      };
      (one(std::integral_constant<std::size_t, L>{}), ...);
    }
  }(std::make_index_sequence<N>());
}

#if defined(__SSE2__)
// operator_output of two waveform entries (wave_a at a, wave_b at b: one
// operator's two samples, or two operators' one), in the low two lanes: the
// same widening, product and rounding, a lane each.
[[gnu::always_inline]] inline __m128i operator_outputs(__m128d gain, const float* wave_a, uint32_t a,
                                                       const float* wave_b, uint32_t b) {
  __m128d const v =
      _mm_mul_pd(gain, _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(wave_a + a), _mm_load_ss(wave_b + b))));
  return fm_operator<opz_registers>::round_product(v);
}
// The same for even phase inputs a and b, from the widened even entries of
// each waveform (even_a, even_b: the rows as bytes): the products are the
// same, with the loads giving the doubles.
[[gnu::always_inline]] inline __m128i even_operator_outputs(__m128d gain, const char* even_a, uint32_t a,
                                                            const char* even_b, uint32_t b) {
  __m128d const wave = _mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(even_a + 4 * size_t(a))),
                                    reinterpret_cast<const double*>(even_b + 4 * size_t(b)));
  return fm_operator<opz_registers>::round_product(_mm_mul_pd(gain, wave));
}
// The widened even entries of four operators' waveform rows, as bytes for
// even_operator_outputs: each row found by its waveform's place in the
// tables (built when the chip was: here the call only returns them).
inline std::array<const char*, 4> even_rows(const float* w1, const float* w2, const float* w3, const float* w4) {
  OpzWaveTables const& tables = OpzWaveTables::Instance();
  auto row = [&](const float* wave) {
    return reinterpret_cast<const char*>(tables.wave_even[0]) + 4 * (wave - tables.wave[0]);
  };
  return {row(w1), row(w2), row(w3), row(w4)};
}
#endif

}  // namespace ymfm
