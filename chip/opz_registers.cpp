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

bool opz_registers::changes(uint32_t index, uint8_t data) const {
  if (index >= REGISTERS) return false;
  index = route(index, data);
  if ((index == 0x18 || index == 0x16) && m_lfo_increment[index == 0x16] != lfo_increment(data)) return true;
  return m_regdata[index] != data;
}

}  // namespace ymfm
