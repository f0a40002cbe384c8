// The channel loops: for each algorithm, the samples of a span with what the
// channel has (AM, changing steps, held LFO outputs in stretches, noise),
// chosen at prepare, and the recording of an O1 chain within them.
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

// What the pieces of run hold while they render a span: the channel's and
// its operators' values read once, in locals that the outputs the loops
// store cannot alias (the channel's own fields could be).
template <class R>
struct fm_channel<R>::loop_state {
  const double* gain;  // the scaled gain table
  int32_t* out;        // every sample's output, whether captured or summed
  // O1..O4 (slots 0, 2, 1, 3): volumes, AM masks, waveforms, phases, steps,
  // and the gains of the volumes with the held AM attenuation added.
  uint32_t v1, v2, v3, v4;
  uint32_t m1, m2, m3, m4;
  const float *w1, *w2, *w3, *w4;
  uint32_t p1, p2, p3, p4;
  uint32_t s1, s2, s3, s4;
  double g1, g2, g3, g4;
  uint32_t held;  // the AM attenuation of held LFO outputs (else 0)
  // O1's outputs of the last three samples, oldest first; the feedback's
  // shift, and its mask (0 without feedback).
  int32_t fb_old, fb_new, fb_in;
  uint32_t fb_shift;
  int32_t fb_mask;
  int32_t result;  // the output of the span's last sample
  // Worked out ahead of the operators (see loop_inputs), by sample.
  std::array<uint32_t, 4>* phase_in;
  uint32_t* am;
  uint32_t* noise_am;
};

// The held loop of four carriers' values by stretch (see held_carriers).
template <class R>
struct fm_channel<R>::stretch_tables {
  // Each PM stretch's four steps at 4 x its index, and each AM stretch's
  // four gains: built in registers and stored whole (stored a value at a
  // time, they would be loaded back here and by the loops before the stores
  // could pass them on).
  alignas(16) uint32_t step[4 * (fm_block::SAMPLES + 1)];
  // The gains of O1 and O2 and those of O3 and O4 apart, each pair at 4 x
  // the index in bytes: a sample's two loads take their addresses from the
  // index as it is (one array of four would have the address worked out
  // once for both, an instruction per sample).
  alignas(16) double gain12[2 * (fm_block::SAMPLES + 1)];
  alignas(16) double gain34[2 * (fm_block::SAMPLES + 1)];
  // Each sample's stretch index of each list; what does not move for the
  // channel stays in its first stretch.
  const uint16_t* pm_at;
  const uint16_t* am_at;

