// The OPZ register file (0x000..0x18F) with the state that lives beside it:
// LFO and noise generators, fixed-frequency sub-steps, the noise LFO table,
// the external LFO positions and the per-channel output capture.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "chip/opz_tables.h"

namespace ymfm {

class opz_registers {
 public:
  static constexpr uint32_t CHANNELS = 8;
  static constexpr uint32_t OPERATORS = 32;
  static constexpr uint32_t REGISTERS = 0x190;
  static constexpr uint32_t LFOS = 2;

  opz_registers() { reset(); }

  // Registers 0 except 0x30..0x37 (output 0 on for every channel); companions
  // cleared; the noise shift register back to 1.
  void reset();

  // Stores a register write, redirecting the OPZ's extended registers that
  // share an address with another one (see the .cpp). Indexes at or above
  // 0x190 are ignored. Returns whether the register it lands in changed.
  bool write(uint32_t index, uint8_t data);
  // Whether that write would change anything the file holds: the register
  // it lands in, or an LFO's increment (which a rate write sets even to the
  // register's value).
  bool changes(uint32_t index, uint8_t data) const;

  uint8_t byte(uint32_t index) const { return index < REGISTERS ? m_regdata[index] : 0; }

  // --- global fields -----------------------------------------------------
  bool noise_enable() const { return m_regdata[0x0F] & 0x80; }
  uint32_t noise_frequency() const { return m_regdata[0x0F] & 0x1F; }
  uint8_t mode() const { return m_regdata[0x14]; }
  // lfo 0 = LFO 1, lfo 1 = LFO 2
  uint32_t lfo_rate(uint32_t lfo) const { return m_regdata[lfo ? 0x16 : 0x18]; }
  uint32_t lfo_am_depth(uint32_t lfo) const { return m_regdata[lfo ? 0x17 : 0x19] & 0x7F; }
  uint32_t lfo_pm_depth(uint32_t lfo) const { return m_regdata[lfo ? 0x188 : 0x189] & 0x7F; }
  uint32_t lfo_waveform(uint32_t lfo) const { return (m_regdata[0x1B] >> (2 * lfo)) & 3; }
  bool lfo_sync(uint32_t lfo) const { return (m_regdata[0x1B] >> (4 + lfo)) & 1; }

  // --- channel fields ----------------------------------------------------
  bool ch_output_0(uint32_t ch) const { return m_regdata[0x30 + ch] & 0x01; }
  bool ch_output_1(uint32_t ch) const { return m_regdata[0x20 + ch] & 0x80; }
  uint32_t ch_feedback(uint32_t ch) const { return (m_regdata[0x20 + ch] >> 3) & 7; }
  uint32_t ch_algorithm(uint32_t ch) const { return m_regdata[0x20 + ch] & 7; }
  uint32_t ch_key_code(uint32_t ch) const { return m_regdata[0x28 + ch] & 0x7F; }
  uint32_t ch_key_fraction(uint32_t ch) const { return m_regdata[0x30 + ch] >> 2; }
  // 13-bit block-and-frequency: key code above the 6-bit fraction
  uint32_t ch_block_freq(uint32_t ch) const { return (ch_key_code(ch) << 6) | ch_key_fraction(ch); }
  uint32_t ch_lfo_pm_sens(uint32_t ch, uint32_t lfo) const { return (m_regdata[(lfo ? 0x180 : 0x38) + ch] >> 4) & 7; }
  uint32_t ch_lfo_am_sens(uint32_t ch, uint32_t lfo) const { return m_regdata[(lfo ? 0x180 : 0x38) + ch] & 3; }

