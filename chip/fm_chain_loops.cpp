// The recorded O1 chains' loops apart from the channel loops: the recording
// of a chain whose steps hold, and O2..O4 with the channel's outputs once
// the engine has advanced a chain (see fm_block::chain).
#include <algorithm>
#include <cstring>

#include "chip/fm_channel_inline.h"
#include "chip/fm_engine.h"
#include "chip/fm_loop_kernels.h"

namespace ymfm {

template <class R>
template <uint32_t ALG>
void fm_channel<R>::finish(fm_block& b, uint32_t begin, uint32_t end) {
  // Chosen for the samples record_chain recorded, once the engine has
  // advanced their O1 chain: O2..O4 wait on no sample before, so they are
  // left out of the chain's loop and computed here, a sample at a time.
  fm_block::chain_record const& record = b.record_of(m_choffs);
  fm_operator<R> const* const op = m_operators + m_choffs;
  const float* const w2 = op[16].wave();
  const float* const w3 = op[8].wave();
  const float* const w4 = op[24].wave();
  const double* const gain = b.gain;
  int32_t* const out = b.channel_out + m_choffs * b.channel_stride;
  // Two samples a pass: the pass's counting and its moving of pointers
  // are shared. Each sample's sum is stored undivided, and divided below.
#pragma GCC unroll 2
  for (uint32_t j = begin; j < end; ++j) {
    // Each value loaded apart: one load each, where a copy of the four
    // would cost a shift and a widening each.
    std::array<uint16_t, 4> const& in = record.in[j];
    std::array<uint16_t, 4> const& level = record.level[j];
    out[j] = route_sum<ALG, int32_t, uint32_t>(record.o1[j + 2], in[1], in[2], in[3], [&](auto k, uint32_t phase_input) {
      const float* const wave = k == 2 ? w2 : k == 3 ? w3 : w4;
      return operator_output(gain[level[k - 1]], wave, phase_input);
    });
  }
  // The divisions by 4 in a loop of their own, four samples to a register:
  // in the loop above they cost four integer instructions a sample, on the
  // ports its phase inputs and sums already keep busy.
  for (uint32_t j = begin; j < end; ++j) out[j] = divide_by_4(out[j]);
  add_to_sums(b, begin, end);
  if (b.capture) m_regs.set_captured_output(m_choffs, out[end - 1]);
}

template <class R>
void fm_channel<R>::record_steady(fm_block& b, uint32_t begin, uint32_t end) {
  // Chosen for a recorded chain without AM or changing steps (most voices
  // with feedback): between envelope ticks the gains hold, and the phases
  // move by steps that hold through the chain (a write that changes them
  // ends it). Only O1's inputs and the operators' levels are recorded, in
  // few stores (the levels hold through the span); O2..O4 take their
  // phases from those before the chain's first sample and the steps
  // (finish_steady), not from a record of their own, which cost more
  // stores and, with the chip's other data, more than its first-level
  // cache. Envelopes in attack or decay cut a run into spans of a few
  // samples: each costs a few loads here, where run sets up all its loops.
  // A silenced channel needs nothing apart: its gains are 0 (the table is
  // from SILENT on), and so are its outputs and feedback, whatever the
  // phases.
  if (begin == end) return;
  fm_block::chain_record& record = b.record_of(m_choffs);
  uint32_t* const phase = m_phases + m_choffs;
  uint32_t const* const step = m_steps + m_choffs;
  // Taken again by each span that starts the chain: the last is the one
  // after the writes at its sample.
  if (begin == b.chain_begin[m_choffs]) {
    record.phase = {phase[16], phase[8], phase[24]};
    record.step = {step[16], step[8], step[24]};
  }
  fm_operator<R> const* const op = m_operators + m_choffs;
  std::array<uint16_t, 4> const levels = {uint16_t(op[0].volume()), uint16_t(op[16].volume()),
                                          uint16_t(op[8].volume()), uint16_t(op[24].volume())};
  uint32_t const p1 = phase[0], s1 = step[0];
  uint32_t const n = end - begin;
#if defined(__SSE2__)
  // Four samples a pass, O1's phases moving on in lanes, and the levels two
  // samples to a store. A pass may store past `end`, which the next span
  // stores again (the record has room past its last sample).
  __m128i p = _mm_setr_epi32(int32_t(p1 + s1), int32_t(p1 + 2 * s1), int32_t(p1 + 3 * s1), int32_t(p1 + 4 * s1));
  __m128i const step4 = _mm_set1_epi32(int32_t(4 * s1));
  int64_t packed;
  std::memcpy(&packed, levels.data(), sizeof packed);
  __m128i const level = _mm_set1_epi64x(packed);
  for (uint32_t j = begin; j < end; j += 4) {
    __m128i const in = _mm_and_si128(_mm_srli_epi32(p, 9), _mm_set1_epi32(0x1FFE));
    p = _mm_add_epi32(p, step4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(record.in1.data() + j), _mm_packs_epi32(in, in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(record.level[j].data()), level);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(record.level[j + 2].data()), level);
  }
#else
  for (uint32_t j = begin; j < end; ++j) {
    record.in1[j] = uint16_t(phase_input(p1 + (j - begin + 1) * s1));
    record.level[j] = levels;
  }
#endif
  phase[0] = p1 + s1 * n;
  phase[16] += step[16] * n, phase[8] += step[8] * n, phase[24] += step[24] * n;
}

template <class R>
template <uint32_t ALG>
void fm_channel<R>::finish_steady(fm_block& b, uint32_t begin, uint32_t end) {
  // Chosen for the samples record_steady recorded, once the engine has
  // advanced their O1 chain: no sample waits on another, so four go at
  // once, a lane each, with O2..O4's phases moving on in lanes; the few
  // left over go one at a time. Each lane takes the same steps as the
  // loop of single samples.
  fm_block::chain_record const& record = b.record_of(m_choffs);
  fm_operator<R> const* const op = m_operators + m_choffs;
  const float* const wave[3] = {op[16].wave(), op[8].wave(), op[24].wave()};
  int32_t* const out = b.channel_out + m_choffs * b.channel_stride;
  const double* const gain = b.gain;
  // The phase of O2..O4 (i 0..2) at sample j: the one before the chain's
  // first sample, moved on by j - begin + 1 steps (modulo 2^32, as sample
  // by sample).
  auto phase_at = [&](uint32_t i, uint32_t j) { return record.phase[i] + (j - begin + 1) * record.step[i]; };
  uint32_t j = begin;
#if defined(__SSE2__)
  if (end - begin >= 4) {
    __m128i phases[3], steps[3];
    for (uint32_t i = 0; i < 3; ++i) {
      phases[i] = _mm_setr_epi32(int32_t(phase_at(i, j)), int32_t(phase_at(i, j + 1)), int32_t(phase_at(i, j + 2)),
                                 int32_t(phase_at(i, j + 3)));
      steps[i] = _mm_set1_epi32(int32_t(4 * record.step[i]));
    }
    auto input = [&](uint32_t i) __attribute__((always_inline)) {
      lanes4 const in{_mm_and_si128(_mm_srli_epi32(phases[i], 9), _mm_set1_epi32(0x1FFE))};
      phases[i] = _mm_add_epi32(phases[i], steps[i]);
      return in;
    };
    // The levels of the samples of a pass: two samples' four to a register.
    __m128i levels01 = _mm_setzero_si128(), levels23 = levels01;
    // One operator's outputs of the four samples: its waveform read at
    // each lane's input, widened, times the lane's gain, rounded.
    auto outputs = [&](auto k, lanes4 in) __attribute__((always_inline)) {
      constexpr uint32_t i = decltype(k)::value - 2;
      const float* const w = wave[i];
      auto widened = [w](int a, int c) __attribute__((always_inline)) {
        return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(w + a), _mm_load_ss(w + c)));
      };
      // The lanes' gains, from their levels (operator i + 1 of each
      // sample's four).
      auto gains = [gain](__m128i levels) __attribute__((always_inline)) {
        return _mm_loadh_pd(_mm_load_sd(gain + _mm_extract_epi16(levels, i + 1)),
                            gain + _mm_extract_epi16(levels, i + 5));
      };
      __m128d const low = _mm_mul_pd(gains(levels01), widened(_mm_extract_epi16(in.v, 0), _mm_extract_epi16(in.v, 2)));
      __m128d const high = _mm_mul_pd(gains(levels23), widened(_mm_extract_epi16(in.v, 4), _mm_extract_epi16(in.v, 6)));
      return lanes4{_mm_unpacklo_epi64(fm_operator<R>::round_product(low), fm_operator<R>::round_product(high))};
    };
    for (; j + 4 <= end; j += 4) {
      levels01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record.level[j].data()));
      levels23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record.level[j + 2].data()));
      lanes4 const out1{_mm_loadu_si128(reinterpret_cast<const __m128i*>(record.o1.data() + j + 2))};
      lanes4 const in2 = input(0), in3 = input(1), in4 = input(2);
      lanes4 const sum = route_sum<ALG>(out1, in2, in3, in4, outputs);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), divide_by_4(sum.v));
    }
  }
