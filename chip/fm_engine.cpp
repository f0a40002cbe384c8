// The engine: its register writes and key entries, at once or scheduled,
// the prepare of the channels they concern, and the mode register. The
// render is in fm_engine_run.cpp.
#include <algorithm>
#include <bit>
#include <cassert>

#include "chip/fm_engine.h"

namespace ymfm {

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

template class fm_engine_base<opz_registers>;

}  // namespace ymfm