  static double* pair_at(double* pairs, uint32_t at) {
    return reinterpret_cast<double*>(reinterpret_cast<char*>(pairs) + 4 * size_t(at));
  }
};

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
  // Phases, steps and operators of O1..O4 are slots 0, 2, 1, 3.
  uint32_t* const phase_slot = m_phases + m_choffs;
  uint32_t const* const step = m_steps + m_choffs;
  fm_operator<R> const* const op = m_operators + m_choffs;
  alignas(16) std::array<std::array<uint32_t, 4>, fm_block::SAMPLES> phase_in;
  std::array<uint32_t, fm_block::SAMPLES> am;
  std::array<uint32_t, fm_block::SAMPLES> noise_am;
  loop_state s;
  s.phase_in = phase_in.data();
  s.am = am.data();
  s.noise_am = noise_am.data();
  s.p1 = phase_slot[0], s.p2 = phase_slot[16], s.p3 = phase_slot[8], s.p4 = phase_slot[24];
  loop_inputs<AM, DYNAMIC, NOISE>(b, s, begin, end);
  s.gain = b.gain;
  s.out = b.channel_out + m_choffs * b.channel_stride;
  s.v1 = op[0].volume(), s.v2 = op[16].volume(), s.v3 = op[8].volume(), s.v4 = op[24].volume();
  s.m1 = op[0].am_mask(), s.m2 = op[16].am_mask(), s.m3 = op[8].am_mask(), s.m4 = op[24].am_mask();
  s.w1 = op[0].wave(), s.w2 = op[16].wave(), s.w3 = op[8].wave(), s.w4 = op[24].wave();
  s.s1 = step[0], s.s2 = step[16], s.s3 = step[8], s.s4 = step[24];
  s.held = m_am_held;
  s.fb_old = m_feedback[0], s.fb_new = m_feedback[1], s.fb_in = m_feedback_in;
  s.fb_shift = m_feedback_shift;
  s.fb_mask = m_feedback_mask;
  s.result = 0;
  bool const capture = b.capture;
  if (s.fb_mask != 0)
    samples<ALG, AM, DYNAMIC, STRETCHED, NOISE, true>(b, s, begin, end);
  else
    samples<ALG, AM, DYNAMIC, STRETCHED, NOISE, false>(b, s, begin, end);
  phase_slot[0] = s.p1, phase_slot[16] = s.p2, phase_slot[8] = s.p3, phase_slot[24] = s.p4;
  // A recorded chain leaves the outputs, the sums and the feedback history
  // to the engine's pass over the chains.
  if constexpr (!o1_only && !NOISE)
    if (s.fb_mask != 0 && m_chain) return;
  if constexpr (!o1_only) add_to_sums(b, begin, end);
  m_feedback = {int16_t(s.fb_old), int16_t(s.fb_new)};
  m_feedback_in = int16_t(s.fb_in);
  if (!o1_only && capture) m_regs.set_captured_output(m_choffs, s.result);
}

template <class R>
template <bool AM, bool DYNAMIC, bool NOISE>
void fm_channel<R>::loop_inputs(fm_block const& b, loop_state& s, uint32_t begin, uint32_t end) {
  // What changes from sample to sample apart from the operators is worked
  // out first, so that the operator loops have few values to hold: there
  // they read one value per operator and sample. Where the steps change
  // from sample to sample, each sample's phase inputs before modulation,
  // O1..O4 side by side (a loop over them vectorises).
  if constexpr (DYNAMIC) {
    uint32_t const* const step = m_steps + m_choffs;
    for (uint32_t j = begin; j < end; ++j) {
      update_steps(b, j);
      s.p1 += step[0], s.p2 += step[16], s.p3 += step[8], s.p4 += step[24];
      s.phase_in[j] = {phase_input(s.p1), phase_input(s.p2), phase_input(s.p3), phase_input(s.p4)};
    }
  }
  // The AM attenuation of each sample: (product << (s - 1)) >> 6 for
  // sensitivity s of each LFO (none at 0), doubled; and the noise level's.
  if constexpr (AM) {
    uint32_t const shift0 = m_am_shift[0], shift1 = m_am_shift[1];
    uint32_t const keep0 = m_am_keep[0], keep1 = m_am_keep[1];
    for (uint32_t j = begin; j < end; ++j)
      s.am[j] = 2 * ((((uint32_t(b.am_product[0][j]) << shift0) >> 6) & keep0) +
                     (((uint32_t(b.am_product[1][j]) << shift1) >> 6) & keep1));
    if constexpr (NOISE)
      for (uint32_t j = begin; j < end; ++j)
        s.noise_am[j] =
            ((uint32_t(b.am_value[0][j]) << shift0) & keep0) + ((uint32_t(b.am_value[1][j]) << shift1) & keep1);
  }
}

