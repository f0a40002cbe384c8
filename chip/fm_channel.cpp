// The channel: its prepare, the run of a channel through a run of samples
// (its envelope ticks, writes and LFO cuts, with the loops of
// fm_channel_loops.cpp between them), the phases of one that is not
// computed, and the O1 chain it leaves recorded.
#include <algorithm>
#include <bit>

#include "chip/fm_channel_inline.h"
#include "chip/fm_engine.h"
#include "chip/fm_loop_kernels.h"
#include "chip/fm_pitch.h"

namespace ymfm {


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
  m_op_wait.fill(0);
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
  m_finish = select_finish(m_regs.ch_algorithm(m_choffs), false);
  m_steady_finish = select_finish(m_regs.ch_algorithm(m_choffs), true);
  // The modulated steps are worked out afresh at the next sample.
  m_pm_valid = false;
  // Rates, levels and phases may have changed: look at every operator at
  // the next envelope tick.
  m_env_wait = 0;
  m_op_wait.fill(0);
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
  m_op_wait.fill(0);
  return active;
}

template <class R>
void fm_channel<R>::step_envelopes(uint32_t c) {
  // The channel steps when the shortest of its operators' waits is over:
  // the ticks since the last step are that step's wait. An operator whose
  // own wait is not over cannot change at this tick (see
  // envelope_ticks_to_change): it only counts the ticks off.
  uint32_t const passed = m_env_stepped_wait;
  bool every = false;
#ifdef KELVORIN_OPZ_EVERY_ENVELOPE_TICK
  every = m_owner.every_envelope_tick();
#endif
  uint32_t wait = fm_operator<R>::NEVER;
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t w = m_op_wait[i];
    if (w <= passed || every) {
      m_op[i]->clock_envelope(c);
      w = m_op[i]->envelope_ticks_to_change(c);
    } else if (w != fm_operator<R>::NEVER) {
      w -= passed;
    }
    m_op_wait[i] = w;
    wait = std::min(wait, w);
  }
  if (every) wait = 1;
  m_env_stepped_wait = wait;
  m_env_wait = wait - 1;
}

template <class R>
void fm_channel<R>::update_fixed_steps() {
  // A fixed frequency ignores the LFOs but moves its sub-step every sample.
  for (uint32_t bits = m_fixed_ops; bits != 0; bits &= bits - 1) {
    fm_operator<R>& op = *m_op[std::countr_zero(bits)];
    op.set_phase_step(op.fixed_phase_step());
  }
}

template <class R>
bool fm_channel<R>::render(fm_block& b, bool active) {
  run_function run = nullptr;
  bool held = false;
  uint32_t cut = 0;
  // What the channel renders with from sample `from` on: at the run's start,
  // and again where its writes or its leaving the computed set change it.
  auto start = [&](uint32_t from) __attribute__((always_inline)) {
    bool const o1_only = m_outputs_off && !b.capture;
    // LFO outputs that hold for the run (the engine drives the LFOs from
    // outside and moves them only between runs) give every sample the same
    // modulated steps and AM attenuation: both are worked out once and the
    // loops without AM and changing steps run (see m_lfo_held).
    held = b.lfo_steady && m_lfo_held;
    // A computed channel with feedback leaves its O1 chain to the engine
    // (see fm_block::chain), but where its loop walks the held outputs'
    // cuts: there the recording cost more than the chains save. The samples
    // recorded before `from` were computed there (see flush_chain).
    m_chain = active && m_feedback_mask != 0 && !m_noise && !o1_only && !held;
    // Without AM or changing steps, the recording is O1's inputs and the
    // levels alone (see record_steady).
    m_steady_chain = m_chain && !m_am_sensitive && !m_dynamic;
    if (m_chain && b.record_index[m_choffs] == fm_block::NO_RECORD) b.record_index[m_choffs] = uint8_t(b.records_taken++);
    b.chain_begin[m_choffs] = uint8_t(from);
    m_am_held = 0;
    if (!held) {
      run = !active ? &fm_channel::advance
                    : (o1_only ? m_o1_run : (m_steady_chain ? &fm_channel::record_steady : m_run));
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
  auto render_to = [&](uint32_t limit, uint32_t ticks) __attribute__((always_inline)) {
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
fm_o1_chain fm_channel<R>::o1_chain(fm_block& b) {
  // The history as the loop would read it at the chain's first sample: the
  // older value is never read again (see settle_feedback).
  fm_block::chain_record& record = b.record_of(m_choffs);
  uint32_t const begin = b.chain_begin[m_choffs];
  record.o1[begin] = m_feedback[1];
  record.o1[begin + 1] = m_feedback_in;
  OpzWaveTables const& tables = OpzWaveTables::Instance();
  return {&record, uint32_t(m_op[0]->wave() - tables.wave[0]), m_feedback_shift};
}

template <class R>
void fm_channel<R>::finish_chain(fm_block& b, uint32_t end) {
  uint32_t const begin = b.chain_begin[m_choffs];
  std::array<int32_t, fm_block::SAMPLES + 2> const& o1 = b.record_of(m_choffs).o1;
  // As the loop leaves it: O1 of the last three samples (of a one-sample
  // chain, the oldest is the value before it).
  m_feedback = {int16_t(o1[end - 1]), int16_t(o1[end])};
  m_feedback_in = int16_t(o1[end + 1]);
  (this->*(m_steady_chain ? m_steady_finish : m_finish))(b, begin, end);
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
void fm_channel<R>::advance_constant(fm_block&, uint32_t begin, uint32_t end) {
  // The phases move on by whole runs (modulo 2^32, as sample by sample).
  uint32_t* const phase = m_phases + m_choffs;
  uint32_t const* const step = m_steps + m_choffs;
  uint32_t const n = end - begin;
  for (uint32_t slot = 0; slot < 32; slot += 8) phase[slot] += step[slot] * n;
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
    fm_block::chain_record& record = b.record_of(m_choffs);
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

template class fm_channel<opz_registers>;

}  // namespace ymfm
