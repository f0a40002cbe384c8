/*
 * Puts an address latch in front of the FM engine: write_data sends the byte to the register
 * latched by write_address and then reports to the host interface, while WriteChipRegister,
 * generate and the rest go straight to m_fm.
 */
#include "chip/ym2414.h"

#include <cassert>

namespace ymfm {

ym2414::ym2414(ymfm_interface& intf) : m_fm(intf) {
  // Build the shared tables now, on the constructing thread, rather than in
  // the first render on the audio thread.
  OpzWaveTables::Instance();
}

void ym2414::reset() { m_fm.reset(); }

void ym2414::write_data(uint8_t data) {
  m_fm.write(m_address, data);
  // The shift leaves bits 6 and 7 as a value from 0 to 3: 0x87 goes out as 2.
  if (m_address == 0x1B) m_fm.intf().external_write(0, uint8_t(data >> 6));
  m_fm.intf().set_busy_end(32 * m_fm.clock_prescale());
}

void ym2414::WriteChipRegister(uint32_t reg, uint8_t data) { m_fm.write(reg, data); }

void ym2414::generate(output_data* output, uint32_t numsamples) {
  m_fm.generate(output, numsamples);
}

void ym2414::set_lfo_position(uint32_t lfo, bool enable, uint8_t am_position, uint8_t pm_position) {
  assert(lfo < opz_registers::LFOS && "the chip has two LFOs");
  // With NDEBUG the assert is gone, so this check still keeps a bad index from the engine.
  if (lfo >= opz_registers::LFOS) return;
  m_fm.regs().set_lfo_position(lfo, enable, am_position, pm_position);
}

int32_t ym2414::captured_output(uint32_t channel) const {
  assert(channel < CHANNELS && "the chip has eight channels");
  if (channel >= CHANNELS) return 0;
  return m_fm.regs().captured_output(channel);
}

}  // namespace ymfm
