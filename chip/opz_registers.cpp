#include "chip/opz_registers.h"

namespace ymfm {

void opz_registers::reset() {
  m_regdata.fill(0);
  // Output 0 is on for every channel after reset.
  for (uint32_t ch = 0; ch < CHANNELS; ++ch) m_regdata[0x30 + ch] = 1;
  m_lfo_counter.fill(0);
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
}

uint32_t opz_registers::clock_noise_and_lfo() {
  // The noise generator runs at twice the sample rate: shift and counter
  // both step twice.
  uint32_t const frequency = noise_frequency();
  for (int i = 0; i < 2; ++i) {
    m_noise_lfsr <<= 1;
    m_noise_lfsr |= ((m_noise_lfsr >> 17) ^ (m_noise_lfsr >> 14) ^ 1) & 1;
    m_noise_lfsr &= 0x1FFFFFF;  // 17 bits plus 8 bits of history
    if (m_noise_counter >= frequency) {
      m_noise_counter = 0;
      m_noise_state = (m_noise_lfsr >> 17) & 1;
    } else {
      ++m_noise_counter;
    }
  }

  uint32_t positions[LFOS];
  for (uint32_t lfo = 0; lfo < LFOS; ++lfo) {
    uint32_t const rate = lfo_rate(lfo);
    m_lfo_counter[lfo] += (16 + (rate & 15)) << (rate >> 4);
    positions[lfo] = (m_lfo_counter[lfo] >> 22) & 0xFF;
  }

  uint32_t const noise_byte = (m_noise_lfsr >> 17) & 0xFF;
  for (uint32_t lfo = 0; lfo < LFOS; ++lfo)
    m_noise_table[(positions[lfo] + 1) & 0xFF] = uint16_t(noise_byte | (noise_byte << 8));

  uint32_t packed = 0;
  for (uint32_t lfo = 0; lfo < LFOS; ++lfo) {
    uint32_t const waveform = lfo_waveform(lfo);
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
      uint16_t const entry = waveform == opz_lfo_noise ? m_noise_table[positions[lfo]]
                                                       : opz_lfo_waveforms[waveform][positions[lfo]];
      am = entry & 0xFF;
      pm = int8_t(uint8_t(entry >> 8));
    }
    m_lfo_am_product[lfo] = uint16_t(am * lfo_am_depth(lfo));
    m_lfo_am_value[lfo] = uint8_t(m_lfo_am_product[lfo] >> 7);
    // Division truncates toward zero, as the chip's depth scaling does.
    int32_t const scaled = pm * int32_t(lfo_pm_depth(lfo)) / 128;
    packed |= (uint32_t(scaled) & 0xFF) << (8 * lfo);
  }
  return packed;
}

}  // namespace ymfm