  // --- operator fields (op = slot * 8 + channel) ---------------------------
  uint32_t op_detune(uint32_t op) const { return (m_regdata[0x40 + op] >> 4) & 7; }
  uint32_t op_multiple(uint32_t op) const { return m_regdata[0x40 + op] & 15; }
  uint32_t op_total_level(uint32_t op) const { return m_regdata[0x60 + op] & 0x7F; }
  uint32_t op_ksr(uint32_t op) const { return m_regdata[0x80 + op] >> 6; }
  bool op_fixed_frequency(uint32_t op) const { return m_regdata[0x80 + op] & 0x20; }
  uint32_t op_attack_rate(uint32_t op) const { return m_regdata[0x80 + op] & 0x1F; }
  bool op_lfo_am_enable(uint32_t op) const { return m_regdata[0xA0 + op] & 0x80; }
  uint32_t op_decay_rate(uint32_t op) const { return m_regdata[0xA0 + op] & 0x1F; }
  uint32_t op_detune2(uint32_t op) const { return m_regdata[0xC0 + op] >> 6; }
  uint32_t op_sustain_rate(uint32_t op) const { return m_regdata[0xC0 + op] & 0x1F; }
  uint32_t op_sustain_level(uint32_t op) const { return m_regdata[0xE0 + op] >> 4; }
  uint32_t op_release_rate(uint32_t op) const { return m_regdata[0xE0 + op] & 0x0F; }
  uint32_t op_waveform(uint32_t op) const { return (m_regdata[0x100 + op] >> 4) & 7; }
  uint32_t op_fine(uint32_t op) const { return m_regdata[0x100 + op] & 0x0F; }
  uint32_t op_eg_shift(uint32_t op) const { return m_regdata[0x120 + op] >> 6; }
  uint32_t op_reverb_rate(uint32_t op) const { return m_regdata[0x120 + op] & 7; }

  // --- LFOs and noise ------------------------------------------------------
  // Advances noise and both LFOs by one sample; returns the PM values packed
  // as LFO 1 in bits 0-7 and LFO 2 in bits 8-15 (both signed bytes).
  uint32_t clock_noise_and_lfo() {
    uint32_t pm = 0;
    clock_noise_and_lfo(1, &pm, nullptr, nullptr);
    return pm;
  }
  // The same for n samples in a row, storing what each sample leaves where
  // asked: the packed PM values; the AM products and values of both LFOs
  // (am[lfo][sample], values into am_value); the noise states.
  struct lfo_outputs {
    uint16_t* am_product[LFOS];
    uint8_t* am_value[LFOS];
  };
  // A new position of an LFO driven from outside, taking effect at a sample
  // of the run (1..n-1), in the order of their samples.
  // Trivial, so that a render's list of them costs nothing to set up.
  struct lfo_position_change {
    uint8_t sample;
    uint8_t lfo;
    uint8_t am_position;
    uint8_t pm_position;
  };
  // Changes are given only in a run whose outputs hold between them (see
  // lfo_outputs_steady): each is applied at its sample, and the outputs are
  // read once for each stretch between them. starts_only: such outputs are
  // stored only at each stretch's first sample, for readers that take them
  // there alone.
  void clock_noise_and_lfo(uint32_t n, uint32_t* pm, const lfo_outputs* am, uint8_t* noise_state,
                           const lfo_position_change* changes = nullptr, uint32_t change_count = 0,
                           bool starts_only = false);
  // Restarts an LFO (key-on with its sync bit set).
  void reset_lfo(uint32_t lfo) { m_lfo_counter[lfo] = 0; }
  // AM value x depth, and that product >> 7.
  uint32_t lfo_am_product(uint32_t lfo) const { return m_lfo_am_product[lfo]; }
  uint32_t lfo_am_value(uint32_t lfo) const { return m_lfo_am_value[lfo]; }
  uint32_t lfo_counter(uint32_t lfo) const { return m_lfo_counter[lfo]; }
  uint32_t noise_lfsr() const { return m_noise_lfsr; }
  uint32_t noise_state() const { return m_noise_state; }
  // Entry of the running noise LFO table (AM low byte, PM high byte).
  uint16_t noise_table_entry(uint32_t position) const { return m_noise_table[position & 0xFF]; }

  // Whether both LFOs' outputs hold for a whole run: each is driven from
  // outside (its position cannot change within a run) or has no depth.
  // Both LFOs written out: every run with positions asks.
  bool lfo_outputs_steady() const {
    return (m_ext_lfo[0].enable || (lfo_am_depth(0) | lfo_pm_depth(0)) == 0) &&
           (m_ext_lfo[1].enable || (lfo_am_depth(1) | lfo_pm_depth(1)) == 0);
  }
  // An LFO driven from outside: its AM and PM values are read at these
  // positions instead of its own.
  void set_lfo_position(uint32_t lfo, bool enable, uint8_t am_position, uint8_t pm_position) {
    m_ext_lfo[lfo] = {enable, am_position, pm_position};
  }

