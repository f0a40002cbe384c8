// The operator: what it derives from the registers at each prepare, its key
// and envelope (attack, decay, sustain, release and the reverb tail), and its
// phase steps.
#include <algorithm>

#include "chip/fm_channel_inline.h"
#include "chip/fm_engine.h"
#include "chip/fm_pitch.h"

namespace ymfm {
namespace {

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

}  // namespace

uint32_t opz_keycode_step(uint32_t block_freq, int32_t delta) {
  return note_step(int32_t((block_freq >> 10) & 7), note_position(block_freq) + delta);
}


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

template class fm_operator<opz_registers>;

}  // namespace ymfm