template <class R>
template <uint32_t ALG, bool AM, bool DYNAMIC, bool STRETCHED, bool NOISE, bool FEEDBACK>
void fm_channel<R>::samples(fm_block& b, loop_state& s, uint32_t first, uint32_t last) {
  // Without AM the attenuations and so the gains hold (with the AM of LFOs
  // that hold, added once): constants of the loops, but at the cuts of held
  // LFO outputs.
  const double* const gain = s.gain;
  s.g1 = gain[s.v1 + (s.held & s.m1)], s.g2 = gain[s.v2 + (s.held & s.m2)], s.g3 = gain[s.v3 + (s.held & s.m3)],
  s.g4 = gain[s.v4 + (s.held & s.m4)];
  if constexpr (FEEDBACK && ALG != O1_ONLY && !NOISE && !STRETCHED) {
    if (m_chain) {
      record_chain<AM, DYNAMIC>(b, s, first, last);
      return;
    }
  }
  if constexpr (!STRETCHED && !DYNAMIC) {
    for (uint32_t j = first; j < last; ++j) {
      s.p1 += s.s1, s.p2 += s.s2, s.p3 += s.s3, s.p4 += s.s4;
      s.phase_in[j] = {phase_input(s.p1), phase_input(s.p2), phase_input(s.p3), phase_input(s.p4)};
    }
  }
  uint32_t j = first;
#if defined(__SSE2__)
  if constexpr (ALG == 7 && STRETCHED && !FEEDBACK) {
    held_carriers(b, s, first, last);
    return;
  }
  if constexpr (ALG == 7 && !FEEDBACK && !AM && !STRETCHED && !NOISE) j = four_carriers(s, first, last);
#endif
  sample_loop<ALG, AM, STRETCHED, NOISE, FEEDBACK>(b, s, j, last);
}

