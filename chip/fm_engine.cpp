#include "chip/fm_engine.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "chip/opz_dac.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ymfm {
namespace {

// Channel sums are divided by 4, rounding half away from zero: (sum + 2) / 4
// truncated for sums from 0, (sum - 2) / 4 truncated, which is (sum + 1)
// floored, below; sum >> 31 is -1 exactly there.
constexpr int32_t divide_by_4(int32_t sum) { return (sum + 2 + (sum >> 31)) >> 2; }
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

// How an envelope phase with effective rate r steps.
constexpr opz_envelope_step envelope_step(uint32_t rate, bool attack) {
  opz_envelope_step step;
  uint32_t stepped_rate = rate;
  // Outside attack the middle rates step in finer increments, more often.
  if (!attack && rate >= 8 && rate <= 47) {
    if ((rate & 3) == 0) {
      stepped_rate = rate + 4;
      step.shift = 1;
    } else {
      stepped_rate = rate + 8;
      step.shift = 0;
    }
  }
  uint32_t const rate_shift = stepped_rate >> 2;
  // The counter shifted left by rate_shift must have its low 11 bits clear;
  // the increment's column is then bits 11..13 of that shifted counter (its
  // low 3 bits once the shift passes 11).
  step.gate_mask = uint16_t(0x7FF >> std::min<uint32_t>(rate_shift, 11));
  step.index_shift = uint8_t(rate_shift < 11 ? 11 - rate_shift : 0);
  step.stepped_rate = uint8_t(stepped_rate);
  return step;
}

// Every rate's steps, attack (row 1) or not (row 0), built at compile time:
// a prepare, which every pitch or level write costs four operators, reads
// them instead of working them out five times each.
constexpr auto envelope_steps = [] {
  std::array<std::array<opz_envelope_step, 64>, 2> steps{};
  for (uint32_t rate = 0; rate < 64; ++rate) {
    steps[0][rate] = envelope_step(rate, false);
    steps[1][rate] = envelope_step(rate, true);
  }
  return steps;
}();
static_assert(envelope_steps[0][8].shift == 1 && envelope_steps[0][9].stepped_rate == 17 &&
              envelope_steps[1][9].stepped_rate == 9 && envelope_steps[1][63].gate_mask == 0);

// The note position of a block-and-frequency value within its block, in
// 1/64 semitones (0..767).
constexpr int32_t note_position(uint32_t block_freq) {
  // Note codes 3, 7, 11 and 15 are gaps: subtracting the top two bits closes them.
  int32_t const code = int32_t((block_freq >> 6) & 15) - int32_t((block_freq >> 8) & 3);
  return code * 64 + int32_t(block_freq & 63);
}

// The phase step at note position e of a block, e outside 0..767: the
// position moves into the blocks around it. Two LFOs on one channel can move
// e by more than one octave, so the wrap counts whole octaves instead of
// assuming at most one: an octave a pass, a pass or two at most.
[[gnu::noinline]] uint32_t wrapped_note_step(int32_t block, int32_t e) {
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
constexpr auto pm_offsets = [] {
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

}  // namespace

uint32_t opz_keycode_step(uint32_t block_freq, int32_t delta) {
  return note_step(int32_t((block_freq >> 10) & 7), note_position(block_freq) + delta);
}

// ---------------------------------------------------------------------------
// fm_operator

template <class R>
fm_operator<R>::fm_operator(fm_engine_base<R>& owner, uint32_t opoffs)
    : m_phase(owner.phase_slot(opoffs)),
      m_phase_step(owner.phase_step_slot(opoffs)),
      m_owner(owner),
      m_regs(owner.regs()),
      m_opoffs(opoffs) {
  OpzWaveTables const& tables = OpzWaveTables::Instance();
  m_wave = tables.wave[0];
}

template <class R>
void fm_operator<R>::reset() {
  m_phase = 0;
  m_env_attenuation = 0x3FF;
  m_env_fraction = 0;
  m_env_state = EG_RELEASE;
  m_key_state = false;
  m_key_live = false;
  update_volume();
}

template <class R>
void fm_operator<R>::update_volume() {
  uint32_t const shift = m_cache.eg_shift;
  uint32_t const attenuation = m_env_attenuation;
  // An attenuation beyond 896 (after the EG shift) silences the operator
  // whatever the AM adds.
  // Anything from SILENT on is silent as well.
  m_volume = (attenuation >> shift) > 896
                 ? SILENT
                 : std::min(((attenuation * 4 + m_env_fraction) >> shift) + 4 * m_cache.total_level, SILENT);
}

template <class R>
bool fm_operator<R>::prepare() {
  R const& regs = m_regs;
  uint32_t const op = m_opoffs;
  uint32_t const ch = m_choffs;
  opz_operator_cache& c = m_cache;

  c.block_freq = regs.ch_block_freq(ch);
  uint32_t const keycode5 = c.block_freq >> 8;
  c.detune1_field = uint8_t(regs.op_detune(op));
  c.detune = opz_detune1(keycode5, c.detune1_field);
  uint32_t const mul = regs.op_multiple(op);
  c.multiple = (mul != 0 ? mul * 16 : 8) + regs.op_fine(op);
  c.detune2 = uint8_t(regs.op_detune2(op));
  c.note_position = note_position(c.block_freq) + opz_detune2_table[c.detune2];
  c.block = uint8_t((c.block_freq >> 10) & 7);
  c.fixed = regs.op_fixed_frequency(op);
  c.waveform = uint8_t(regs.op_waveform(op));
  c.am_enable = regs.op_lfo_am_enable(op);
  m_wave = OpzWaveTables::Instance().wave[c.waveform];
  m_am_mask = c.am_enable ? ~0u : 0u;

  // Fixed frequency: F Hz (times 1.0001133) through a 12-bit sub-step.
  m_fixed_increment = 76800 * (c.multiple << c.detune1_field);
  bool const dynamic = c.fixed ||
                       (regs.lfo_pm_depth(0) != 0 && regs.ch_lfo_pm_sens(ch, 0) != 0) ||
                       (regs.lfo_pm_depth(1) != 0 && regs.ch_lfo_pm_sens(ch, 1) != 0);
  c.phase_step = dynamic ? opz_operator_cache::PHASE_STEP_DYNAMIC : modulated_phase_step(0);
  // A dynamic step is set by the channel before the phase moves.
  if (!dynamic) m_phase_step = c.phase_step;

  // Each TL step costs 8 ten-bit (32 twelve-bit) units, 0.75 dB; the noise
  // level, which adds 8 x TL to a ten-bit attenuation, confirms the scale.
  c.total_level = regs.op_total_level(op) * 8;
  // Decay level 15 means full attenuation.
  uint32_t const d = regs.op_sustain_level(op);
  c.eg_sustain = d == 15 ? 0x3FF : (d | ((d + 1) & 16)) << 5;

  uint32_t const ks = keycode5 >> (3 - regs.op_ksr(op));
  auto rate = [ks](uint32_t r) { return uint8_t(r == 0 ? 0 : std::min<uint32_t>(2 * r + ks, 63)); };
  c.eg_rate[EG_ATTACK] = rate(regs.op_attack_rate(op));
  c.eg_rate[EG_DECAY] = rate(regs.op_decay_rate(op));
  c.eg_rate[EG_SUSTAIN] = rate(regs.op_sustain_rate(op));
  uint8_t const release = uint8_t(std::min<uint32_t>(4 * regs.op_release_rate(op) + 2 + ks, 63));
  c.eg_rate[EG_RELEASE] = release;
  uint32_t const reverb = regs.op_reverb_rate(op);
  c.eg_rate[EG_REVERB] =
      reverb == 0 ? release : uint8_t(std::min<uint32_t>(release, std::min<uint32_t>(4 * reverb + 2 + ks, 63)));
  for (uint32_t state = EG_ATTACK; state <= EG_REVERB; ++state)
    c.eg_step[state] = envelope_steps[state == EG_ATTACK][c.eg_rate[state]];
  // Slot 3 operators have no EG shift.
  c.eg_shift = op >= 24 ? 0 : uint8_t(regs.op_eg_shift(op));
  return take_key();
}

// Inline in both prepares: a key-on or key-off of an unchanged channel costs
// its four operators this alone.
template <class R>
[[gnu::always_inline]] inline bool fm_operator<R>::take_key() {
  // There is no CSM here: one live key flag per operator.
  if (m_key_live != m_key_state) {
    m_key_state = m_key_live;
    if (m_key_live)
      start_attack();
    else
      start_release();
  }
  update_volume();
  return audible();
}

template <class R>
void fm_operator<R>::start_attack() {
  if (m_env_state == EG_ATTACK) return;
  m_env_state = EG_ATTACK;
  m_phase = 0;
  // An instant attack clears the fraction bits too.
  if (m_cache.eg_rate[EG_ATTACK] >= 62) {
    m_env_attenuation = 0;
    m_env_fraction = 0;
  }
}

template <class R>
void fm_operator<R>::start_release() {
  if (m_env_state >= EG_RELEASE) return;
  m_env_state = EG_RELEASE;
}

template <class R>
void fm_operator<R>::step_envelope(uint32_t c, opz_envelope_step const& step) {
  uint32_t const increment = opz_envelope_increments[step.stepped_rate][(c >> step.index_shift) & 7];

  if (m_env_state == EG_ATTACK) {
    if (m_cache.eg_rate[EG_ATTACK] < 62) {
      int32_t const a = m_env_attenuation;
      // a - ceil((a + 1) * increment / 16), through an arithmetic shift
      int32_t const next = a + ((~a * int32_t(increment)) >> 4);
      m_env_attenuation = uint16_t(std::max(next, 0));
      m_env_fraction = 0;
      update_volume();
    }
    return;
  }

  uint32_t const total =
      std::min<uint32_t>(m_env_fraction + (increment << step.shift) + 4 * uint32_t(m_env_attenuation), 4095);
  m_env_attenuation = uint16_t(total >> 2);
  m_env_fraction = uint8_t(total & 3);
  // Only a tick that applies its increment turns release into reverb.
  if (m_env_state == EG_RELEASE && m_env_attenuation >= 192) m_env_state = EG_REVERB;
  update_volume();
}

template <class R>
uint32_t fm_operator<R>::envelope_ticks_to_change(uint32_t c) const {
  switch (m_env_state) {
    case EG_ATTACK:
      if (m_env_attenuation == 0) return 1;  // becomes decay
      break;
    case EG_DECAY:
      if (m_env_attenuation >= m_cache.eg_sustain) return 1;  // becomes sustain
      if (m_cache.eg_rate[EG_DECAY] == 0) return NEVER;
      break;
    case EG_SUSTAIN:
      // Rate 0 reads increments of 0: nothing moves.
      if (m_cache.eg_rate[EG_SUSTAIN] == 0) return NEVER;
      break;
    case EG_REVERB:
      // Full attenuation with both fraction bits set is where the sum
      // saturates: every later step leaves it there.
      if (m_env_attenuation == 0x3FF && m_env_fraction == 3) return NEVER;
      break;
    default:
      break;
  }
  // The first later counter value whose gate bits are all clear.
  return ((~c) & m_cache.eg_step[m_env_state].gate_mask) + 1;
}

template <class R>
uint32_t fm_operator<R>::fixed_phase_step() {
  uint32_t& substep = m_regs.fixed_substep(m_opoffs);
  uint32_t const s = substep + m_fixed_increment;
  substep = s & 0xFFF;
  return (s >> 12) << 2;
}

template <class R>
uint32_t fm_operator<R>::modulated_phase_step(int32_t lfo_delta) const {
  opz_operator_cache const& c = m_cache;
  return detuned_step(note_step(c.block, c.note_position + lfo_delta), c.detune, c.multiple);
}

template <class R>
int32_t fm_operator<R>::compute_noise(uint32_t noise_am_offset, bool noise_state) const {
  uint32_t x = (uint32_t(m_env_attenuation) >> m_cache.eg_shift) + m_cache.total_level;
  if (m_cache.am_enable) x += noise_am_offset;
  int32_t const value = 8 * (1023 - int32_t(std::min<uint32_t>(x, 1023)));
  return noise_state ? -value : value;
}

// ---------------------------------------------------------------------------
// fm_channel

template <class R>
fm_channel<R>::fm_channel(fm_engine_base<R>& owner, uint32_t choffs)
    : m_owner(owner),
      m_regs(owner.regs()),
      m_choffs(choffs),
      m_phases(&owner.phase_slot(0)),
      m_steps(&owner.phase_step_slot(0)),
      m_operators(&owner.op(0)) {
  m_pm_offset.fill(pm_offsets[0].data());
}

template <class R>
void fm_channel<R>::reset() {
  m_feedback.fill(0);
  m_feedback_in = 0;
  m_env_wait = 0;
}

template <class R>
void fm_channel<R>::assign(uint32_t index, fm_operator<R>* op) {
  m_op[index] = op;
  op->set_choffs(m_choffs);
}

template <class R>
void fm_channel<R>::keyonoff(uint32_t keybits) {
  for (uint32_t i = 0; i < 4; ++i) m_op[i]->set_key_live((keybits >> i) & 1);
}

template <class R>
bool fm_channel<R>::prepare() {
  uint32_t const feedback_level = m_regs.ch_feedback(m_choffs);
  m_feedback_shift = uint8_t(9 - feedback_level);
  m_feedback_mask = feedback_level != 0 ? -1 : 0;
  m_output0_mask = m_regs.ch_output_0(m_choffs) ? -1 : 0;
  m_output1_mask = m_regs.ch_output_1(m_choffs) ? -1 : 0;
  m_outputs_off = (m_output0_mask | m_output1_mask) == 0;
  m_noise = m_choffs == 7 && m_regs.noise_enable();
  m_pm_modulated = false;
  for (uint32_t lfo = 0; lfo < R::LFOS; ++lfo) {
    // An LFO at AM depth 0 adds no attenuation whatever the sensitivity.
    m_am_sens[lfo] = m_regs.lfo_am_depth(lfo) != 0 ? uint8_t(m_regs.ch_lfo_am_sens(m_choffs, lfo)) : 0;
    m_pm_sens[lfo] = uint8_t(m_regs.ch_lfo_pm_sens(m_choffs, lfo));
    m_pm_modulated |= m_pm_sens[lfo] != 0 && m_regs.lfo_pm_depth(lfo) != 0;
  }
  m_am_sensitive = m_am_sens[0] != 0 || m_am_sens[1] != 0;
  for (uint32_t lfo = 0; lfo < R::LFOS; ++lfo) {
    m_am_shift[lfo] = uint8_t(m_am_sens[lfo] != 0 ? m_am_sens[lfo] - 1u : 0u);
    m_am_keep[lfo] = m_am_sens[lfo] != 0 ? ~0u : 0u;
    m_am_scale[lfo] = m_am_keep[lfo] & (1u << m_am_shift[lfo]);
  }
  for (uint32_t lfo = 0; lfo < R::LFOS; ++lfo) m_pm_offset[lfo] = pm_offsets[m_pm_sens[lfo]].data();
  bool active = false;
  m_fixed_ops = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    active |= m_op[i]->prepare();
    opz_operator_cache const& c = m_op[i]->cache();
    if (c.fixed) m_fixed_ops |= uint8_t(1u << i);
    m_pitch[i] = {c.note_position, c.detune, c.multiple};
  }
  // Read only where the LFOs move the pitch: the other channels' prepares
  // spare them.
  if (m_pm_modulated)
    for (uint32_t i = 0; i < 4; ++i) {
      m_multiples[i] = m_pitch[i].multiple;
      m_detune_products[i] = uint32_t(m_pitch[i].detune) * m_pitch[i].multiple;
    }
  // Every operator of a channel shares its block.
  m_block = m_op[0]->cache().block;
  m_same_note = m_pitch[1].note_position == m_pitch[0].note_position &&
                m_pitch[2].note_position == m_pitch[0].note_position &&
                m_pitch[3].note_position == m_pitch[0].note_position;
  m_dynamic = m_pm_modulated || m_fixed_ops != 0;
  m_lfo_held = m_fixed_ops == 0 && !m_noise && (m_pm_modulated || m_am_sensitive);
  m_run = select_run(m_regs.ch_algorithm(m_choffs), m_am_sensitive, m_dynamic);
  m_o1_run = select_run(O1_ONLY, m_am_sensitive, m_dynamic);
  m_steady_run = select_stretched_run(m_regs.ch_algorithm(m_choffs));
  m_steady_o1_run = select_stretched_run(O1_ONLY);
  m_finish = select_finish(m_regs.ch_algorithm(m_choffs));
  // The modulated steps are worked out afresh at the next sample.
  m_pm_valid = false;
  // Rates, levels and phases may have changed: look at every operator at
  // the next envelope tick.
  m_env_wait = 0;
  return active;
}

template <class R>
bool fm_channel<R>::prepare_keys() {
  bool active = false;
  for (uint32_t i = 0; i < 4; ++i) active |= m_op[i]->take_key();
  // What a full prepare leaves besides: envelope phases and phases may have
  // changed, and the steps are worked out again.
  m_pm_valid = false;
  m_env_wait = 0;
  return active;
}

template <class R>
void fm_channel<R>::step_envelopes(uint32_t c) {
  uint32_t wait = fm_operator<R>::NEVER;
  for (uint32_t i = 0; i < 4; ++i) {
    m_op[i]->clock_envelope(c);
    wait = std::min(wait, m_op[i]->envelope_ticks_to_change(c));
  }
  m_env_wait = wait - 1;
}

template <class R>
[[gnu::always_inline]] inline std::array<uint32_t, 4> fm_channel<R>::modulated_notes(uint32_t pm_packed) const {
  static_assert(R::LFOS == 2);
  // The four operators share the block and the LFO offset: the offset is
  // worked out once for all of them.
  int32_t const delta = m_pm_offset[0][pm_packed & 0xFF] + m_pm_offset[1][(pm_packed >> 8) & 0xFF];
  // Most voices have one DT2 for all four operators, and so one note
  // position and one table read.
  int32_t const block = m_block;
  uint32_t const note1 = note_step(block, m_pitch[0].note_position + delta);
  uint32_t note2 = note1, note3 = note1, note4 = note1;
  if (!m_same_note) [[unlikely]] {
    note2 = note_step(block, m_pitch[1].note_position + delta);
    note3 = note_step(block, m_pitch[2].note_position + delta);
    note4 = note_step(block, m_pitch[3].note_position + delta);
  }
  return {note1, note2, note3, note4};
}

template <class R>
[[gnu::always_inline]] inline std::array<uint32_t, 4> fm_channel<R>::modulated_steps(uint32_t pm_packed) const {
  std::array<uint32_t, 4> const note = modulated_notes(pm_packed);
  pitch_source const& p1 = m_pitch[0];
  pitch_source const& p2 = m_pitch[1];
  pitch_source const& p3 = m_pitch[2];
  pitch_source const& p4 = m_pitch[3];
  return {detuned_step(note[0], p1.detune, p1.multiple), detuned_step(note[1], p2.detune, p2.multiple),
          detuned_step(note[2], p3.detune, p3.multiple), detuned_step(note[3], p4.detune, p4.multiple)};
}

template <class R>
[[gnu::always_inline]] inline std::array<uint32_t, 4> fm_channel<R>::update_modulated_steps(uint32_t pm_packed) {
  // Everything is worked out before the first store, which could otherwise
  // alias the sources and have them read again. O1..O4 are slots 0, 2, 1,
  // 3: 0, 16, 8 and 24 after the channel's. A fixed frequency's step,
  // stored here as well, is set again right after (update_steps): a test
  // per operator would cost more.
  std::array<uint32_t, 4> const s = modulated_steps(pm_packed);
  uint32_t* const step = m_steps + m_choffs;
  step[0] = s[0], step[16] = s[1], step[8] = s[2], step[24] = s[3];
  m_pm = pm_packed;
  m_pm_valid = true;
  return s;
}

template <class R>
void fm_channel<R>::update_fixed_steps() {
  // A fixed frequency ignores the LFOs but moves its sub-step every sample.
  for (uint32_t bits = m_fixed_ops; bits != 0; bits &= bits - 1) {
    fm_operator<R>& op = *m_op[std::countr_zero(bits)];
    op.set_phase_step(op.fixed_phase_step());
  }
}

namespace {

// One operator's output for a 13-bit phase input (masked by the caller): g(a) x waveform x 32767,
// rounded half away from zero. gain is the entry of the scaled gain table
// for the attenuation (volume plus AM): g x 32767 is exact in double, so this
// is the exact product of the float tables and 32767 rounded once. The table
// is 0 from SILENT on, far enough for any AM on top of a silenced envelope.
[[gnu::always_inline]] inline int32_t operator_output(double gain, const float* wave, uint32_t phase_input) {
  return fm_operator<opz_registers>::round_half_away(gain * double(wave[phase_input]));
}

// O2, O3 and O4 of a sample after O1's output, each with its phase input
// moved by what modulates it, routed by the algorithm (known at compile
// time), and the channel's result. output(k, phase input) is operator k's
// (2..4, as an integral constant) for a 13-bit input.
template <uint32_t ALG, class Output>
[[gnu::always_inline]] inline int32_t route(int32_t out1, uint32_t in2, uint32_t in3, uint32_t in4, Output output) {
  constexpr opz_algorithm alg = opz_algorithms[ALG];
  // The sum of the outputs named by the sources (bit 0 O1, bit 1 O2, bit 2 O3).
  constexpr auto from = [](uint32_t sources, int32_t o1, int32_t o2, int32_t o3) {
    return ((sources & 1) ? o1 : 0) + ((sources & 2) ? o2 : 0) + ((sources & 4) ? o3 : 0);
  };
  // A phase input moved by what modulates it, back in 13 bits; one that
  // nothing modulates is in them already.
  constexpr auto modulated = [](uint32_t in, uint32_t sources, int32_t modulation) {
    return sources != 0 ? (in + uint32_t(modulation)) & 8191 : in;
  };
  using two = std::integral_constant<uint32_t, 2>;
  using three = std::integral_constant<uint32_t, 3>;
  using four = std::integral_constant<uint32_t, 4>;
  int32_t const out2 = output(two{}, modulated(in2, alg.o2_source, from(alg.o2_source, out1, 0, 0)));
  int32_t const out3 = output(three{}, modulated(in3, alg.o3_source, from(alg.o3_source, out1, out2, 0)));
  int32_t const out4 = output(four{}, modulated(in4, alg.o4_source, from(alg.o4_source, out1, out2, out3)));
  return divide_by_4(out4 + from(alg.outputs, out1, out2, out3));
}

// The O1 chains of N channels over samples begin..end, side by side: each
// sample's N outputs do not wait on each other, so the N chains' latencies
// overlap. The same steps as the channel loop's O1, reading the two last
// outputs where they were stored (waves: the tables' first row). Kept out
// of the interprocedural analyses: with them, GCC 12 dropped a call whose
// only effect is the outputs it stores through the chains' records.
template <std::size_t N>
[[gnu::noipa]] void advance_chains(const double* gain, const float* waves, fm_o1_chain const* chains,
                                      uint32_t begin, uint32_t end) {
  [&]<std::size_t... L>(std::index_sequence<L...>) {
    for (uint32_t j = begin; j < end; ++j) {
      auto one = [&](fm_o1_chain const& c) __attribute__((always_inline)) {
        fm_block_chain_record& r = *c.record;
        int32_t const feedback = (r.o1[j] + r.o1[j + 1]) >> c.shift;
        uint32_t const phase_input = ((r.in[j][0] + uint32_t(feedback)) & 8191) | c.row;
        r.o1[j + 2] = operator_output(gain[r.level[j][0]], waves, phase_input);
      };
      (one(chains[L]), ...);
    }
  }(std::make_index_sequence<N>());
}

#if defined(__SSE2__)
// operator_output of two waveform entries (wave_a at a, wave_b at b: one
// operator's two samples, or two operators' one), in the low two lanes: the
// same widening, product, rounding and truncation, a lane each.
[[gnu::always_inline]] inline __m128i operator_outputs(__m128d gain, const float* wave_a, uint32_t a,
                                                       const float* wave_b, uint32_t b) {
  __m128d const v =
      _mm_mul_pd(gain, _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(wave_a + a), _mm_load_ss(wave_b + b))));
  return fm_operator<opz_registers>::round_half_away(v);
}
// The same for even phase inputs a and b, from the widened even entries of
// each waveform (even_a, even_b: the rows as bytes): the products are the
// same, with the loads giving the doubles.
[[gnu::always_inline]] inline __m128i even_operator_outputs(__m128d gain, const char* even_a, uint32_t a,
                                                            const char* even_b, uint32_t b) {
  __m128d const wave = _mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(even_a + 4 * size_t(a))),
                                    reinterpret_cast<const double*>(even_b + 4 * size_t(b)));
  return fm_operator<opz_registers>::round_half_away(_mm_mul_pd(gain, wave));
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

}  // namespace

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
bool fm_channel<R>::render(fm_block& b, bool active) {
  run_function run = nullptr;
  bool held = false;
  uint32_t cut = 0;
  // What the channel renders with from sample `from` on: at the run's start,
  // and again where its writes or its leaving the computed set change it.
  auto start = [&](uint32_t from) {
    bool const o1_only = m_outputs_off && !b.capture;
    // The recorded samples before `from` were computed where they end (see
    // flush_chain).
    m_chain = active && m_feedback_mask != 0 && !m_noise && !o1_only;
    b.chain_begin[m_choffs] = uint8_t(from);
    // LFO outputs that hold for the run (the engine drives the LFOs from
    // outside and moves them only between runs) give every sample the same
    // modulated steps and AM attenuation: both are worked out once and the
    // loops without AM and changing steps run (see m_lfo_held).
    held = b.lfo_steady && m_lfo_held;
    m_am_held = 0;
    if (!held) {
      run = !active ? &fm_channel::advance : (o1_only ? m_o1_run : m_run);
    } else {
      hold_lfo(b, from, active);
      run = !active ? &fm_channel::advance_constant : (o1_only ? m_steady_o1_run : m_steady_run);
      // The stretched loops take the cuts as they reach them; what falls at
      // `from` is in the outputs just held (at 0: it took effect before the
      // run).
      m_cut = b.lfo_cut.data();
      m_cut_moved = b.lfo_cut_moved.data();
      m_cuts = active ? b.lfo_cuts : 0;
      m_next_cut = 0;
      cut = 0;
      // Cuts fall at samples 1..count-1: at the run's start none is passed.
      // Only a channel that is not computed takes them in span.
      if (from != 0) {
        while (m_next_cut < m_cuts && m_cut[m_next_cut] <= from) ++m_next_cut;
        if (!active)
          while (cut < b.lfo_cuts && b.lfo_cut[cut] <= from) ++cut;
      }
    }
  };
  // Samples from..to; a channel that is not computed moves its held steps
  // at each LFO cut: a scheduled LFO step costs a new hold, not a run of the
  // engine.
  auto span = [&](uint32_t from, uint32_t to) {
    if (held && !active) {
      for (; cut < b.lfo_cuts && b.lfo_cut[cut] < to; ++cut) {
        uint32_t const at = std::max<uint32_t>(b.lfo_cut[cut], from);
        (this->*run)(b, from, at);
        hold_lfo(b, at, active);
        from = at;
      }
    }
    (this->*run)(b, from, to);
  };
  // The envelope ticks before `ticks` (those before sample `limit`) and the
  // samples up to it.
  uint32_t begin = 0;
  uint32_t t = 0;
  auto render_to = [&](uint32_t limit, uint32_t ticks) {
    for (; t < ticks; ++t) {
      uint32_t const left = ticks - t;
      if (m_env_wait >= left) {
        m_env_wait -= left;
        t = ticks;
        break;
      }
      // Ticks at which nothing can change pass; the next one steps the
      // envelopes before its sample is computed.
      t += m_env_wait;
      uint32_t const at = b.tick_sample[t];
      span(begin, at);
      step_envelopes(b.tick_counter[t]);
      begin = at;
    }
    span(begin, limit);
    begin = limit;
  };
  start(0);
  uint32_t const bit = 1u << m_choffs;
  for (uint32_t k = 0; k < b.writes; ++k) {
    bool const own = (b.write_channels[k] & bit) != 0;
    // Another channel's write looks at whether this one still sounds; only
    // a computed channel with no key held can have stopped (one that is not
    // computed stays so until a write of its own): the others render
    // through.
    if (!own && !(active && may_go_quiet())) continue;
    uint32_t const s = b.write_sample[k];
    uint32_t ticks = t;
    while (ticks < b.ticks && b.tick_sample[ticks] < s) ++ticks;
    render_to(s, ticks);
    // Its writes land before sample s is computed, with the envelope tick
    // of that sample after them, as at the start of a run; a prepare among
    // them leaves audible() as it returns.
    if (own) flush_chain(b, s);
    bool const prepared = own && m_owner.take_channel_writes(m_choffs, s);
    bool const was = active;
    active = audible();
    if (active != was) flush_chain(b, s);
    if (active && !was) settle_feedback();
    // Leaving the computed set clears its captured output, as between runs.
    if (!active && was) m_regs.set_captured_output(m_choffs, 0);
    // A prepare leaves the held LFO outputs' steps to be worked out again.
    if (prepared || active != was) start(s);
  }
  render_to(b.count, b.ticks);
  if (m_chain && b.chain_begin[m_choffs] < b.count) b.chained |= bit;
  return active;
}

