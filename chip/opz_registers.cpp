#include "chip/opz_registers.h"

namespace ymfm {

void opz_registers::reset() {
  m_regdata.fill(0);
  // Output 0 is on for every channel after reset.
  for (uint32_t ch = 0; ch < CHANNELS; ++ch) m_regdata[0x30 + ch] = 1;
  m_lfo_counter.fill(0);
  m_lfo_increment.fill(0);
  m_noise_lfsr = 1;
  m_noise_counter = 0;
  m_noise_state = 0;
  m_lfo_am_product.fill(0);
  m_lfo_am_value.fill(0);
  m_fixed_substep.fill(0);
  // Only the noise table is per chip; the other LFO tables are constant.
  m_noise_table.fill(0);
  m_ext_lfo.fill(external_lfo{});
  m_capture = false;
  m_captured.fill(0);
}

uint32_t opz_registers::route(uint32_t index, uint8_t data) {
  // The OPZ reaches its second register bank through the port's 8-bit
  // addresses: a flag bit in the data selects the other register.
  if (index < 0x100) {
    if (index == 0x17 && (data & 0x80))
      index = 0x188;  // LFO 2 PM depth
    else if (index == 0x19 && (data & 0x80))
      index = 0x189;  // LFO 1 PM depth
    else if ((index & 0xF8) == 0x38 && (data & 0x80))
      index = 0x180 + (index & 7);  // LFO 2 sensitivities
    else if ((index & 0xE0) == 0x40 && (data & 0x80))
      index = 0x100 + (index & 0x1F);  // waveform and fine frequency
    else if ((index & 0xE0) == 0xC0 && (data & 0x20))
      index = 0x120 + (index & 0x1F);  // EG shift and reverb rate
  }
  return index;
}

bool opz_registers::write(uint32_t index, uint8_t data) {
  if (index >= REGISTERS) return false;
  index = route(index, data);
  bool const changed = m_regdata[index] != data;
  m_regdata[index] = data;
  // The LFO counters' increments, decoded at every rate write: after a reset
  // the increment is 0 until a rate is written, even a rate of 0.
  if (index == 0x18 || index == 0x16) m_lfo_increment[index == 0x16] = lfo_increment(data);
  return changed;
}

bool opz_registers::changes(uint32_t index, uint8_t data) const {
  if (index >= REGISTERS) return false;
  index = route(index, data);
  if ((index == 0x18 || index == 0x16) && m_lfo_increment[index == 0x16] != lfo_increment(data)) return true;
  return m_regdata[index] != data;
}

}  // namespace ymfm