template <class R>
template <uint32_t ALG, bool AM, bool STRETCHED, bool NOISE, bool FEEDBACK>
void fm_channel<R>::sample_loop(fm_block& b, loop_state& s, uint32_t j, uint32_t last) {
  // The loop every channel has, one sample after the other: chosen for what
  // the faster loops do not take (O1 alone, noise, feedback computed in
  // place, AM, modulating operators), and for the samples they leave.
  constexpr bool o1_only = ALG == O1_ONLY;
  // What routes where (bit 0 O1, bit 1 O2, bit 2 O3), known at compile time.
  [[maybe_unused]] constexpr opz_algorithm alg = opz_algorithms[o1_only ? 0 : ALG];
  const double* const gain = s.gain;
  int32_t* const out = s.out;
  // One operator: the gain of its attenuation times its waveform at the
  // phase input.
  auto output = [gain](double g, uint32_t volume, uint32_t am_mask, uint32_t am_j, const float* wave,
                       uint32_t phase_input) {
    if constexpr (AM) g = gain[volume + (am_j & am_mask)];
    return operator_output(g, wave, phase_input);
  };
  // Stretched: the next cut, where the steps and gains change (a cut at
  // `last` is taken when the next span starts). A test per sample costs
  // less than leaving and entering the loop at every cut.
  [[maybe_unused]] uint32_t next = last;
  if constexpr (STRETCHED) next = m_next_cut < m_cuts ? m_cut[m_next_cut] : last;
  // A cut mostly moves either the pitch or the AM (an AM position is
  // applied ahead of its step): only what moved is taken again, as hold_lfo
  // would (the channel holds the outputs of the stretch before, and has no
  // fixed-frequency operator).
  [[maybe_unused]] auto take_cut = [&](uint32_t at) __attribute__((always_inline)) {
    uint32_t const moved = m_cut_moved[m_next_cut];
    next = ++m_next_cut < m_cuts ? m_cut[m_next_cut] : last;
    if ((moved & fm_block::PM_MOVED) && m_pm_modulated) {
      // A new PM value against the one held (the steps are valid since the
      // hold): the steps are taken as worked out, not read back.
      std::array<uint32_t, 4> const steps = update_modulated_steps(b.pm[at]);
      s.s1 = steps[0], s.s2 = steps[1], s.s3 = steps[2], s.s4 = steps[3];
    }
    if ((moved & fm_block::AM_MOVED) && m_am_sensitive) {
      m_am_held = am_attenuation(b, at);
      s.g1 = gain[s.v1 + (m_am_held & s.m1)], s.g2 = gain[s.v2 + (m_am_held & s.m2)],
      s.g3 = gain[s.v3 + (m_am_held & s.m3)], s.g4 = gain[s.v4 + (m_am_held & s.m4)];
    }
  };
  // The phase inputs of sample j, O1..O4: masked where nothing modulates
  // the operator; the others are masked once their modulation is added.
  auto inputs = [&](uint32_t j) __attribute__((always_inline)) {
    if constexpr (STRETCHED) {
      s.p1 += s.s1, s.p2 += s.s2, s.p3 += s.s3, s.p4 += s.s4;
      constexpr auto unmasked = [](uint32_t phase) { return (phase >> 10) * 2; };
      return std::array<uint32_t, 4>{unmasked(s.p1), alg.o2_source != 0 ? unmasked(s.p2) : phase_input(s.p2),
                                     alg.o3_source != 0 ? unmasked(s.p3) : phase_input(s.p3),
                                     alg.o4_source != 0 ? unmasked(s.p4) : phase_input(s.p4)};
    } else {
      return s.phase_in[j];
    }
  };
  [[maybe_unused]] fm_operator<R> const& noise_op = m_operators[m_choffs + 24];
  [[maybe_unused]] uint32_t const from = j;
  for (; j < last; ++j) {
    if constexpr (STRETCHED) {
      if (j == next) [[unlikely]]
        take_cut(j);
    }
    std::array<uint32_t, 4> const in = inputs(j);
    uint32_t const am_j = AM ? s.am[j] : 0;

    s.fb_old = s.fb_new;
    s.fb_new = s.fb_in;
    // Without feedback O1's input does not wait for its output of the
    // samples before: the samples no longer form one chain of latencies.
    int32_t const feedback = FEEDBACK ? ((s.fb_old + s.fb_new) >> s.fb_shift) & s.fb_mask : 0;
    int32_t const out1 = output(s.g1, s.v1, s.m1, am_j, s.w1, (in[0] + uint32_t(feedback)) & 8191);
    s.fb_in = int16_t(out1);
    if constexpr (o1_only) {
      continue;
    } else {
      // Stored undivided, and divided below.
      out[j] = route_sum<ALG>(out1, in[1], in[2], in[3], [&](auto k, uint32_t phase_input) {
        if constexpr (k == 2) return output(s.g2, s.v2, s.m2, am_j, s.w2, phase_input);
        if constexpr (k == 3) return output(s.g3, s.v3, s.m3, am_j, s.w3, phase_input);
        if constexpr (k == 4 && NOISE) return noise_op.compute_noise(s.noise_am[j], b.noise_state[j] != 0);
        if constexpr (k == 4 && !NOISE) return output(s.g4, s.v4, s.m4, am_j, s.w4, phase_input);
      });
    }
  }
  if constexpr (!o1_only) {
    // The divisions by 4 of the samples this loop took, four to a register
    // (see finish).
    for (uint32_t k = from; k < last; ++k) out[k] = divide_by_4(out[k]);
    if (from < last) s.result = out[last - 1];
  }
}

