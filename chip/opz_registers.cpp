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

void opz_registers::write(uint32_t index, uint8_t data) {
  if (index >= REGISTERS) return;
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
  m_regdata[index] = data;
  // The LFO counters' increments, decoded once per rate write.
  if (index == 0x18 || index == 0x16) m_lfo_increment[index == 0x16] = (16 + (data & 15)) << (data >> 4);
}

uint32_t opz_registers::clock_noise_and_lfo() {
  // The noise generator runs at twice the sample rate: shift and counter
  // both step twice.
  uint32_t const frequency = noise_frequency();
  uint32_t const old = m_noise_lfsr;
  // Each shift takes in NOT (bit 17 XOR bit 14) of the shifted register;
  // both new bits come from the old one (bits 16/13, then 15/12), so the two
  // shifts are one. 17 bits plus 8 bits of history are kept.
  uint32_t const lfsr = ((old << 2) | ((~((old >> 12) ^ (old >> 15))) & 3)) & 0x1FFFFFF;
  uint32_t counter = m_noise_counter;
  // The state samples the register after the shift at which the counter
  // had reached the frequency.
  if (counter >= frequency) {
    counter = 0;
    m_noise_state = uint8_t((old >> 16) & 1);
  } else {
    ++counter;
  }
  if (counter >= frequency) {
    counter = 0;
    m_noise_state = uint8_t((lfsr >> 17) & 1);
  } else {
    ++counter;
  }
  m_noise_lfsr = lfsr;
  m_noise_counter = uint8_t(counter);

  // LFO 1 is at 0x18/0x19/0x189, LFO 2 at 0x16/0x17/0x188.
  uint32_t const waveforms = m_regdata[0x1B];
  uint16_t const noise_entry = uint16_t(((lfsr >> 17) & 0xFF) * 0x101);
  auto clock = [&](uint32_t lfo) {
    m_lfo_counter[lfo] += m_lfo_increment[lfo];
    uint32_t const position = (m_lfo_counter[lfo] >> 22) & 0xFF;
    // The noise byte goes into the noise table just ahead of each LFO.
    m_noise_table[(position + 1) & 0xFF] = noise_entry;
    return position;
  };
  uint32_t const position0 = clock(0);
  uint32_t const position1 = clock(1);

  auto output = [&](uint32_t lfo, uint32_t position, uint32_t am_depth, uint32_t pm_depth) {
    // At depth 0 both products are 0 whatever the waveform reads.
    if ((am_depth | pm_depth) == 0) {
      m_lfo_am_product[lfo] = 0;
      m_lfo_am_value[lfo] = 0;
      return 0u;
    }
    uint32_t const waveform = (waveforms >> (2 * lfo)) & 3;
    uint32_t am;
    int32_t pm;
    external_lfo const& ext = m_ext_lfo[lfo];
    if (ext.enable) {
      if (waveform == opz_lfo_noise) {
        am = ext.am_position;
        pm = ext.pm_position < 128 ? -int32_t(ext.pm_position) : 255 - int32_t(ext.pm_position);
      } else {
        am = opz_lfo_am(waveform, ext.am_position);
        pm = opz_lfo_pm(waveform, ext.pm_position);
      }
    } else {
      // Both lanes are read after both noise writes, as the chip does.
      uint16_t const entry =
          waveform == opz_lfo_noise ? m_noise_table[position] : opz_lfo_waveforms[waveform][position];
      am = entry & 0xFF;
      pm = int8_t(uint8_t(entry >> 8));
    }
    uint32_t const product = am * am_depth;
    m_lfo_am_product[lfo] = uint16_t(product);
    m_lfo_am_value[lfo] = uint8_t(product >> 7);
    // Division truncates toward zero, as the chip's depth scaling does.
    int32_t const scaled = pm * int32_t(pm_depth) / 128;
    return (uint32_t(scaled) & 0xFF) << (8 * lfo);
  };
  return output(0, position0, m_regdata[0x19] & 0x7F, m_regdata[0x189] & 0x7F) |
         output(1, position1, m_regdata[0x17] & 0x7F, m_regdata[0x188] & 0x7F);
}

}  // namespace ymfm