template <class R>
void fm_channel<R>::add_to_sums(fm_block& b, uint32_t begin, uint32_t end) const {
  // Apart from the loops, which a test and two sums per sample cost
  // registers; here they vectorise.
  if (!b.sums) return;
  int32_t const* const out = b.channel_out + m_choffs * b.channel_stride;
  int32_t const out0_mask = m_output0_mask, out1_mask = m_output1_mask;
  for (uint32_t j = begin; j < end; ++j) {
    b.sum0[j] += out[j] & out0_mask;
    b.sum1[j] += out[j] & out1_mask;
  }
}

template <class R>
fm_o1_chain fm_channel<R>::o1_chain(fm_block& b) {
  // The history as the loop would read it at the chain's first sample: the
  // older value is never read again (see settle_feedback).
  fm_block::chain_record& record = b.chain[m_choffs];
  uint32_t const begin = b.chain_begin[m_choffs];
  record.o1[begin] = m_feedback[1];
  record.o1[begin + 1] = m_feedback_in;
  OpzWaveTables const& tables = OpzWaveTables::Instance();
  return {&record, uint32_t(m_op[0]->wave() - tables.wave[0]), m_feedback_shift};
}

template <class R>
void fm_channel<R>::finish_chain(fm_block& b, uint32_t end) {
  uint32_t const begin = b.chain_begin[m_choffs];
  std::array<int32_t, fm_block::SAMPLES + 2> const& o1 = b.chain[m_choffs].o1;
  // As the loop leaves it: O1 of the last three samples (of a one-sample
  // chain, the oldest is the value before it).
  m_feedback = {int16_t(o1[end - 1]), int16_t(o1[end])};
  m_feedback_in = int16_t(o1[end + 1]);
  (this->*m_finish)(b, begin, end);
  b.chain_begin[m_choffs] = uint8_t(end);
}