template <class R>
template <bool AM, bool DYNAMIC>
void fm_channel<R>::record_chain(fm_block& b, loop_state& s, uint32_t first, uint32_t last) {
  // Chosen for a computed channel with feedback whose loop does not walk
  // held LFO outputs: its O1 chain is left to the engine (see
  // fm_block::chain), which advances the chains of several channels side by
  // side; each sample's phase inputs (13 bits) and gain indexes are
  // recorded here.
  fm_block::chain_record& record = b.record_of(m_choffs);
#if defined(__SSE2__)
  // Four lanes packed into four 16-bit values a store (all below 2^15: the
  // signed pack keeps them); where the steps hold, the phases move on in
  // the same lanes.
  __m128i const volumes = _mm_setr_epi32(int32_t(s.v1), int32_t(s.v2), int32_t(s.v3), int32_t(s.v4));
  __m128i const masks = _mm_setr_epi32(int32_t(s.m1), int32_t(s.m2), int32_t(s.m3), int32_t(s.m4));
  auto levels = [&](uint32_t am_j) __attribute__((always_inline)) {
    __m128i const l = _mm_add_epi32(volumes, _mm_and_si128(_mm_set1_epi32(int32_t(am_j)), masks));
    return _mm_packs_epi32(l, l);
  };
  __m128i const held_levels = levels(s.held);
  [[maybe_unused]] __m128i p = _mm_setr_epi32(int32_t(s.p1), int32_t(s.p2), int32_t(s.p3), int32_t(s.p4));
  [[maybe_unused]] __m128i const steps =
      _mm_setr_epi32(int32_t(s.s1), int32_t(s.s2), int32_t(s.s3), int32_t(s.s4));
  for (uint32_t j = first; j < last; ++j) {
    __m128i in;
    if constexpr (DYNAMIC) {
      in = _mm_load_si128(reinterpret_cast<const __m128i*>(s.phase_in[j].data()));
    } else {
      p = _mm_add_epi32(p, steps);
      in = _mm_and_si128(_mm_srli_epi32(p, 9), _mm_set1_epi32(0x1FFE));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(record.in[j].data()), _mm_packs_epi32(in, in));
    record.in1[j] = uint16_t(_mm_cvtsi128_si32(in));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(record.level[j].data()), AM ? levels(s.am[j]) : held_levels);
  }
  if constexpr (!DYNAMIC) {
    s.p1 = uint32_t(_mm_cvtsi128_si32(p));
    s.p2 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 1)));
    s.p3 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 2)));
    s.p4 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 3)));
  }
#else
  for (uint32_t j = first; j < last; ++j) {
    if constexpr (!DYNAMIC) {
      s.p1 += s.s1, s.p2 += s.s2, s.p3 += s.s3, s.p4 += s.s4;
      s.phase_in[j] = {phase_input(s.p1), phase_input(s.p2), phase_input(s.p3), phase_input(s.p4)};
    }
    std::array<uint32_t, 4> const& in = s.phase_in[j];
    uint32_t const am_j = AM ? s.am[j] : s.held;
    record.in[j] = {uint16_t(in[0]), uint16_t(in[1]), uint16_t(in[2]), uint16_t(in[3])};
    record.in1[j] = uint16_t(in[0]);
    record.level[j] = {uint16_t(s.v1 + (am_j & s.m1)), uint16_t(s.v2 + (am_j & s.m2)),
                       uint16_t(s.v3 + (am_j & s.m3)), uint16_t(s.v4 + (am_j & s.m4))};
  }
#endif
}

