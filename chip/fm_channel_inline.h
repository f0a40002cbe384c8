// The members that both the channel's and its loops' files inline: the
// operator's key take-over, the modulated steps of the LFOs' pitch, the AM
// attenuation of a sample and the sums of the channel's outputs.
#pragma once

#include <array>
#include <cstdint>

#include "chip/fm_engine.h"
#include "chip/fm_pitch.h"

namespace ymfm {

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
inline uint32_t fm_channel<R>::am_attenuation(fm_block const& b, uint32_t j) const {
  // As the AM loops: (product << (s - 1)) >> 6 for sensitivity s of each
  // LFO (none at 0), doubled; the shift and the mask as one multiplier.
  return 2 * (((uint32_t(b.am_product[0][j]) * m_am_scale[0]) >> 6) +
              ((uint32_t(b.am_product[1][j]) * m_am_scale[1]) >> 6));
}

template <class R>
inline void fm_channel<R>::add_to_sums(fm_block& b, uint32_t begin, uint32_t end) const {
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

}  // namespace ymfm