  // Fixed-frequency phase sub-step of an operator (12 bits).
  uint32_t& fixed_substep(uint32_t op) { return m_fixed_substep[op]; }

  // Per-channel output capture.
  bool capture() const { return m_capture; }
  void set_capture(bool on) { m_capture = on; }
  int32_t captured_output(uint32_t ch) const { return m_captured[ch]; }
  void set_captured_output(uint32_t ch, int32_t value) { m_captured[ch] = value; }

 private:
  // The register that a write of data to index lands in.
  static uint32_t route(uint32_t index, uint8_t data);
  // The noise generator (its register, counter and state) and both LFO
  // counters moved on by n samples with their noise-table writes, as
  // sample by sample, when no output of theirs is read within them: an idle
  // chip's runs. Only each stretch's last write to the table is made.
  void advance_unread(uint32_t n, uint32_t& lfsr, uint32_t& counter, uint8_t& state, uint32_t (&lfo_counter)[LFOS]);
  // The LFO counter's increment per sample at a rate register's value.
  static constexpr uint32_t lfo_increment(uint8_t rate) { return (16u + (rate & 15u)) << (rate >> 4); }

  // The table an LFO driven from outside reads its positions from: its
  // waveform's, or for the noise wave the positions themselves (see
  // external_noise).
  static std::array<uint16_t, 256> const& external_table(uint32_t waveform) {
    return waveform == opz_lfo_noise ? external_noise : opz_lfo_waveforms[waveform];
  }
  // The noise wave driven from outside in the waveform tables' layout: the
  // AM byte is the position, the PM value the position's distance from 0
  // (negative) or from 255, so that every wave's positions are read the
  // same way.
  static constexpr std::array<uint16_t, 256> external_noise = [] {
    std::array<uint16_t, 256> table{};
    for (uint32_t p = 0; p < 256; ++p) {
      int32_t const pm = p < 128 ? -int32_t(p) : 255 - int32_t(p);
      table[p] = uint16_t(p | (uint32_t(pm) & 0xFF) << 8);
    }
    return table;
  }();

  struct external_lfo {
    bool enable = false;
    uint8_t am_position = 0;
    uint8_t pm_position = 0;
  };