#if defined(__SSE2__)
template <class R>
uint32_t fm_channel<R>::four_carriers(loop_state& s, uint32_t first, uint32_t last) {
  // Chosen for four carriers that nothing modulates, O1 included, with
  // gains that hold (algorithm 8 without feedback or AM): no operator waits
  // for another or for the sample before, so four samples go at once, two
  // to a register (the channel sums are exact in integers, in any order).
  // Returns where it stopped: the last few samples are left to
  // sample_loop.
  __m128d const gv1 = _mm_set1_pd(s.g1), gv2 = _mm_set1_pd(s.g2), gv3 = _mm_set1_pd(s.g3), gv4 = _mm_set1_pd(s.g4);
  __m128i o1_low = _mm_setzero_si128(), o1_high = _mm_setzero_si128();
  // Their phase inputs are even: the widened even entries.
  std::array<const char*, 4> const even = even_rows(s.w1, s.w2, s.w3, s.w4);
  const char* const e1 = even[0];
  const char* const e2 = even[1];
  const char* const e3 = even[2];
  const char* const e4 = even[3];
  std::array<uint32_t, 4> const* const in = s.phase_in;
  int32_t* const out = s.out;
  uint32_t j = first;
  for (; j + 4 <= last; j += 4) {
    o1_low = even_operator_outputs(gv1, e1, in[j][0], e1, in[j + 1][0]);
    o1_high = even_operator_outputs(gv1, e1, in[j + 2][0], e1, in[j + 3][0]);
    __m128i const low =
        _mm_add_epi32(_mm_add_epi32(o1_low, even_operator_outputs(gv2, e2, in[j][1], e2, in[j + 1][1])),
                      _mm_add_epi32(even_operator_outputs(gv3, e3, in[j][2], e3, in[j + 1][2]),
                                    even_operator_outputs(gv4, e4, in[j][3], e4, in[j + 1][3])));
    __m128i const high =
        _mm_add_epi32(_mm_add_epi32(o1_high, even_operator_outputs(gv2, e2, in[j + 2][1], e2, in[j + 3][1])),
                      _mm_add_epi32(even_operator_outputs(gv3, e3, in[j + 2][2], e3, in[j + 3][2]),
                                    even_operator_outputs(gv4, e4, in[j + 2][3], e4, in[j + 3][3])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), divide_by_4(_mm_unpacklo_epi64(low, high)));
  }
  if (j != first) {
    // The feedback history as the loop of single samples leaves it: O1 of
    // the last three samples.
    s.fb_old = int16_t(_mm_cvtsi128_si32(_mm_srli_si128(o1_low, 4)));
    s.fb_new = int16_t(_mm_cvtsi128_si32(o1_high));
    s.fb_in = int16_t(_mm_cvtsi128_si32(_mm_srli_si128(o1_high, 4)));
    s.result = out[j - 1];
  }
  return j;
}

