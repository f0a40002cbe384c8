// The channel loops: for each algorithm, the samples of a span with what the
// channel has (AM, changing steps, held LFO outputs in stretches, noise),
// chosen at prepare; and O2..O4 after a recorded O1 chain.
#include <algorithm>

#include "chip/fm_channel_inline.h"
#include "chip/fm_engine.h"
#include "chip/fm_loop_kernels.h"
#include "chip/fm_pitch.h"

namespace ymfm {

template <class R>
typename fm_channel<R>::run_function fm_channel<R>::select_run(uint32_t alg, bool am, bool dynamic) const {
  // Each algorithm has its own loops: the routing costs nothing per sample,
  // nor do AM and changing steps where a channel has neither.
  using self = fm_channel<R>;
  // O4 on noise is computed by the noise loops, which read the AM and steps
  // sample by sample whatever the channel has (an AM of 0 and steps that
  // hold give what the other loops give).
  static constexpr run_function noise_runs[8] = {
      &self::run<0, true, true, false, true>, &self::run<1, true, true, false, true>,
      &self::run<2, true, true, false, true>, &self::run<3, true, true, false, true>,
      &self::run<4, true, true, false, true>, &self::run<5, true, true, false, true>,
      &self::run<6, true, true, false, true>, &self::run<7, true, true, false, true>,
  };
  if (m_noise && alg != O1_ONLY) return noise_runs[alg];
  static constexpr run_function runs[9][2][2] = {
#define KELVORIN_OPZ_RUNS(a) \
  {{&self::run<a, false, false>, &self::run<a, false, true>}, {&self::run<a, true, false>, &self::run<a, true, true>}}
      KELVORIN_OPZ_RUNS(0), KELVORIN_OPZ_RUNS(1), KELVORIN_OPZ_RUNS(2), KELVORIN_OPZ_RUNS(3), KELVORIN_OPZ_RUNS(4),
      KELVORIN_OPZ_RUNS(5), KELVORIN_OPZ_RUNS(6), KELVORIN_OPZ_RUNS(7), KELVORIN_OPZ_RUNS(O1_ONLY),
#undef KELVORIN_OPZ_RUNS
  };
  return runs[alg][am][dynamic];
}

template <class R>
typename fm_channel<R>::run_function fm_channel<R>::select_stretched_run(uint32_t alg) const {
  // Apart from the loops of the other runs: the stretches cost those a
  // register and a test per sample.
  using self = fm_channel<R>;
  static constexpr run_function runs[9] = {
      &self::run<0, false, false, true>, &self::run<1, false, false, true>, &self::run<2, false, false, true>,
      &self::run<3, false, false, true>, &self::run<4, false, false, true>, &self::run<5, false, false, true>,
      &self::run<6, false, false, true>, &self::run<7, false, false, true>, &self::run<O1_ONLY, false, false, true>,
  };
  return runs[alg];
}

template <class R>
template <uint32_t ALG>
void fm_channel<R>::finish(fm_block& b, uint32_t begin, uint32_t end) {
  fm_block::chain_record const& record = b.chain[m_choffs];
  fm_operator<R> const* const op = m_operators + m_choffs;
  const float* const w2 = op[16].wave();
  const float* const w3 = op[8].wave();
  const float* const w4 = op[24].wave();
  const double* const gain = b.gain;
  int32_t* const out = b.channel_out + m_choffs * b.channel_stride;
  for (uint32_t j = begin; j < end; ++j) {
    // Each value loaded apart: one load each, where a copy of the four
    // would cost a shift and a widening each.
    std::array<uint16_t, 4> const& in = record.in[j];
    std::array<uint16_t, 4> const& level = record.level[j];
    out[j] = route<ALG>(record.o1[j + 2], in[1], in[2], in[3], [&](auto k, uint32_t phase_input) {
      const float* const wave = k == 2 ? w2 : k == 3 ? w3 : w4;
      return operator_output(gain[level[k - 1]], wave, phase_input);
    });
  }
  add_to_sums(b, begin, end);
  if (b.capture) m_regs.set_captured_output(m_choffs, out[end - 1]);
}

template <class R>
typename fm_channel<R>::run_function fm_channel<R>::select_finish(uint32_t alg) {
  using self = fm_channel<R>;
  static constexpr run_function finishes[8] = {
      &self::finish<0>, &self::finish<1>, &self::finish<2>, &self::finish<3>,
      &self::finish<4>, &self::finish<5>, &self::finish<6>, &self::finish<7>,
  };
  return finishes[alg & 7];
}

template <class R>
template <uint32_t ALG, bool AM, bool DYNAMIC, bool STRETCHED, bool NOISE>
void fm_channel<R>::run(fm_block& b, uint32_t begin, uint32_t end) {
  static_assert(!STRETCHED || (!AM && !DYNAMIC));
  static_assert(!NOISE || (AM && DYNAMIC && !STRETCHED && ALG != O1_ONLY));
  static_assert(R::LFOS == 2);
  // The largest AM attenuation on a silenced envelope still indexes the
  // scaled gain table (AM byte x depth, shifted by sensitivity 3, two LFOs,
  // doubled).
  static_assert(OpzWaveTables::SILENT_ATTENUATION + 2 * 2 * (((255u * 127u) << 2) >> 6) <
                OpzWaveTables::SCALED_GAIN_LENGTH);
  if (begin == end) return;
  constexpr bool o1_only = ALG == O1_ONLY;
  // A silenced O4 still outputs noise; the other loops compute no noise (a
  // noise channel's O1 alone has no O4).
  if (!NOISE && silenced()) {
    if constexpr (STRETCHED) {
      quiet_held(b, begin, end, !o1_only && b.capture);
    } else {
      quiet(b, begin, end, !o1_only && b.capture);
    }
    return;
  }
  // What routes where (bit 0 O1, bit 1 O2, bit 2 O3), known at compile time.
  [[maybe_unused]] constexpr opz_algorithm alg = opz_algorithms[o1_only ? 0 : ALG];

  // Phases and operators of O1..O4 are slots 0, 2, 1, 3.
  uint32_t* const phase_slot = m_phases + m_choffs;
  uint32_t const* const step = m_steps + m_choffs;
  fm_operator<R> const* const op = m_operators + m_choffs;
  const double* const gain = b.gain;

  // What changes from sample to sample apart from the operators is worked
  // out first, so that the operator loop has few values to hold: there it
  // reads one value per operator and sample.
  // The phase inputs of each sample before modulation, the phase after the
  // sample's step >> 10, x 2, in 13 bits, of O1..O4 side by side (a loop
  // over them vectorises); where the steps change from sample to sample,
  // with them:
  uint32_t p1 = phase_slot[0], p2 = phase_slot[16], p3 = phase_slot[8], p4 = phase_slot[24];
  alignas(16) std::array<std::array<uint32_t, 4>, fm_block::SAMPLES> phase_in;
  constexpr auto input = [](uint32_t phase) { return (phase >> 9) & 0x1FFE; };  // ((phase >> 10) x 2) & 8191
  auto phase_inputs = [&](uint32_t j) __attribute__((always_inline)) {
    phase_in[j] = {input(p1), input(p2), input(p3), input(p4)};
  };
  if constexpr (DYNAMIC) {
    for (uint32_t j = begin; j < end; ++j) {
      update_steps(b, j);
      p1 += step[0], p2 += step[16], p3 += step[8], p4 += step[24];
      phase_inputs(j);
    }
  }
  // The AM attenuation of each sample: (product << (s - 1)) >> 6 for
  // sensitivity s of each LFO (none at 0), doubled; and the noise level's.
  std::array<uint32_t, fm_block::SAMPLES> am;
  std::array<uint32_t, fm_block::SAMPLES> noise_am;
  constexpr bool noise = NOISE;
  if constexpr (AM) {
    uint32_t const shift0 = m_am_shift[0], shift1 = m_am_shift[1];
    uint32_t const keep0 = m_am_keep[0], keep1 = m_am_keep[1];
    for (uint32_t j = begin; j < end; ++j)
      am[j] = 2 * ((((uint32_t(b.am_product[0][j]) << shift0) >> 6) & keep0) +
                   (((uint32_t(b.am_product[1][j]) << shift1) >> 6) & keep1));
    if constexpr (noise)
      for (uint32_t j = begin; j < end; ++j)
        noise_am[j] =
            ((uint32_t(b.am_value[0][j]) << shift0) & keep0) + ((uint32_t(b.am_value[1][j]) << shift1) & keep1);
  }

  // Everything the loop reads is held in locals: the outputs it writes could
  // otherwise alias the channel's own fields.
  uint32_t const v1 = op[0].volume(), v2 = op[16].volume(), v3 = op[8].volume(), v4 = op[24].volume();
  uint32_t const m1 = op[0].am_mask(), m2 = op[16].am_mask(), m3 = op[8].am_mask(), m4 = op[24].am_mask();
  const float* const w1 = op[0].wave();
  const float* const w2 = op[16].wave();
  const float* const w3 = op[8].wave();
  const float* const w4 = op[24].wave();
  int32_t fb_old = m_feedback[0], fb_new = m_feedback[1], fb_in = m_feedback_in;
  uint32_t const fb_shift = m_feedback_shift;
  int32_t const fb_mask = m_feedback_mask;
  bool const capture = b.capture;
  uint32_t const ch = m_choffs;
  int32_t result = 0;
  // Every sample's output goes to one place, whether captured or summed.
  int32_t* const out = b.channel_out + ch * b.channel_stride;

  // One operator: the gain of its attenuation times its waveform at the
  // phase input.
  auto output = [gain](double g, uint32_t volume, uint32_t am_mask, uint32_t am_j, const float* wave,
                       uint32_t phase_input) {
    if constexpr (AM) g = gain[volume + (am_j & am_mask)];
    return operator_output(g, wave, phase_input);
  };

  // Samples from..to with steps s1..s4 and, without AM, the attenuations
  // and so the gains holding (with the AM of LFOs that hold, added once):
  // constants of the loop, but at the cuts of held LFO outputs.
  auto samples = [&]<bool FEEDBACK>(uint32_t first, uint32_t last, uint32_t s1, uint32_t s2, uint32_t s3,
                                    uint32_t s4, uint32_t const held) __attribute__((always_inline)) {
    double g1 = gain[v1 + (held & m1)], g2 = gain[v2 + (held & m2)], g3 = gain[v3 + (held & m3)],
           g4 = gain[v4 + (held & m4)];
    // Stretched: the next cut, where the steps and gains change (a cut at
    // `last` is taken when the next span starts). A test per sample costs
    // less than leaving and entering the loop at every cut.
    [[maybe_unused]] uint32_t next = last;
    if constexpr (STRETCHED) next = m_next_cut < m_cuts ? m_cut[m_next_cut] : last;
    // A cut mostly moves either the pitch or the AM (an AM position is
    // applied ahead of its step): only what moved is taken again, as
    // hold_lfo would (the channel holds the outputs of the stretch before,
    // and has no fixed-frequency operator).
    [[maybe_unused]] auto take_cut = [&](uint32_t at) __attribute__((always_inline)) {
      uint32_t const moved = m_cut_moved[m_next_cut];
      next = ++m_next_cut < m_cuts ? m_cut[m_next_cut] : last;
      if ((moved & fm_block::PM_MOVED) && m_pm_modulated) {
        // A new PM value against the one held (the steps are valid since
        // the hold): the steps are taken as worked out, not read back.
        std::array<uint32_t, 4> const s = update_modulated_steps(b.pm[at]);
        s1 = s[0], s2 = s[1], s3 = s[2], s4 = s[3];
      }
      if ((moved & fm_block::AM_MOVED) && m_am_sensitive) {
        m_am_held = am_attenuation(b, at);
        g1 = gain[v1 + (m_am_held & m1)], g2 = gain[v2 + (m_am_held & m2)], g3 = gain[v3 + (m_am_held & m3)],
        g4 = gain[v4 + (m_am_held & m4)];
      }
    };
    // The phase inputs of sample j, O1..O4: masked where nothing modulates
    // the operator; the others are masked once their modulation is added.
    auto inputs = [&](uint32_t j) __attribute__((always_inline)) {
      if constexpr (STRETCHED) {
        p1 += s1, p2 += s2, p3 += s3, p4 += s4;
        constexpr auto unmasked = [](uint32_t phase) { return (phase >> 10) * 2; };
        return std::array<uint32_t, 4>{unmasked(p1), alg.o2_source != 0 ? unmasked(p2) : input(p2),
                                       alg.o3_source != 0 ? unmasked(p3) : input(p3),
                                       alg.o4_source != 0 ? unmasked(p4) : input(p4)};
      } else {
        return phase_in[j];
      }
    };
    if constexpr (FEEDBACK && !o1_only && !noise && !STRETCHED) {
      if (m_chain) {
        // The chain is left to the engine (see fm_block::chain): each
        // sample's phase inputs (13 bits) and gain indexes are recorded.
        fm_block::chain_record& record = b.chain[ch];
#if defined(__SSE2__)
        {
          // Four lanes packed into four 16-bit values a store (all below
          // 2^15: the signed pack keeps them); where the steps hold, the
          // phases move on in the same lanes.
          __m128i const volumes = _mm_setr_epi32(int32_t(v1), int32_t(v2), int32_t(v3), int32_t(v4));
          __m128i const masks = _mm_setr_epi32(int32_t(m1), int32_t(m2), int32_t(m3), int32_t(m4));
          auto levels = [&](uint32_t am_j) __attribute__((always_inline)) {
            __m128i const l = _mm_add_epi32(volumes, _mm_and_si128(_mm_set1_epi32(int32_t(am_j)), masks));
            return _mm_packs_epi32(l, l);
          };
          __m128i const held_levels = levels(held);
          [[maybe_unused]] __m128i p = _mm_setr_epi32(int32_t(p1), int32_t(p2), int32_t(p3), int32_t(p4));
          [[maybe_unused]] __m128i const steps = _mm_setr_epi32(int32_t(s1), int32_t(s2), int32_t(s3), int32_t(s4));
          for (uint32_t j = first; j < last; ++j) {
            __m128i in;
            if constexpr (DYNAMIC) {
              in = _mm_load_si128(reinterpret_cast<const __m128i*>(phase_in[j].data()));
            } else {
              p = _mm_add_epi32(p, steps);
              in = _mm_and_si128(_mm_srli_epi32(p, 9), _mm_set1_epi32(0x1FFE));
            }
            _mm_storel_epi64(reinterpret_cast<__m128i*>(record.in[j].data()), _mm_packs_epi32(in, in));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(record.level[j].data()), AM ? levels(am[j]) : held_levels);
          }
          if constexpr (!DYNAMIC) {
            p1 = uint32_t(_mm_cvtsi128_si32(p));
            p2 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 1)));
            p3 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 2)));
            p4 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 3)));
          }
          return;
        }