#endif
  for (; j < end; ++j) {
    int32_t const sum = route_sum<ALG, int32_t, uint32_t>(
        record.o1[j + 2], phase_input(phase_at(0, j)), phase_input(phase_at(1, j)), phase_input(phase_at(2, j)),
        [&](auto k, uint32_t phase_input) {
          constexpr uint32_t i = decltype(k)::value - 2;
          return operator_output(gain[record.level[j][i + 1]], wave[i], phase_input);
        });
    out[j] = divide_by_4(sum);
  }
  add_to_sums(b, begin, end);
  if (b.capture) m_regs.set_captured_output(m_choffs, out[end - 1]);
}

template <class R>
typename fm_channel<R>::run_function fm_channel<R>::select_finish(uint32_t alg, bool steady) {
  using self = fm_channel<R>;
  static constexpr run_function finishes[2][8] = {
      {&self::finish<0>, &self::finish<1>, &self::finish<2>, &self::finish<3>, &self::finish<4>, &self::finish<5>,
       &self::finish<6>, &self::finish<7>},
      {&self::finish_steady<0>, &self::finish_steady<1>, &self::finish_steady<2>, &self::finish_steady<3>,
       &self::finish_steady<4>, &self::finish_steady<5>, &self::finish_steady<6>, &self::finish_steady<7>},
  };
  return finishes[steady][alg & 7];
}

// The loops are instantiated through the tables that choose them.
template fm_channel<opz_registers>::run_function fm_channel<opz_registers>::select_finish(uint32_t, bool);
template void fm_channel<opz_registers>::record_steady(fm_block&, uint32_t, uint32_t);

}  // namespace ymfm