template <class R>
void fm_channel<R>::held_carriers(fm_block& b, loop_state& s, uint32_t first, uint32_t last) {
  // Chosen for four carriers without feedback whose LFO outputs hold
  // between the run's cuts (algorithm 8, as organ and pad voices use, with
  // vibrato or tremolo): the cuts are taken first, each stretch's steps and
  // gains kept by its index (stretch_steps, stretch_gains), so that the
  // samples go four at a time with no test for the cuts (stretches are a
  // few samples long: a loop per stretch would spend its time in tails).
  stretch_tables t;
  t.pm_at = m_pm_modulated ? b.pm_stretch.data() : fm_block::no_stretch.data();
  t.am_at = m_am_sensitive ? b.am_stretch.data() : fm_block::no_stretch.data();
  // The cuts before `first` are taken: what the loop holds is the stretch
  // before `first` (a cut at `first` is taken again, to the same outputs).
  uint32_t const pm_from = first != 0 ? t.pm_at[first - 1] : 0;
  uint32_t const am_from = first != 0 ? t.am_at[first - 1] : 0;
  _mm_store_si128(reinterpret_cast<__m128i*>(t.step + pm_from),
                  _mm_setr_epi32(int32_t(s.s1), int32_t(s.s2), int32_t(s.s3), int32_t(s.s4)));
  _mm_store_pd(t.pair_at(t.gain12, am_from), _mm_setr_pd(s.g1, s.g2));
  _mm_store_pd(t.pair_at(t.gain34, am_from), _mm_setr_pd(s.g3, s.g4));
  if (m_pm_modulated) stretch_steps(b, t, pm_from / 4, t.pm_at[last - 1] / 4);
  if (m_am_sensitive) stretch_gains(b, s, t, am_from / 4, t.am_at[last - 1] / 4);
  // The mixed cuts, which a later span or a quiet one walks, are taken up
  // to `last`: all of them where the span ends the run, as most do.
  m_next_cut = b.stretch[last - 1] / 4;
  // The phase inputs, O1..O4 in lanes, four samples a pass through
  // pointers: the pass's counting and addressing are shared.
  __m128i p = _mm_setr_epi32(int32_t(s.p1), int32_t(s.p2), int32_t(s.p3), int32_t(s.p4));
  auto phase_step = [&](std::array<uint32_t, 4>& in, uint32_t at) __attribute__((always_inline)) {
    p = _mm_add_epi32(p, _mm_load_si128(reinterpret_cast<const __m128i*>(t.step + at)));
    _mm_store_si128(reinterpret_cast<__m128i*>(in.data()), _mm_and_si128(_mm_srli_epi32(p, 9), _mm_set1_epi32(0x1FFE)));
  };
  {
    std::array<uint32_t, 4>* in = s.phase_in + first;
    const uint16_t* at = t.pm_at + first;
    const uint16_t* const at_end = t.pm_at + last;
    for (uint32_t passes = (last - first) / 4; passes != 0; --passes, at += 4, in += 4) {
      phase_step(in[0], at[0]);
      phase_step(in[1], at[1]);
      phase_step(in[2], at[2]);
      phase_step(in[3], at[3]);
    }
    for (; at != at_end; ++at, ++in) phase_step(in[0], at[0]);
  }
  s.p1 = uint32_t(_mm_cvtsi128_si32(p));
  s.p2 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 1)));
  s.p3 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 2)));
  s.p4 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p, 3)));
  // Two operators of a sample to a register, their gains loaded as a pair:
  // lanes O1 + O3 and O2 + O4 of each sample, then of four samples side by
  // side. The four carriers' phase inputs are even: their widened even
  // entries.
  std::array<const char*, 4> const even = even_rows(s.w1, s.w2, s.w3, s.w4);
  const char* const e1 = even[0];
  const char* const e2 = even[1];
  const char* const e3 = even[2];
  const char* const e4 = even[3];
  auto pairs = [&](std::array<uint32_t, 4> const& in, uint32_t at) __attribute__((always_inline)) {
    return _mm_add_epi32(even_operator_outputs(_mm_load_pd(t.pair_at(t.gain12, at)), e1, in[0], e2, in[1]),
                         even_operator_outputs(_mm_load_pd(t.pair_at(t.gain34, at)), e3, in[2], e4, in[3]));
  };
  int32_t* const out = s.out;
  uint32_t j;
  {
    // Each pointer moves on by the group: no index to scale per pass.
    std::array<uint32_t, 4> const* in = s.phase_in + first;
    const uint16_t* at = t.am_at + first;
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
    __m128i const pair = pairs(s.phase_in[j], t.am_at[j]);
    out[j] = divide_by_4(_mm_cvtsi128_si32(_mm_add_epi32(pair, _mm_shuffle_epi32(pair, 1))));
  }
  // The feedback history as the loop of single samples leaves it: O1 of
  // the last three samples (worked out again: three per run cost less than
  // keeping them through the loop), two of them side by side.
  if (last - first >= 3) {
    auto o1_pair = [&](uint32_t i, uint32_t k) __attribute__((always_inline)) {
      __m128d const g = _mm_loadh_pd(_mm_load_sd(t.pair_at(t.gain12, t.am_at[i])), t.pair_at(t.gain12, t.am_at[k]));
      return even_operator_outputs(g, e1, s.phase_in[i][0], e1, s.phase_in[k][0]);
    };
    __m128i const older = o1_pair(last - 3, last - 2);
    s.fb_old = int16_t(_mm_cvtsi128_si32(older));
    s.fb_new = int16_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(older, 1)));
    s.fb_in = int16_t(_mm_cvtsi128_si32(o1_pair(last - 1, last - 1)));
  } else {
    for (uint32_t i = first; i < last; ++i) {
      s.fb_old = s.fb_new;
      s.fb_new = s.fb_in;
      s.fb_in = int16_t(operator_output(*t.pair_at(t.gain12, t.am_at[i]), s.w1, s.phase_in[i][0]));
    }
  }
  s.result = out[last - 1];
}