  std::array<uint8_t, REGISTERS> m_regdata{};
  std::array<uint32_t, LFOS> m_lfo_counter{};
  std::array<uint32_t, LFOS> m_lfo_increment{};  // per sample, from the rate
  uint32_t m_noise_lfsr = 1;
  uint8_t m_noise_counter = 0;
  uint8_t m_noise_state = 0;
  std::array<uint16_t, LFOS> m_lfo_am_product{};
  std::array<uint8_t, LFOS> m_lfo_am_value{};
  std::array<uint32_t, OPERATORS> m_fixed_substep{};
  std::array<uint16_t, 256> m_noise_table{};
  std::array<external_lfo, LFOS> m_ext_lfo{};
  bool m_capture = false;
  std::array<int32_t, CHANNELS> m_captured{};
};

// Inline: each of an event's writes comes through here, most of them leaving
// the register as it was.
inline uint32_t opz_registers::route(uint32_t index, uint8_t data) {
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

inline bool opz_registers::write(uint32_t index, uint8_t data) {
  if (index >= REGISTERS) return false;
  index = route(index, data);
  bool const changed = m_regdata[index] != data;
  m_regdata[index] = data;
  // The LFO counters' increments, decoded at every rate write: after a reset
  // the increment is 0 until a rate is written, even a rate of 0.
  if (index == 0x18 || index == 0x16) m_lfo_increment[index == 0x16] = lfo_increment(data);
  return changed;
}

// Runs every sample of every chip: inline, so that the render loop holds it.
// The registers cannot change within the run, so what they decide is decided
// once.
inline void opz_registers::clock_noise_and_lfo(uint32_t n, uint32_t* pm, const lfo_outputs* am,
                                               uint8_t* noise_state, const lfo_position_change* changes,
                                               uint32_t change_count, bool starts_only) {
  // The noise generator runs at twice the sample rate: shift and counter
  // both step twice.
  uint32_t const frequency = noise_frequency();
  uint32_t lfsr = m_noise_lfsr;
  uint32_t counter = m_noise_counter;
  uint8_t state = m_noise_state;
  // LFO 1 is at 0x18/0x19/0x189, LFO 2 at 0x16/0x17/0x188.
  uint32_t const am_depth[LFOS] = {m_regdata[0x19] & 0x7Fu, m_regdata[0x17] & 0x7Fu};
  uint32_t const pm_depth[LFOS] = {m_regdata[0x189] & 0x7Fu, m_regdata[0x188] & 0x7Fu};
  uint32_t const waveforms = m_regdata[0x1B];
  uint32_t lfo_counter[LFOS] = {m_lfo_counter[0], m_lfo_counter[1]};
  uint32_t product[LFOS] = {};

  auto waveform_of = [&](uint32_t lfo) { return (waveforms >> (2 * lfo)) & 3; };
  // An LFO's AM product, and its PM value ORed into pm_byte at its place,
  // for an AM byte and a signed PM value read from its waveform.
  auto scale = [&](uint32_t lfo, uint32_t am_byte, int32_t pm_value, uint32_t& pm_byte) {
    // Division truncates toward zero, as the chip's depth scaling does.
    int32_t const scaled = pm_value * int32_t(pm_depth[lfo]) / 128;
    pm_byte |= (uint32_t(scaled) & 0xFF) << (8 * lfo);
    return am_byte * am_depth[lfo];
  };
  // The same for an LFO driven from outside, at its positions.
  auto external = [&](uint32_t lfo, uint32_t am_position, uint32_t pm_position, uint32_t& pm_byte) {
    std::array<uint16_t, 256> const& table = external_table(waveform_of(lfo));
    return scale(lfo, table[am_position] & 0xFF, int8_t(uint8_t(table[pm_position] >> 8)), pm_byte);
  };
  // The same for an LFO at a position.
  auto output = [&](uint32_t lfo, uint32_t position, uint32_t& pm_byte) {
    external_lfo const& ext = m_ext_lfo[lfo];
    if (ext.enable) return external(lfo, ext.am_position, ext.pm_position, pm_byte);
    // Both lanes are read after both noise writes, as the chip does.
    uint32_t const waveform = waveform_of(lfo);
    uint16_t const entry =
        waveform == opz_lfo_noise ? m_noise_table[position] : opz_lfo_waveforms[waveform][position];
    return scale(lfo, entry & 0xFF, int8_t(uint8_t(entry >> 8)), pm_byte);
  };
  // At depth 0 both products are 0 whatever the waveform reads.
  bool const running[LFOS] = {(am_depth[0] | pm_depth[0]) != 0, (am_depth[1] | pm_depth[1]) != 0};

  // One sample of the noise generator; returns the byte it puts into the
  // noise table.
  auto clock_noise = [&](uint32_t j) {
    uint32_t const old = lfsr;
    // Each shift takes in NOT (bit 17 XOR bit 14) of the shifted register;
    // both new bits come from the old one (bits 16/13, then 15/12), so the
    // two shifts are one. 17 bits plus 8 bits of history are kept.
    lfsr = ((old << 2) | ((~((old >> 12) ^ (old >> 15))) & 3)) & 0x1FFFFFF;
    // The state samples the register after the shift at which the counter
    // had reached the frequency.
    if (counter >= frequency) {
      counter = 0;
      state = uint8_t((old >> 16) & 1);
    } else {
      ++counter;
    }
    if (counter >= frequency) {
      counter = 0;
      state = uint8_t((lfsr >> 17) & 1);
    } else {
      ++counter;
    }
    if (noise_state != nullptr) noise_state[j] = state;
    return uint16_t(((lfsr >> 17) & 0xFF) * 0x101);
  };

  bool const quiet = !running[0] && !running[1];
  // Outputs that hold for the whole run (each LFO driven from outside or
  // without depth) are read once; so are those that no one reads sample by
  // sample. Quiet LFOs output 0.
  bool const once = quiet || lfo_outputs_steady() || (pm == nullptr && am == nullptr);
  if (once && pm == nullptr && am == nullptr && noise_state == nullptr) {
    // Nothing is read sample by sample: the counters and the noise table
    // move on by what the run leaves, not sample by sample.
    advance_unread(n, lfsr, counter, state, lfo_counter);
  } else if (once) {
    // The counters and the noise table move on sample by sample all the same.
    for (uint32_t j = 0; j < n; ++j) {
      uint16_t const noise_entry = clock_noise(j);
      for (uint32_t lfo = 0; lfo < LFOS; ++lfo) {
        lfo_counter[lfo] += m_lfo_increment[lfo];
        m_noise_table[((lfo_counter[lfo] >> 22) + 1) & 0xFF] = noise_entry;
      }
    }
  }
  if (once) {
    // Only steady (or quiet) outputs are asked for here: the same at every
    // sample of each stretch between position changes. A change moves one
    // LFO: only its output is read again.
    uint32_t pm_part[LFOS] = {};
    auto read = [&](uint32_t lfo) {
      uint32_t pm_byte = 0;
      product[lfo] = running[lfo] ? output(lfo, (lfo_counter[lfo] >> 22) & 0xFF, pm_byte) : 0;
      pm_part[lfo] = pm_byte;
    };
    if (!quiet) {
      read(0);
      read(1);
    }
    // Samples from..last of a stretch take its outputs: one pass stores
    // every output asked for (a fill of each array would cost its own call
    // and loop for a few samples).
    auto store = [&](uint32_t from, uint32_t last) {
      uint32_t const pm_bytes = pm_part[0] | pm_part[1];
      uint16_t const product0 = uint16_t(product[0]), product1 = uint16_t(product[1]);
      uint8_t const value0 = uint8_t(product[0] >> 7), value1 = uint8_t(product[1] >> 7);
      if (am != nullptr) {
        for (uint32_t j = from; j < last; ++j) {
          if (pm != nullptr) pm[j] = pm_bytes;
          am->am_product[0][j] = product0;
          am->am_product[1][j] = product1;
          am->am_value[0][j] = value0;
          am->am_value[1][j] = value1;
        }
      } else if (pm != nullptr) {
        for (uint32_t j = from; j < last; ++j) pm[j] = pm_bytes;
      }
    };
    if (starts_only && (change_count != 0 || pm != nullptr || am != nullptr)) {
      // A stretch's outputs at its first sample alone: each change stores
      // them at its own, where a later change at the same sample stores
      // them again (changes fall within the run). Both LFOs' outputs are
      // held as they are stored, each change setting its LFO's (one without
      // depth reads 0 wherever it is).
      uint32_t pm_bytes = pm_part[0] | pm_part[1];
      uint32_t product0 = product[0], product1 = product[1];
      uint32_t value0 = product0 >> 7, value1 = product1 >> 7;
      // Each LFO's table of positions, looked up once for the run.
      uint16_t const* const table[LFOS] = {external_table(waveform_of(0)).data(),
                                           external_table(waveform_of(1)).data()};
      // By LFO: its depths, table and place in the held outputs are
      // constants of the code that takes its changes.
      auto take = [&]<uint32_t LFO, bool SECOND = true>(lfo_position_change const& c) __attribute__((always_inline)) {
        m_ext_lfo[LFO] = {true, c.am_position, c.pm_position};
        uint32_t pm_byte = 0;
        uint32_t const am_product = scale(LFO, uint8_t(table[LFO][c.am_position]),
                                          int8_t(uint8_t(table[LFO][c.pm_position] >> 8)), pm_byte);
        pm_bytes = (SECOND ? pm_bytes & ~(0xFFu << 8 * LFO) : 0) | pm_byte;
        (LFO == 0 ? product0 : product1) = am_product;
        (LFO == 0 ? value0 : value1) = am_product >> 7;
      };
      // By the outputs asked for, so that each change's stores test
      // nothing, and by whether LFO 2 has depth: without, its outputs are 0
      // wherever its changes put it (a driver of LFO 1 alone leaves it so),
      // which spares the registers that its outputs, table and depths would
      // hold. The arrays in locals: the byte stores could otherwise alias
      // them.
      auto walk = [&]<bool PM, bool AM, bool SECOND = true>() __attribute__((always_inline)) {
        uint32_t* const pm_out = pm;
        uint16_t* const product_out0 = AM ? am->am_product[0] : nullptr;
        uint16_t* const product_out1 = AM ? am->am_product[1] : nullptr;
        uint8_t* const value_out0 = AM ? am->am_value[0] : nullptr;
        uint8_t* const value_out1 = AM ? am->am_value[1] : nullptr;
        auto store_at = [&](uint32_t j) __attribute__((always_inline)) {
          if constexpr (PM) pm_out[j] = pm_bytes;
          if constexpr (AM) {
            product_out0[j] = uint16_t(product0);
            product_out1[j] = SECOND ? uint16_t(product1) : 0;
            value_out0[j] = uint8_t(value0);
            value_out1[j] = SECOND ? uint8_t(value1) : 0;
          }
        };
        if (n != 0) store_at(0);
        for (uint32_t k = 0; k < change_count; ++k) {
          lfo_position_change const& c = changes[k];
          if (c.lfo == 0)
            take.template operator()<0, SECOND>(c);
          else if constexpr (SECOND)
            take.template operator()<1>(c);
          else
            m_ext_lfo[1] = {true, c.am_position, c.pm_position};
          store_at(c.sample);
        }
      };
      if (pm != nullptr && am != nullptr) {
        if (running[1])
          walk.template operator()<true, true>();
        else
          walk.template operator()<true, true, false>();
      } else if (pm != nullptr) {
        walk.template operator()<true, false>();
      } else if (am != nullptr) {
        walk.template operator()<false, true>();
      } else {
        walk.template operator()<false, false>();
      }
      product[0] = product0;
      product[1] = product1;
    } else if (starts_only) {
      // Nothing to store and nothing moves: the outputs read above stand.
    } else {
      uint32_t from = 0;
      for (uint32_t k = 0; k < change_count; ++k) {
        lfo_position_change const c = changes[k];
        // Two changes at one sample leave no stretch between them.
        if (c.sample > from) {
          store(from, c.sample);
          from = c.sample;
        }
        m_ext_lfo[c.lfo] = {true, c.am_position, c.pm_position};
        read(c.lfo);
      }
      store(from, n);
    }
  } else {
    for (uint32_t j = 0; j < n; ++j) {
      // The noise byte goes into the noise table just ahead of each LFO.
      uint16_t const noise_entry = clock_noise(j);
      uint32_t position[LFOS];
      for (uint32_t lfo = 0; lfo < LFOS; ++lfo) {
        lfo_counter[lfo] += m_lfo_increment[lfo];
        position[lfo] = (lfo_counter[lfo] >> 22) & 0xFF;
        m_noise_table[(position[lfo] + 1) & 0xFF] = noise_entry;
      }
      uint32_t pm_bytes = 0;
      for (uint32_t lfo = 0; lfo < LFOS; ++lfo) {
        product[lfo] = running[lfo] ? output(lfo, position[lfo], pm_bytes) : 0;
        if (am != nullptr) {
          am->am_product[lfo][j] = uint16_t(product[lfo]);
          am->am_value[lfo][j] = uint8_t(product[lfo] >> 7);
        }
      }
      if (pm != nullptr) pm[j] = pm_bytes;
    }
  }

  m_noise_lfsr = lfsr;
  m_noise_counter = uint8_t(counter);
  m_noise_state = state;
  for (uint32_t lfo = 0; lfo < LFOS; ++lfo) {
    m_lfo_counter[lfo] = lfo_counter[lfo];
    m_lfo_am_product[lfo] = uint16_t(product[lfo]);
    m_lfo_am_value[lfo] = uint8_t(product[lfo] >> 7);
  }
}

}  // namespace ymfm