template <class R>
void fm_channel<R>::flush_chain(fm_block& b, uint32_t to) {
  if (!m_chain || b.chain_begin[m_choffs] >= to) return;
  fm_o1_chain const chain = o1_chain(b);
  advance_chains<1>(b.gain, OpzWaveTables::Instance().wave[0], &chain, b.chain_begin[m_choffs], to);
  finish_chain(b, to);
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
void fm_channel<R>::advance_constant(fm_block&, uint32_t begin, uint32_t end) {
  // The phases move on by whole runs (modulo 2^32, as sample by sample).
  uint32_t* const phase = m_phases + m_choffs;
  uint32_t const* const step = m_steps + m_choffs;
  uint32_t const n = end - begin;
  for (uint32_t slot = 0; slot < 32; slot += 8) phase[slot] += step[slot] * n;
}

template <class R>
uint32_t fm_channel<R>::am_attenuation(fm_block const& b, uint32_t j) const {
  // As the AM loops: (product << (s - 1)) >> 6 for sensitivity s of each
  // LFO (none at 0), doubled; the shift and the mask as one multiplier.
  return 2 * (((uint32_t(b.am_product[0][j]) * m_am_scale[0]) >> 6) +
              ((uint32_t(b.am_product[1][j]) * m_am_scale[1]) >> 6));
}

template <class R>
void fm_channel<R>::share_pm_offsets(fm_block& b) const {
  // As modulated_notes, the offset of both LFOs' PM bytes.
  b.pm_offset_key = pm_key();
  for (uint32_t k = 0; k < b.pm_cuts; ++k) {
    uint32_t const pm = b.pm[b.pm_cut[k]];
    b.pm_offset_at[k] = m_pm_offset[0][pm & 0xFF] + m_pm_offset[1][(pm >> 8) & 0xFF];
  }
}

template <class R>
void fm_channel<R>::share_am_attenuations(fm_block& b) const {
  b.am_attenuation_key = am_key();
  for (uint32_t k = 0; k < b.am_cuts; ++k) b.am_attenuation_at[k] = am_attenuation(b, b.am_cut[k]);
}

template <class R>
void fm_channel<R>::advance(fm_block& b, uint32_t begin, uint32_t end) {
  if (!m_dynamic) {
    advance_constant(b, begin, end);
    return;
  }
  uint32_t* const phase = m_phases + m_choffs;
  uint32_t const* const step = m_steps + m_choffs;
  for (uint32_t j = begin; j < end; ++j) {
    update_steps(b, j);
    for (uint32_t slot = 0; slot < 32; slot += 8) phase[slot] += step[slot];
  }
}

template <class R>
void fm_channel<R>::quiet_held(fm_block& b, uint32_t begin, uint32_t end, bool capture) {
  // The held steps move at the cuts alone (the outputs may be stored only
  // there); the cuts it passes are taken, so that a later span holds the
  // outputs where it starts.
  uint32_t from = begin;
  for (; m_next_cut < m_cuts && m_cut[m_next_cut] < end; ++m_next_cut) {
    advance_constant(b, from, m_cut[m_next_cut]);
    from = m_cut[m_next_cut];
    hold_lfo(b, from, true);
  }
  advance_constant(b, from, end);
  silence(b, begin, end, capture);
}

template <class R>
void fm_channel<R>::silence(fm_block& b, uint32_t begin, uint32_t end, bool capture) {
  // Every operator outputs 0 (the scaled gain is 0 from SILENT on, AM or
  // not), so the feedback history fills with 0 and the channel adds 0.
  if (m_chain) {
    // Recorded as such: the chain and the outputs come to the same.
    constexpr uint16_t silent = fm_operator<R>::SILENT;
    fm_block::chain_record& record = b.chain[m_choffs];
    std::fill(record.in.begin() + begin, record.in.begin() + end, std::array<uint16_t, 4>{});
    std::fill(record.level.begin() + begin, record.level.begin() + end,
              std::array<uint16_t, 4>{silent, silent, silent, silent});
    return;
  }
  for (uint32_t j = begin; j < end; ++j) {
    m_feedback = {m_feedback[1], m_feedback_in};
    m_feedback_in = 0;
    if (m_feedback == std::array<int16_t, 2>{}) break;
  }
  if (capture) {
    std::fill(b.channel_out + m_choffs * b.channel_stride + begin, b.channel_out + m_choffs * b.channel_stride + end, 0);
    m_regs.set_captured_output(m_choffs, 0);
  }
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
    [[maybe_unused]] uint32_t held_now = held;  // the AM attenuation held, as the gains take it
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
        m_am_held = held_now = am_attenuation(b, at);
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
    if constexpr (FEEDBACK && !o1_only && !noise) {
      if (m_chain) {
        // The chain is left to the engine (see fm_block::chain): each
        // sample's inputs and gain indexes are recorded, in 13 bits (the
        // modulation added later wraps the same).
        fm_block::chain_record& record = b.chain[ch];
#if defined(__SSE2__)
        if constexpr (!STRETCHED) {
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
#endif
        for (uint32_t j = first; j < last; ++j) {
          if constexpr (STRETCHED) {
            if (j == next) [[unlikely]]
              take_cut(j);
          }
          std::array<uint32_t, 4> const in = inputs(j);
          uint32_t const am_j = AM ? am[j] : held_now;
          record.in[j] = {uint16_t(in[0] & 8191), uint16_t(in[1] & 8191), uint16_t(in[2] & 8191),
                          uint16_t(in[3] & 8191)};
          record.level[j] = {uint16_t(v1 + (am_j & m1)), uint16_t(v2 + (am_j & m2)), uint16_t(v3 + (am_j & m3)),
                             uint16_t(v4 + (am_j & m4))};
        }
        return;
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

// ---------------------------------------------------------------------------
// fm_engine_base

namespace {

// At the end of a generate, what is left of a schedule moves to samples
// counted from the next one.
template <class Entry, std::size_t N>
void carry_over(std::array<Entry, N>& schedule, uint32_t& scheduled, uint32_t& applied, uint32_t count) {
  uint32_t kept = 0;
  for (; applied < scheduled; ++applied) {
    schedule[kept] = schedule[applied];
    schedule[kept++].sample -= count;
  }
  scheduled = kept;
  applied = 0;
}

}  // namespace

template <class R>
fm_engine_base<R>::fm_engine_base(ymfm_interface& intf)
    : m_intf(intf),
      m_gain(OpzWaveTables::Instance().gain_full_scale),
      m_operator(make_operators(std::make_index_sequence<OPERATORS>())),
      m_channel(make_channels(std::make_index_sequence<CHANNELS>())) {
  m_intf.m_engine = this;
  // Channel c computes slot 0, slot 2, slot 1, slot 3 as O1..O4.
  for (uint32_t ch = 0; ch < CHANNELS; ++ch) {
    m_channel[ch].assign(0, &m_operator[ch]);
    m_channel[ch].assign(1, &m_operator[ch + 16]);
    m_channel[ch].assign(2, &m_operator[ch + 8]);
    m_channel[ch].assign(3, &m_operator[ch + 24]);
  }
}

template <class R>
fm_engine_base<R>::~fm_engine_base() {
  if (m_intf.m_engine == this) m_intf.m_engine = nullptr;
}

template <class R>
void fm_engine_base<R>::reset() {
  m_status = 0;
  m_intf.sync_check_interrupts();
  m_regs.reset();
  // The envelope, sample and prepare counters keep running across a reset;
  // the mode write marks every channel for a prepare.
  engine_mode_write(0);
  m_lfo_scheduled = 0;
  m_lfo_applied = 0;
  m_writes_scheduled = 0;
  m_writes_applied = 0;
  for (auto& ch : m_channel) ch.reset();
  for (auto& op : m_operator) op.reset();
}

template <class R>
void fm_engine_base<R>::write(uint32_t reg, uint8_t data) {
  if (reg == 0x14) {
    m_intf.sync_mode_write(data);
    return;
  }
  // There is nothing at or above 0x190; such writes change nothing.
  if (reg >= R::REGISTERS) return;
  // A write that leaves its register as it was changes nothing a prepare
  // derives, so its channels keep their state (engines send whole groups of
  // registers at each event, most of them unchanged). The computed set is
  // looked at again before the next sample all the same, as after any
  // write: a quiet channel leaves it at the same sample either way.
  if (m_regs.write(reg, data)) {
    m_modified_channels |= channels_of(reg);
    m_rewritten_channels |= channels_of(reg);
  } else {
    m_recheck = true;
  }
}

template <class R>
void fm_engine_base<R>::keyonoff(uint32_t chnum, uint32_t keybits) {
  // A channel out of range is a caller's bug: asserted in debug builds,
  // ignored otherwise.
  assert(chnum < CHANNELS && "key entry for a channel the chip does not have");
  if (chnum >= CHANNELS) return;
  if ((keybits & 15) != 0) {
    for (uint32_t lfo = 0; lfo < R::LFOS; ++lfo)
      if (m_regs.lfo_sync(lfo)) m_regs.reset_lfo(lfo);
  }
  m_channel[chnum].keyonoff(keybits);
  if ((keybits & 15) == 0) {
    // A full key-off starts the release before the next sample. That prepare
    // takes in every write so far, so the channel is up to date until the
    // next write; only the computed set is looked at again.
    prepare_channel(chnum);
    m_recheck = true;
  } else {
    m_modified_channels |= 1u << chnum;
  }
}

template <class R>
bool fm_engine_base<R>::schedule_write(uint32_t sample, uint32_t reg, uint8_t data) {
  // A write that write() ignores does not even look at the channels again.
  if (reg >= R::REGISTERS) return true;
  return schedule_in_order(m_write_schedule, m_writes_scheduled, {sample, uint16_t(reg), data, false});
}

template <class R>
bool fm_engine_base<R>::schedule_keyonoff(uint32_t sample, uint32_t chnum, uint32_t keybits) {
  assert(chnum < CHANNELS && "key entry for a channel the chip does not have");
  if (chnum >= CHANNELS) return true;
  return schedule_in_order(m_write_schedule, m_writes_scheduled, {sample, uint16_t(chnum), uint8_t(keybits & 15), true});
}

template <class R>
void fm_engine_base<R>::flush_write_schedule() {
  for (uint32_t k = m_writes_applied; k < m_writes_scheduled; ++k) apply_write(m_write_schedule[k]);
  m_writes_scheduled = 0;
  m_writes_applied = 0;
}

template <class R>
bool fm_engine_base<R>::ends_run(write_schedule_entry const& w) const {
  // A key-on restarts the LFOs whose sync bit is set, which every channel
  // reads; a global register (the LFOs, noise, mode) is read by every
  // channel, or by the run's shared outputs. A global write that leaves the
  // register file as it was changes nothing they read (a controller sends
  // both LFO depths of every chip, mostly unchanged): it lands in the run,
  // where every channel is looked at again, as after any write. The writes
  // before it in the run concern single channels, or are such writes: the
  // register file's global part is as it will be there.
  if (w.key) return w.data != 0 && (m_regs.lfo_sync(0) || m_regs.lfo_sync(1));
  return channels_of(w.reg) == ALL_CHANNELS && (w.reg == 0x14 || m_regs.changes(w.reg, w.data));
}

template <class R>
bool fm_engine_base<R>::take_channel_writes(uint32_t chnum, uint32_t sample) {
  // The channel's writes come in the order they were scheduled; another
  // channel's writes concern none of its registers, so the order between
  // channels does not matter.
  uint32_t const at = m_run_start + sample;
  bool prepared = false;
  uint16_t& next = m_channel_write_next[chnum];
  for (; next < m_channel_write_count[chnum] && m_write_schedule[m_channel_writes[chnum][next]].sample == at; ++next) {
    write_schedule_entry const& w = m_write_schedule[m_channel_writes[chnum][next]];
    apply_write(w);
    if (w.key && w.data == 0) prepared = true;
  }
  if ((m_modified_channels >> chnum) & 1) {
    prepare_channel(chnum);
    prepared = true;
  }
  return prepared;
}

template <class R>
bool fm_engine_base<R>::prepare_channel(uint32_t chnum) {
  uint32_t const bit = 1u << chnum;
  bool const rewritten = (m_rewritten_channels & bit) != 0;
  m_modified_channels &= ~bit;
  m_rewritten_channels &= ~bit;
  return rewritten ? m_channel[chnum].prepare() : m_channel[chnum].prepare_keys();
}

template <class R>
void fm_engine_base<R>::prepare_modified() {
  uint32_t active = 0;
  m_am_channels = 0;
  m_pm_channels = 0;
  for (uint32_t ch = 0; ch < CHANNELS; ++ch) {
    // Every channel's computed state is looked at again, as at a full
    // prepare: a reverb tail may have gone quiet since the last one.
    bool const modified = (m_modified_channels >> ch) & 1;
    if (modified ? prepare_channel(ch) : m_channel[ch].audible()) active |= 1u << ch;
    if (m_channel[ch].am_sensitive()) m_am_channels |= 1u << ch;
    if (m_channel[ch].pm_modulated()) m_pm_channels |= 1u << ch;
  }
  // A channel that stops being computed must not leave its last value in the
  // captured outputs (a noise channel would otherwise hold a constant offset).
  uint32_t const dropped = m_active_channels & ~active;
  for (uint32_t ch = 0; ch < CHANNELS; ++ch)
    if (dropped & (1u << ch)) m_regs.set_captured_output(ch, 0);
  // The feedback history moves on only while a channel is computed; one that
  // comes back has been out for at least a sample.
  for (uint32_t bits = active & ~m_active_channels; bits != 0; bits &= bits - 1)
    m_channel[std::countr_zero(bits)].settle_feedback();
  m_active_channels = active;
  m_modified_channels = 0;
  m_rewritten_channels = 0;
  m_recheck = false;
  m_prepare_count = 0;
}

namespace {

// A scheduled LFO position taking effect, between samples or at the end of
// a render: the LFO is driven from outside from then on.
template <class Regs, class Change>
void apply_lfo_change(Regs& regs, Change const& c) {
  regs.set_lfo_position(c.lfo, true, c.am_position, c.pm_position);
}

#if defined(__SSE2__)
// What a cut adds to the PM's and the AM's stretch index, in every lane, by
// what moved there (bit 0 the PM, bit 1 the AM).
alignas(16) constexpr uint16_t stretch_added[4][2][8] = {
    {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {{4, 4, 4, 4, 4, 4, 4, 4}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {{0, 0, 0, 0, 0, 0, 0, 0}, {4, 4, 4, 4, 4, 4, 4, 4}},
    {{4, 4, 4, 4, 4, 4, 4, 4}, {4, 4, 4, 4, 4, 4, 4, 4}},
};
#endif
static_assert(fm_block::PM_MOVED == 1 && fm_block::AM_MOVED == 2);

// The cuts of a held run and its stretch indexes, walked from its changes
// (see render_run). Out of line: inlined, it cost the runs without LFOs
// registers in render_run.
template <class Change>
[[gnu::noinline]] void walk_cuts(fm_block& b, const Change* changes, uint32_t change_count, bool need_pm,
                                 bool need_am) {
  uint32_t const n = b.count;
  // With both outputs read, as a run with LFOs on is, the walk loads them
  // with no test.
  auto walk = [&]<bool BOTH>() __attribute__((always_inline)) {
    // In locals, which the byte stores of the lists could otherwise alias,
    // as wide as addresses: no widening per store.
    size_t cuts = 0, pm_cuts = 0, am_cuts = 0;
    // The outputs of the stretch before the cut, both AM products in a
    // word.
    auto products = [&b](uint32_t j) {
      return uint32_t(b.am_product[0][j]) | uint32_t(b.am_product[1][j]) << 16;
    };
    bool const pm_read = BOTH || need_pm, am_read = BOTH || need_am;
    uint32_t pm_before = pm_read ? b.pm[0] : 0;
    uint32_t am_before = am_read ? products(0) : 0;
    uint16_t* const index = b.stretch.data();
    uint16_t* const pm_index = b.pm_stretch.data();
    uint16_t* const am_index = b.am_stretch.data();
#if defined(__SSE2__)
    // Each index of the stretch so far in every lane: stretches are a few
    // samples long, most one store of eight.
    __m128i stretch = _mm_setzero_si128(), pm_stretch = stretch, am_stretch = stretch;
    // Samples from..to, never empty, of one stretch.
    auto fill = [&](uint32_t from, uint32_t to) __attribute__((always_inline)) {
      do {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + from), stretch);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pm_index + from), pm_stretch);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(am_index + from), am_stretch);
        from += 8;
      } while (from < to);
    };
    auto next_stretch = [&](uint32_t moved) __attribute__((always_inline)) {
      auto const* const add = reinterpret_cast<const __m128i*>(stretch_added[moved]);
      stretch = _mm_add_epi16(stretch, _mm_set1_epi16(4));
      pm_stretch = _mm_add_epi16(pm_stretch, _mm_load_si128(add));
      am_stretch = _mm_add_epi16(am_stretch, _mm_load_si128(add + 1));
    };
#else
    uint16_t stretch = 0, pm_stretch = 0, am_stretch = 0;
    auto fill = [&](uint32_t from, uint32_t to) {
      std::fill(index + from, index + to, stretch);
      std::fill(pm_index + from, pm_index + to, pm_stretch);
      std::fill(am_index + from, am_index + to, am_stretch);
    };
    auto next_stretch = [&](uint32_t moved) {
      stretch = uint16_t(stretch + 4);
      pm_stretch = uint16_t(pm_stretch + 4 * (moved & fm_block::PM_MOVED));
      am_stretch = uint16_t(am_stretch + 2 * (moved & fm_block::AM_MOVED));
    };
#endif
    // Cuts fall at samples 1..n-1: the first is never at 0. Two changes
    // at one sample (both LFOs, or a step on its pre-applied AM position)
    // make one cut, at the first: the outputs there are those after both.
    uint32_t from = 0;
    for (uint32_t k = 0; k < change_count; ++k) {
      uint32_t const j = changes[k].sample;
      if (j == from) [[unlikely]]
        continue;
      uint32_t const pm_now = pm_read ? b.pm[j] : 0;
      uint32_t const am_now = am_read ? products(j) : 0;
      uint32_t const moved =
          (pm_now != pm_before ? fm_block::PM_MOVED : 0) | (am_now != am_before ? fm_block::AM_MOVED : 0);
      pm_before = pm_now;
      am_before = am_now;
      b.lfo_cut[cuts] = uint8_t(j);
      b.lfo_cut_moved[cuts] = uint8_t(moved);
      ++cuts;
      // Written either way, counted only where it moved: no branch to
      // miss.
      b.pm_cut[pm_cuts] = uint8_t(j);
      pm_cuts += moved & fm_block::PM_MOVED;
      b.am_cut[am_cuts] = uint8_t(j);
      am_cuts += moved >> 1;
      fill(from, j);
      next_stretch(moved);
      from = j;
    }
    fill(from, n);
    b.lfo_cuts = uint32_t(cuts);
    b.pm_cuts = uint8_t(pm_cuts);
    b.am_cuts = uint8_t(am_cuts);
  };
  if (need_pm && need_am)
    walk.template operator()<true>();
  else
    walk.template operator()<false>();
}

}  // namespace

template <class R>
void fm_engine_base<R>::clock_sample(int32_t& out0, int32_t& out1) {
  fm_output frame;
  render(&frame, nullptr, 0, 1);
  out0 = frame.data[0];
  out1 = frame.data[1];
}

template <class R>
void fm_engine_base<R>::render(fm_output* output, int32_t* channel_output, uint32_t stride, uint32_t count) {
  static_assert(CHANNELS == fm_block::CHANNELS && R::LFOS == fm_block::LFOS);
  fm_block b;
  b.gain = m_gain;
  b.sums = output != nullptr;
  // Without outputs nothing is known of them.
  m_silent = output != nullptr;
  std::array<typename R::lfo_position_change, LFO_SCHEDULE> changes;
  for (uint32_t done = 0; done < count;) {
    // Scheduled writes and LFO positions due at this sample take effect
    // before it (a position is no register: the order between the two does
    // not matter).
    for (; m_writes_applied < m_writes_scheduled && m_write_schedule[m_writes_applied].sample <= done;
         ++m_writes_applied)
      apply_write(m_write_schedule[m_writes_applied]);
    for (; m_lfo_applied < m_lfo_scheduled && m_lfo_sample[m_lfo_applied] <= done; ++m_lfo_applied)
      apply_lfo_change(m_regs, m_lfo_change[m_lfo_applied]);
    // Every sample starts with a prepare of the channels that a write or key
    // entry before it concerns, or of all of them 4096 samples after the
    // last prepare; runs end before the next prepare, which can only be a
    // timed one.
    if (m_prepare_count >= 4096) {
      m_modified_channels = ALL_CHANNELS;
      m_rewritten_channels = ALL_CHANNELS;
    }
    if (m_modified_channels != 0 || m_recheck)
      prepare_modified();
    else
      ++m_prepare_count;
    uint32_t n = std::min({count - done, fm_block::SAMPLES, 4097 - m_prepare_count});
    // Scheduled writes within the run land there for their channels; the
    // first that every channel reads ends the run, and so does any while
    // channel outputs are captured (a channel's capture is written per run).
    uint32_t writes = 0;
    for (uint32_t k = m_writes_applied; k < m_writes_scheduled && m_write_schedule[k].sample < done + n; ++k) {
      if (m_regs.capture() || ends_run(m_write_schedule[k])) {
        n = m_write_schedule[k].sample - done;
        break;
      }
      ++writes;
    }
    // Positions scheduled within the run: with outputs that hold between
    // them the run takes them at their samples; otherwise the LFOs are read
    // sample by sample, and the run ends at the first.
    const typename R::lfo_position_change* run_changes = changes.data();
    uint32_t change_count = 0;
    if (m_lfo_applied < m_lfo_scheduled) {
      if (!m_regs.lfo_outputs_steady()) {
        n = std::min(n, m_lfo_sample[m_lfo_applied] - done);
      } else {
        uint32_t const first = m_lfo_applied;
        // From the end: a driver schedules a render's worth, of which the
        // run takes all but those at its very end most of the time.
        uint32_t last = m_lfo_scheduled;
        while (last > first && m_lfo_sample[last - 1] >= done + n) --last;
        m_lfo_applied = last;
        change_count = last - first;
        if (done == 0) {
          // The run starts the generate: the changes hold their samples in
          // it already (all below fm_block::SAMPLES).
          run_changes = m_lfo_change.data() + first;
        } else {
          for (uint32_t k = 0; k < change_count; ++k) {
            changes[k] = m_lfo_change[first + k];
            changes[k].sample = uint8_t(m_lfo_sample[first + k] - done);
          }
        }
      }
    }
    // An LFO position may have ended it before some of those writes.
    while (writes != 0 && m_write_schedule[m_writes_applied + writes - 1].sample >= done + n) --writes;
    m_prepare_count += n - 1;
    m_run_start = done;
    b.count = n;
    render_run(b, output != nullptr ? output + done : nullptr, channel_output != nullptr ? channel_output + done : nullptr,
               stride, run_changes, change_count, writes);
    m_writes_applied += writes;
    done += n;
  }
  // What is scheduled at or past the end moves on to the next generate, at
  // samples counted from its start: a driver's render may be cut into
  // several generates.
  uint32_t kept = 0;
  for (uint32_t k = m_lfo_applied; k < m_lfo_scheduled; ++k, ++kept) {
    m_lfo_sample[kept] = m_lfo_sample[k] - count;
    m_lfo_change[kept] = m_lfo_change[k];
    m_lfo_change[kept].sample = uint8_t(m_lfo_sample[kept]);
  }
  m_lfo_scheduled = kept;
  m_lfo_applied = 0;
  carry_over(m_write_schedule, m_writes_scheduled, m_writes_applied, count);
}

template <class R>
void fm_engine_base<R>::advance_recorded_chains(fm_block& b) {
  // Side by side from the latest first recorded sample on (most chains
  // start at the run's start); one that starts earlier goes alone to there.
  std::array<fm_o1_chain, CHANNELS> chains;
  std::array<uint8_t, CHANNELS> channel;
  uint32_t lanes = 0, from = 0;
  for (uint32_t bits = b.chained; bits != 0; bits &= bits - 1) {
    uint32_t const ch = uint32_t(std::countr_zero(bits));
    channel[lanes] = uint8_t(ch);
    chains[lanes++] = m_channel[ch].o1_chain(b);
    from = std::max<uint32_t>(from, b.chain_begin[ch]);
  }
  const float* const waves = OpzWaveTables::Instance().wave[0];
  for (uint32_t l = 0; l < lanes; ++l)
    if (b.chain_begin[channel[l]] < from) advance_chains<1>(b.gain, waves, &chains[l], b.chain_begin[channel[l]], from);
  static constexpr void (*advance[CHANNELS + 1])(const double*, const float*, fm_o1_chain const*, uint32_t,
                                                  uint32_t) = {
      nullptr,           &advance_chains<1>, &advance_chains<2>, &advance_chains<3>, &advance_chains<4>,
      &advance_chains<5>, &advance_chains<6>, &advance_chains<7>, &advance_chains<8>,
  };
  advance[lanes](b.gain, waves, chains.data(), from, b.count);
  for (uint32_t l = 0; l < lanes; ++l) m_channel[channel[l]].finish_chain(b, b.count);
}

template <class R>
void fm_engine_base<R>::flush_lfo_schedule() {
  for (uint32_t k = m_lfo_applied; k < m_lfo_scheduled; ++k) apply_lfo_change(m_regs, m_lfo_change[k]);
  m_lfo_scheduled = 0;
  m_lfo_applied = 0;
}

template <class R>
void fm_engine_base<R>::render_run(fm_block& b, fm_output* output, int32_t* channel_output, uint32_t stride,
                                   const typename R::lfo_position_change* changes, uint32_t change_count,
                                   uint32_t writes) {
  uint32_t const n = b.count;
  // The cuts are new: none of the values shared by cut is worked out.
  b.pm_offset_key = b.am_attenuation_key = 0;
  m_sample_counter = uint8_t(m_sample_counter + n);
  b.capture = m_regs.capture();
  // Captured outputs go straight into the caller's array.
  bool const direct = b.capture && channel_output != nullptr;
  b.channel_out = direct ? channel_output : b.channel_output[0].data();
  b.channel_stride = direct ? stride : fm_block::SAMPLES;
  b.lfo_steady = m_regs.lfo_outputs_steady();
  // The writes of the run by sample and by channel.
  b.writes = 0;
  uint32_t written = 0;  // channels that take writes within the run
  m_channel_write_count.fill(0);
  m_channel_write_next.fill(0);
  for (uint32_t k = m_writes_applied; k < m_writes_applied + writes; ++k) {
    write_schedule_entry const& w = m_write_schedule[k];
    uint32_t const ch = w.key ? w.reg : (w.reg & 7);
    uint8_t const sample = uint8_t(w.sample - m_run_start);
    if (b.writes == 0 || b.write_sample[b.writes - 1] != sample) {
      b.write_sample[b.writes] = sample;
      b.write_channels[b.writes++] = 0;
    }
    // A global write within the run changes nothing (see ends_run): no
    // channel takes it, but its sample looks at every channel again.
    if (!w.key && channels_of(w.reg) == ALL_CHANNELS) continue;
    b.write_channels[b.writes - 1] |= uint8_t(1u << ch);
    m_channel_writes[ch][m_channel_write_count[ch]++] = uint16_t(k);
    written |= 1u << ch;
  }
  b.ticks = 0;
  // What every channel shares, sample by sample; the LFO and noise outputs
  // only where a channel reads them (the generators run on regardless). A
  // channel that takes writes may come to read them within the run: with
  // writes, they are there wherever an LFO has depth.
  bool const need_pm =
      m_pm_channels != 0 || (written != 0 && (m_regs.lfo_pm_depth(0) | m_regs.lfo_pm_depth(1)) != 0);
  bool const need_am = (m_active_channels & m_am_channels) != 0 ||
                       (written != 0 && (m_regs.lfo_am_depth(0) | m_regs.lfo_am_depth(1)) != 0);
  bool const need_noise = ((m_active_channels | written) & 0x80) != 0 && m_regs.noise_enable();
  // The envelope counter moves on by 1 each sample and skips low bits 3:
  // counted in steps, it is 3 x (counter >> 2) + (counter & 3), and the
  // envelope is stepped on the samples whose step count is a multiple of 3.
  uint32_t const step = 3 * (m_env_counter >> 2) + (m_env_counter & 3);
  for (uint32_t tick = step + 3 - step % 3; tick <= step + n; tick += 3) {
    b.tick_sample[b.ticks] = uint8_t(tick - step - 1);
    b.tick_counter[b.ticks] = (tick / 3) & 0x3FFFFFFF;
    ++b.ticks;
  }
  uint32_t const end = step + n;
  m_env_counter = ((end / 3) << 2) | (end % 3);
  // The DAC below runs over whole groups of 8 samples (vectorised); runs
  // are often short (they end at each LFO step and each event), so it stops
  // at the group that holds the last one.
  uint32_t const groups = std::min(fm_block::SAMPLES, (n + 7) & ~7u);
  // A channel may come to be computed at a write.
  bool const summed = b.sums && (m_active_channels != 0 || written != 0);
  if (summed) {
    std::fill_n(b.sum0.begin(), groups, 0);
    std::fill_n(b.sum1.begin(), groups, 0);
  }
  typename R::lfo_outputs const am = {{b.am_product[0].data(), b.am_product[1].data()},
                                      {b.am_value[0].data(), b.am_value[1].data()}};
  // Held outputs are stored only where each stretch starts when every
  // reader takes them there, as the held loops do: a channel with a
  // fixed-frequency operator or noise reads them sample by sample (see
  // fm_channel::render), and one that takes writes may come to.
  bool starts_only = b.lfo_steady && written == 0;
  for (uint32_t ch = 0; ch < CHANNELS; ++ch)
    if (m_channel[ch].fixed_ops() != 0 || m_channel[ch].noise()) starts_only = false;
  m_regs.clock_noise_and_lfo(n, need_pm ? b.pm.data() : nullptr, need_am ? &am : nullptr,
                             need_noise ? b.noise_state.data() : nullptr, changes, change_count, starts_only);
  // The samples at which the LFO outputs may move, in order: those of the
  // changes, or those found below.
  std::array<typename R::lfo_position_change, fm_block::SAMPLES> moves;
  if (!b.lfo_steady && (need_pm || need_am)) {
    // The chip's own LFOs move their position every few samples at most
    // speeds, and the outputs hold in between: where they change seldom
    // enough, the channels take them as held outputs with cuts, which costs
    // a new hold per change instead of the AM and step work of every sample.
    uint32_t cuts = 0;
    for (uint32_t j = 1; j < n; ++j) {
      bool const moved = (need_pm && b.pm[j] != b.pm[j - 1]) ||
                         (need_am && (b.am_product[0][j] != b.am_product[0][j - 1] ||
                                      b.am_product[1][j] != b.am_product[1][j - 1]));
      if (moved) moves[cuts++].sample = uint8_t(j);
    }
    if (cuts * 4 <= n) {
      b.lfo_steady = true;
      changes = moves.data();
      change_count = cuts;
    }
  }
  // The cuts, what moved at each against the stretch before it, of the
  // outputs that were stored (the others have no reader), and the cuts
  // listed again by what moved. Held, each sample's stretch of each list is
  // filled in stretch by stretch as the cuts are walked: once for every
  // channel of the run, read only by the held loops of channels that read
  // the LFO outputs.
  bool const stretched = b.lfo_steady && (need_pm || need_am);
  if (stretched) {
    walk_cuts(b, changes, change_count, need_pm, need_am);
  } else {
    // No channel reads the outputs (the changes of a run whose outputs
    // hold, and no reader): the cuts alone, at which nothing a reader sees
    // moves; no indexes. Two changes at one sample make one cut.
    size_t cuts = 0;
    for (uint32_t k = 0, before = 0; k < change_count; ++k) {
      uint32_t const j = changes[k].sample;
      b.lfo_cut[cuts] = uint8_t(j);
      b.lfo_cut_moved[cuts] = 0;
      cuts += j != before;
      before = j;
    }
    b.lfo_cuts = uint32_t(cuts);
    b.pm_cuts = 0;
    b.am_cuts = 0;
  }
  // The channels one after the other, each through the whole run, then
  // the O1 chains that channels with feedback left recorded.
  uint32_t active = 0;
  b.chained = 0;
  for (uint32_t ch = 0; ch < CHANNELS; ++ch)
    if (m_channel[ch].render(b, (m_active_channels >> ch) & 1)) active |= 1u << ch;
  if (b.chained != 0) advance_recorded_chains(b);
  if (b.writes != 0) {
    // What a prepare at the last write sample leaves: the computed set and
    // the LFO readers as the channels took them, and the timed prepare
    // counted from there.
    m_am_channels = 0;
    m_pm_channels = 0;
    for (uint32_t ch = 0; ch < CHANNELS; ++ch) {
      if (m_channel[ch].am_sensitive()) m_am_channels |= 1u << ch;
      if (m_channel[ch].pm_modulated()) m_pm_channels |= 1u << ch;
    }
    m_active_channels = active;
    m_modified_channels = 0;
    m_rewritten_channels = 0;
    m_recheck = false;
    m_prepare_count = n - 1 - b.write_sample[b.writes - 1];
  }
  if (!b.sums) {
    // Not asked for.
  } else if (!summed) {
    // Nothing computed: both sums are 0, which the DAC leaves as it is.
    static_assert(opz_dac_convert(0) == 0);
    std::fill_n(output, n, fm_output{});
  } else {
    // The DAC over the whole run (vectorised), then into the frames.
    int32_t heard = 0;
    for (uint32_t j = 0; j < groups; ++j) {
      b.sum0[j] = opz_dac_convert(b.sum0[j]);
      b.sum1[j] = opz_dac_convert(b.sum1[j]);
      heard |= b.sum0[j] | b.sum1[j];
    }
    if (heard != 0) m_silent = false;
    for (uint32_t j = 0; j < n; ++j) {
      output[j].data[0] = b.sum0[j];
      output[j].data[1] = b.sum1[j];
    }
  }
  if (channel_output != nullptr) {
    // A channel not computed keeps its captured value (0 once it has left
    // the active set); computed ones wrote each sample there while
    // capturing.
    for (uint32_t ch = 0; ch < CHANNELS; ++ch)
      if (!direct || !((m_active_channels >> ch) & 1))
        std::fill_n(channel_output + ch * stride, n, m_regs.captured_output(ch));
  }
}

template <class R>
void fm_engine_base<R>::engine_timer_expired(uint32_t tnum) {
  // Timer flags are raised only when their enable bit (2 or 3) is set. CSM is
  // not emulated.
  uint8_t const mode = m_regs.mode();
  if (tnum == 0 && (mode & 0x04)) m_status |= 0x01;
  if (tnum == 1 && (mode & 0x08)) m_status |= 0x02;
  engine_check_interrupts();
}

template <class R>
void fm_engine_base<R>::engine_check_interrupts() {
  bool const old_state = m_irq_state;
  m_irq_state = (m_status & m_irq_mask) != 0;
  if (old_state != m_irq_state) m_intf.update_irq(m_irq_state);
}

template <class R>
void fm_engine_base<R>::engine_mode_write(uint8_t data) {
  m_modified_channels = ALL_CHANNELS;
  m_rewritten_channels = ALL_CHANNELS;
  m_regs.write(0x14, data);

  uint8_t reset_mask = 0;
  if (data & 0x10) reset_mask |= 0x01;
  if (data & 0x20) reset_mask |= 0x02;
  m_status &= uint8_t(~reset_mask);

  // Timer bookkeeping only: the base interface never runs them.
  for (uint32_t tnum = 0; tnum < 2; ++tnum) {
    bool const run = (data >> tnum) & 1;
    if (run == m_timer_running[tnum]) continue;
    m_timer_running[tnum] = run;
    int32_t duration = -1;
    if (run) {
      if (tnum == 0) {
        uint32_t const value = (uint32_t(m_regs.byte(0x10)) << 2) | (m_regs.byte(0x11) & 3);
        duration = int32_t((1024 - value) * 64 * m_clock_prescale / 2);
      } else {
        duration = int32_t((256 - m_regs.byte(0x12)) * 1024 * m_clock_prescale / 2);
      }
    }
    m_intf.set_timer(tnum, duration);
  }
  engine_check_interrupts();
}

template class fm_operator<opz_registers>;
template class fm_channel<opz_registers>;
template class fm_engine_base<opz_registers>;

}  // namespace ymfm
