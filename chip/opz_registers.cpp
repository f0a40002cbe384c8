#include "chip/opz_registers.h"

#include <algorithm>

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

void opz_registers::advance_unread(uint32_t n, uint32_t& lfsr, uint32_t& counter, uint8_t& state,
                                   uint32_t (&lfo_counter)[LFOS]) {
  // The register's bits form one sequence, x[t] = NOT (x[t-14] XOR x[t-17]),
  // two bits a sample: 14 of them (7 samples) follow from the register at
  // once. Two such steps in one, x[t] = NOT (x[t-28] XOR x[t-34]), hold
  // where the bits 14 and 17 back were made so, not held since a reset: 28
  // bits (14 samples) at once after the first 28. Each jump keeps the older
  // bits above, so the register after any sample of the last 14 is a shift
  // of it.
  constexpr uint32_t CHUNK = 14 * 10;
  constexpr uint32_t MASK = 0x1FFFFFF;
  uint32_t const frequency = noise_frequency();
  while (n != 0) {
    uint32_t const m = std::min(n, CHUNK);
    // jumps[i]: the register after sample 14 i - 1 (i >= 1).
    uint64_t jumps[CHUNK / 14 + 1];
    uint64_t r = lfsr;
    r = (r << 14) | (~(r ^ (r >> 3)) & 0x3FFF);
    r = (r << 14) | (~(r ^ (r >> 3)) & 0x3FFF);
    jumps[1] = r;
    for (uint32_t i = 2; 14 * i < m + 14; ++i) {
      r = (r << 28) | (~(r ^ (r >> 6)) & 0xFFFFFFF);
      jumps[i] = r;
    }
    // The register after sample j of the chunk.
    auto after = [&](uint32_t j) {
      uint32_t const i = j / 14 + 1;
      return uint32_t(jumps[i] >> (2 * (14 * i - 1 - j))) & MASK;
    };

    // Each LFO's stretches of one position: the last sample of each and
    // the table entry its samples write (just ahead of the position).
    uint8_t last_sample[LFOS][CHUNK];
    uint8_t slot[LFOS][CHUNK];
    uint32_t stretches[LFOS];
    for (uint32_t lfo = 0; lfo < LFOS; ++lfo) {
      uint32_t const step = m_lfo_increment[lfo];
      uint32_t c = lfo_counter[lfo] + step;  // after sample 0
      uint32_t k = 0;
      for (uint32_t j = 0; j < m;) {
        uint32_t const position = c >> 22;
        // Increments that stay below the next position (no wrap within).
        uint64_t const room = ((uint64_t(position) + 1) << 22) - 1 - c;
        uint32_t last = m - 1;
        if (step != 0 && room / step < m - 1 - j) last = j + uint32_t(room / step);
        last_sample[lfo][k] = uint8_t(last);
        slot[lfo][k++] = uint8_t(position + 1);
        c += (last + 1 - j) * step;
        j = last + 1;
      }
      stretches[lfo] = k;
      lfo_counter[lfo] += m * step;
    }
    // In the order of their samples, LFO 1's first at one sample, as each
    // sample writes: the last write to an entry is the one that stands.
    for (uint32_t a = 0, b = 0; a < stretches[0] || b < stretches[1];) {
      bool const first = b == stretches[1] || (a < stretches[0] && last_sample[0][a] <= last_sample[1][b]);
      uint32_t const j = first ? last_sample[0][a] : last_sample[1][b];
      uint32_t const entry = slot[first ? 0 : 1][first ? a++ : b++];
      m_noise_table[entry] = uint16_t(((after(j) >> 17) & 0xFF) * 0x101);
    }

    // The counter steps at each of the 2m half samples and starts again
    // after reaching the frequency; the state is the bit the last start
    // took: bit 16 of the register before the sample's first shift (18
    // after both), bit 17 after its second.
    uint32_t const halves = 2 * m;
    uint32_t const first_start = counter >= frequency ? 0 : frequency - counter;
    if (first_start >= halves) {
      counter += halves;
    } else {
      uint32_t const start = first_start + (halves - 1 - first_start) / (frequency + 1) * (frequency + 1);
      counter = halves - 1 - start;
      state = uint8_t((after(start / 2) >> (start % 2 == 0 ? 18 : 17)) & 1);
    }
    lfsr = after(m - 1);
    n -= m;
  }
}

}  // namespace ymfm