#else
        for (uint32_t j = first; j < last; ++j) {
          if constexpr (!DYNAMIC) {
            p1 += s1, p2 += s2, p3 += s3, p4 += s4;
            phase_inputs(j);
          }
          std::array<uint32_t, 4> const& in = phase_in[j];
          uint32_t const am_j = AM ? am[j] : held;
          record.in[j] = {uint16_t(in[0]), uint16_t(in[1]), uint16_t(in[2]), uint16_t(in[3])};
          record.level[j] = {uint16_t(v1 + (am_j & m1)), uint16_t(v2 + (am_j & m2)), uint16_t(v3 + (am_j & m3)),
                             uint16_t(v4 + (am_j & m4))};
        }
        return;
#endif
      }
    }
    if constexpr (!STRETCHED && !DYNAMIC) {
      for (uint32_t j = first; j < last; ++j) {
        p1 += s1, p2 += s2, p3 += s3, p4 += s4;
        phase_inputs(j);
      }
    }
    uint32_t j = first;
#if defined(__SSE2__)
    // Held LFO outputs on four carriers without feedback: the cuts are taken
    // first, each stretch's steps and gains kept by its index, so that the
    // samples go four at a time with no test for the cuts (stretches are a
    // few samples long: a loop per stretch would spend its time in tails).
    if constexpr (ALG == 7 && STRETCHED && !FEEDBACK) {
      // Each PM stretch's four steps at 4 x its index, and each AM stretch's
      // four gains: built in registers and stored whole (stored a value at
      // a time, they would be loaded back here and by the loops before the
      // stores could pass them on).
      alignas(16) uint32_t stretch_step[4 * (fm_block::SAMPLES + 1)];
      // The gains of O1 and O2 and those of O3 and O4 apart, each pair at
      // 4 x the index in bytes: a sample's two loads take their addresses
      // from the index as it is (one array of four would have the address
      // worked out once for both, an instruction per sample).
      alignas(16) double gain12[2 * (fm_block::SAMPLES + 1)];
      alignas(16) double gain34[2 * (fm_block::SAMPLES + 1)];
      auto pair_at = [](double* pairs, uint32_t at) __attribute__((always_inline)) {
        return reinterpret_cast<double*>(reinterpret_cast<char*>(pairs) + 4 * size_t(at));
      };
      // What does not move for the channel stays in its first stretch.
      bool const pm_moves = m_pm_modulated, am_moves = m_am_sensitive;
      const uint16_t* const pm_at = pm_moves ? b.pm_stretch.data() : fm_block::no_stretch.data();
      const uint16_t* const am_at = am_moves ? b.am_stretch.data() : fm_block::no_stretch.data();
      // The cuts before `first` are taken: what the loop holds is the
      // stretch before `first` (a cut at `first` is taken again, to the
      // same outputs).
      uint32_t const pm_from = first != 0 ? pm_at[first - 1] : 0;
      uint32_t const am_from = first != 0 ? am_at[first - 1] : 0;
      _mm_store_si128(reinterpret_cast<__m128i*>(stretch_step + pm_from),
                      _mm_setr_epi32(int32_t(s1), int32_t(s2), int32_t(s3), int32_t(s4)));
      _mm_store_pd(pair_at(gain12, am_from), _mm_setr_pd(g1, g2));
      _mm_store_pd(pair_at(gain34, am_from), _mm_setr_pd(g3, g4));
      if (pm_moves) {
        // The PM cuts up to `last` are those before the stretch of its last
        // sample: a counted walk, its end not waiting on a cut's load.
        uint32_t k = pm_from / 4;
        uint32_t const pm_to = pm_at[last - 1] / 4;
        if (k < pm_to) {
          // As modulated_steps, the four detuned steps in lanes.
          // The products of lanes 0 and 2 read the multiples of O1 and O3
          // where they are, those of O2 and O4 shifted down into them.
          __m128i const multiple13 = _mm_load_si128(reinterpret_cast<const __m128i*>(m_multiples.data()));
          __m128i const multiple24 = _mm_srli_epi64(multiple13, 32);
          if (m_same_note) [[likely]] {
            // One note step for the four operators, from the offsets the
            // channels with these sensitivities share.
            if (b.pm_offset_key != pm_key()) [[unlikely]]
              share_pm_offsets(b);
            int32_t const block = m_block, position = m_pitch[0].note_position;
            __m128i const detune_products =
                _mm_load_si128(reinterpret_cast<const __m128i*>(m_detune_products.data()));
            do {
              uint32_t const note = note_step(block, position + b.pm_offset_at[k]);
              ++k;
              _mm_store_si128(reinterpret_cast<__m128i*>(stretch_step + 4 * k),
                              detuned_steps(note, detune_products, multiple13, multiple24));
            } while (k < pm_to);
          } else {
            __m128i const detune = _mm_setr_epi32(m_pitch[0].detune, m_pitch[1].detune, m_pitch[2].detune,
                                                  m_pitch[3].detune);
            do {
              std::array<uint32_t, 4> const n = modulated_notes(b.pm[b.pm_cut[k]]);
              ++k;
              _mm_store_si128(reinterpret_cast<__m128i*>(stretch_step + 4 * k),
                              detuned_steps(_mm_setr_epi32(int32_t(n[0]), int32_t(n[1]), int32_t(n[2]), int32_t(n[3])),
                                            detune, multiple13, multiple24));
            } while (k < pm_to);
          }
          // The steps are stored once, those of the last PM taken, as a
          // hold of each would leave them: the lanes just stored, read back.
          uint32_t const* const last_steps = stretch_step + 4 * pm_to;
          uint32_t* const steps = m_steps + m_choffs;
          steps[0] = last_steps[0], steps[16] = last_steps[1], steps[8] = last_steps[2], steps[24] = last_steps[3];
          m_pm = b.pm[b.pm_cut[pm_to - 1]];
          m_pm_valid = true;
        }
      }
      if (am_moves) {
        uint32_t k = am_from / 4;
        uint32_t const am_to = am_at[last - 1] / 4;
        if (k < am_to) {
          // The attenuations the channels with these sensitivities share.
          if (b.am_attenuation_key != am_key()) [[unlikely]]
            share_am_attenuations(b);
          // The volumes and AM masks in 64 bits: indexes that need no
          // widening per cut.
          size_t const x1 = v1, x2 = v2, x3 = v3, x4 = v4;
          size_t const n1 = m1, n2 = m2, n3 = m3, n4 = m4;
          size_t am;
          do {
            am = b.am_attenuation_at[k];
            ++k;
            _mm_store_pd(gain12 + 2 * k, _mm_setr_pd(gain[x1 + (am & n1)], gain[x2 + (am & n2)]));
            _mm_store_pd(gain34 + 2 * k, _mm_setr_pd(gain[x3 + (am & n3)], gain[x4 + (am & n4)]));
          } while (k < am_to);
          m_am_held = uint32_t(am);
        }
      }
      // The mixed cuts, which a later span or a quiet one walks, are taken
      // up to `last`: all of them where the span ends the run, as most do.
      m_next_cut = b.stretch[last - 1] / 4;
      // The phase inputs, O1..O4 in lanes.
      __m128i p = _mm_setr_epi32(int32_t(p1), int32_t(p2), int32_t(p3), int32_t(p4));
      auto phase_step = [&](std::array<uint32_t, 4>& in, uint32_t at) __attribute__((always_inline)) {
        p = _mm_add_epi32(p, _mm_load_si128(reinterpret_cast<const __m128i*>(stretch_step + at)));
        _mm_store_si128(reinterpret_cast<__m128i*>(in.data()),
                        _mm_and_si128(_mm_srli_epi32(p, 9), _mm_set1_epi32(0x1FFE)));
      };
      // Four samples a pass, through pointers: the pass's counting and
      // addressing are shared.
      std::array<uint32_t, 4>* in = &phase_in[first];
      const uint16_t* at = pm_at + first;
      const uint16_t* const at_end = pm_at + last;
      for (uint32_t passes = (last - first) / 4; passes != 0; --passes, at += 4, in += 4) {
        phase_step(in[0], at[0]);
        phase_step(in[1], at[1]);
        phase_step(in[2], at[2]);
        phase_step(in[3], at[3]);
      }
      for (; at != at_end; ++at, ++in) phase_step(in[0], at[0]);
      p1 = uint32_t(_mm_cvtsi128_si32(p));
      p2 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 1)));
      p3 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 2)));
      p4 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 3)));
      // Two operators of a sample to a register, their gains loaded as a
      // pair: lanes O1 + O3 and O2 + O4 of each sample, then of four
      // samples side by side. Through pointers to the group: offsets from
      // them cost no address arithmetic per sample.
      // The four carriers' phase inputs are even: their widened even
      // entries.
      std::array<const char*, 4> const even = even_rows(w1, w2, w3, w4);
      const char* const e1 = even[0];
      const char* const e2 = even[1];
      const char* const e3 = even[2];
      const char* const e4 = even[3];
      auto pairs = [&](std::array<uint32_t, 4> const& in, uint32_t at) __attribute__((always_inline)) {
        return _mm_add_epi32(even_operator_outputs(_mm_load_pd(pair_at(gain12, at)), e1, in[0], e2, in[1]),
                             even_operator_outputs(_mm_load_pd(pair_at(gain34, at)), e3, in[2], e4, in[3]));
      };
      // Each pointer moves on by the group: no index to scale per pass.
      {
        std::array<uint32_t, 4> const* in = &phase_in[first];
        const uint16_t* at = am_at + first;
        int32_t* to = out + first;
        for (uint32_t passes = (last - first) / 4; passes != 0; --passes, in += 4, at += 4, to += 4) {
          __m128 const a = _mm_castsi128_ps(_mm_unpacklo_epi64(pairs(in[0], at[0]), pairs(in[1], at[1])));
          __m128 const c = _mm_castsi128_ps(_mm_unpacklo_epi64(pairs(in[2], at[2]), pairs(in[3], at[3])));
          __m128i const sum = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, c, _MM_SHUFFLE(2, 0, 2, 0))),
                                            _mm_castps_si128(_mm_shuffle_ps(a, c, _MM_SHUFFLE(3, 1, 3, 1))));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(to), divide_by_4(sum));
        }
        j = uint32_t(to - out);
      }
      for (; j < last; ++j) {
        __m128i const s = pairs(phase_in[j], am_at[j]);
        out[j] = divide_by_4(_mm_cvtsi128_si32(_mm_add_epi32(s, _mm_shuffle_epi32(s, 1))));
      }
      // The feedback history as the loop below leaves it: O1 of the last
      // three samples (worked out again: three per run cost less than
      // keeping them through the loop), two of them side by side.
      if (last - first >= 3) {
        auto o1_pair = [&](uint32_t i, uint32_t k) __attribute__((always_inline)) {
          __m128d const g = _mm_loadh_pd(_mm_load_sd(pair_at(gain12, am_at[i])), pair_at(gain12, am_at[k]));
          return even_operator_outputs(g, e1, phase_in[i][0], e1, phase_in[k][0]);
        };
        __m128i const older = o1_pair(last - 3, last - 2);
        fb_old = int16_t(_mm_cvtsi128_si32(older));
        fb_new = int16_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(older, 1)));
        fb_in = int16_t(_mm_cvtsi128_si32(o1_pair(last - 1, last - 1)));
      } else {
        for (uint32_t i = first; i < last; ++i) {
          fb_old = fb_new;
          fb_new = fb_in;
          fb_in = int16_t(operator_output(*pair_at(gain12, am_at[i]), w1, phase_in[i][0]));
        }
      }
      result = out[last - 1];
    }
    // Four carriers that nothing modulates, O1 included, with gains that hold:
    // no operator waits for another or for the sample before, so four samples
    // go at once, two to a register (the channel sums are exact in
    // integers, in any order).
    if constexpr (ALG == 7 && !FEEDBACK && !AM && !STRETCHED && !NOISE) {
      __m128d const gv1 = _mm_set1_pd(g1), gv2 = _mm_set1_pd(g2), gv3 = _mm_set1_pd(g3), gv4 = _mm_set1_pd(g4);
      __m128i o1_low = _mm_setzero_si128(), o1_high = _mm_setzero_si128();
      // Their phase inputs are even: the widened even entries, as in the
      // held loop above.
      std::array<const char*, 4> const even = even_rows(w1, w2, w3, w4);
      const char* const e1 = even[0];
      const char* const e2 = even[1];
      const char* const e3 = even[2];
      const char* const e4 = even[3];
      for (; j + 4 <= last; j += 4) {
        auto const& in = phase_in;
        o1_low = even_operator_outputs(gv1, e1, in[j][0], e1, in[j + 1][0]);
        o1_high = even_operator_outputs(gv1, e1, in[j + 2][0], e1, in[j + 3][0]);
        __m128i const low = _mm_add_epi32(
            _mm_add_epi32(o1_low, even_operator_outputs(gv2, e2, in[j][1], e2, in[j + 1][1])),
            _mm_add_epi32(even_operator_outputs(gv3, e3, in[j][2], e3, in[j + 1][2]),
                          even_operator_outputs(gv4, e4, in[j][3], e4, in[j + 1][3])));
        __m128i const high = _mm_add_epi32(
            _mm_add_epi32(o1_high, even_operator_outputs(gv2, e2, in[j + 2][1], e2, in[j + 3][1])),
            _mm_add_epi32(even_operator_outputs(gv3, e3, in[j + 2][2], e3, in[j + 3][2]),
                          even_operator_outputs(gv4, e4, in[j + 2][3], e4, in[j + 3][3])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), divide_by_4(_mm_unpacklo_epi64(low, high)));
      }
      if (j != first) {
        // The feedback history as the loop below leaves it: O1 of the last
        // three samples.
        fb_old = int16_t(_mm_cvtsi128_si32(_mm_srli_si128(o1_low, 4)));
        fb_new = int16_t(_mm_cvtsi128_si32(o1_high));
        fb_in = int16_t(_mm_cvtsi128_si32(_mm_srli_si128(o1_high, 4)));
        result = out[j - 1];
      }
    }