template <class R>
void fm_channel<R>::stretch_steps(fm_block& b, stretch_tables& t, uint32_t k, uint32_t pm_to) {
  // The steps of each PM stretch from k on, to pm_to: a counted walk, its
  // end not waiting on a cut's load.
  if (k >= pm_to) return;
  // As modulated_steps, the four detuned steps in lanes. The products of
  // lanes 0 and 2 read the multiples of O1 and O3 where they are, those of
  // O2 and O4 shifted down into them.
  __m128i const multiple13 = _mm_load_si128(reinterpret_cast<const __m128i*>(m_multiples.data()));
  __m128i const multiple24 = _mm_srli_epi64(multiple13, 32);
  if (m_same_note) [[likely]] {
    // One note step for the four operators, from the offsets the channels
    // with these sensitivities share.
    if (b.pm_offset_key != pm_key()) [[unlikely]]
      share_pm_offsets(b);
    int32_t const block = m_block, position = m_pitch[0].note_position;
    __m128i const detune_products = _mm_load_si128(reinterpret_cast<const __m128i*>(m_detune_products.data()));
    do {
      uint32_t const note = note_step(block, position + b.pm_offset_at[k]);
      ++k;
      _mm_store_si128(reinterpret_cast<__m128i*>(t.step + 4 * k),
                      detuned_steps(note, detune_products, multiple13, multiple24));
    } while (k < pm_to);
  } else {
    __m128i const detune =
        _mm_setr_epi32(m_pitch[0].detune, m_pitch[1].detune, m_pitch[2].detune, m_pitch[3].detune);
    do {
      std::array<uint32_t, 4> const n = modulated_notes(b.pm[b.pm_cut[k]]);
      ++k;
      _mm_store_si128(reinterpret_cast<__m128i*>(t.step + 4 * k),
                      detuned_steps(_mm_setr_epi32(int32_t(n[0]), int32_t(n[1]), int32_t(n[2]), int32_t(n[3])),
                                    detune, multiple13, multiple24));
    } while (k < pm_to);
  }
  // The steps are stored once, those of the last PM taken, as a hold of
  // each would leave them: the lanes just stored, read back.
  uint32_t const* const last_steps = t.step + 4 * pm_to;
  uint32_t* const steps = m_steps + m_choffs;
  steps[0] = last_steps[0], steps[16] = last_steps[1], steps[8] = last_steps[2], steps[24] = last_steps[3];
  m_pm = b.pm[b.pm_cut[pm_to - 1]];
  m_pm_valid = true;
}

template <class R>
void fm_channel<R>::stretch_gains(fm_block& b, loop_state const& s, stretch_tables& t, uint32_t k, uint32_t am_to) {
  // The gains of each AM stretch from k on, to am_to.
  if (k >= am_to) return;
  // The attenuations the channels with these sensitivities share.
  if (b.am_attenuation_key != am_key()) [[unlikely]]
    share_am_attenuations(b);
  // The volumes and AM masks in 64 bits: indexes that need no widening per
  // cut.
  size_t const x1 = s.v1, x2 = s.v2, x3 = s.v3, x4 = s.v4;
  size_t const n1 = s.m1, n2 = s.m2, n3 = s.m3, n4 = s.m4;
  const double* const gain = s.gain;
  size_t am;
  do {
    am = b.am_attenuation_at[k];
    ++k;
    _mm_store_pd(t.gain12 + 2 * k, _mm_setr_pd(gain[x1 + (am & n1)], gain[x2 + (am & n2)]));
    _mm_store_pd(t.gain34 + 2 * k, _mm_setr_pd(gain[x3 + (am & n3)], gain[x4 + (am & n4)]));
  } while (k < am_to);
  m_am_held = uint32_t(am);
}
#endif

// The loops are instantiated through the tables that choose them.
template fm_channel<opz_registers>::run_function fm_channel<opz_registers>::select_run(uint32_t, bool, bool) const;
template fm_channel<opz_registers>::run_function fm_channel<opz_registers>::select_stretched_run(uint32_t) const;

}  // namespace ymfm