#endif
    for (; j < last; ++j) {
      if constexpr (STRETCHED) {
        if (j == next) [[unlikely]]
          take_cut(j);
      }
      std::array<uint32_t, 4> const in = inputs(j);
      uint32_t const am_j = AM ? am[j] : 0;

      fb_old = fb_new;
      fb_new = fb_in;
      // Without feedback O1's input does not wait for its output of the
      // samples before: the samples no longer form one chain of latencies.
      int32_t const feedback = FEEDBACK ? ((fb_old + fb_new) >> fb_shift) & fb_mask : 0;
      int32_t const out1 = output(g1, v1, m1, am_j, w1, (in[0] + uint32_t(feedback)) & 8191);
      fb_in = int16_t(out1);
      if constexpr (o1_only) {
        continue;
      } else {
        result = route<ALG>(out1, in[1], in[2], in[3], [&](auto k, uint32_t phase_input) {
          if constexpr (k == 2) return output(g2, v2, m2, am_j, w2, phase_input);
          if constexpr (k == 3) return output(g3, v3, m3, am_j, w3, phase_input);
          if constexpr (k == 4 && noise) return op[24].compute_noise(noise_am[j], b.noise_state[j] != 0);
          if constexpr (k == 4 && !noise) return output(g4, v4, m4, am_j, w4, phase_input);
        });
        out[j] = result;
      }
    }
  };

  if (fb_mask != 0)
    samples.template operator()<true>(begin, end, step[0], step[16], step[8], step[24], m_am_held);
  else
    samples.template operator()<false>(begin, end, step[0], step[16], step[8], step[24], m_am_held);
  phase_slot[0] = p1, phase_slot[16] = p2, phase_slot[8] = p3, phase_slot[24] = p4;
  // A recorded chain leaves the outputs, the sums and the feedback history
  // to the engine's pass over the chains.
  if constexpr (!o1_only && !noise)
    if (fb_mask != 0 && m_chain) return;
  if constexpr (!o1_only) add_to_sums(b, begin, end);
  m_feedback = {int16_t(fb_old), int16_t(fb_new)};
  m_feedback_in = int16_t(fb_in);
  if (!o1_only && capture) m_regs.set_captured_output(ch, result);
}

// The loops are instantiated through the tables that choose them.
template fm_channel<opz_registers>::run_function fm_channel<opz_registers>::select_run(uint32_t, bool, bool) const;
template fm_channel<opz_registers>::run_function fm_channel<opz_registers>::select_stretched_run(uint32_t) const;
template fm_channel<opz_registers>::run_function fm_channel<opz_registers>::select_finish(uint32_t);

}  // namespace ymfm
