// A chip on the base host interface with helpers that write voices in chip
// terms: channel, operator O1..O4 (computation order), key bits O1 = bit 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "chip/ym2414.h"

namespace opz_test {

inline constexpr double kChipRate = 3579545.0 / 64.0;

// Chip slot of O1..O4 (index 0..3): O1 slot 0, O2 slot 2, O3 slot 1, O4 slot 3.
inline constexpr uint32_t kSlotOf[4] = {0, 2, 1, 3};

inline constexpr uint32_t kO1 = 1, kO2 = 2, kO3 = 4, kO4 = 8, kAllOps = 15;

struct Operator {
  uint32_t mul = 1;
  uint32_t dt1 = 0;   // 0..7, 4..7 negative
  uint32_t dt2 = 0;
  uint32_t fine = 0;
  uint32_t tl = 0;
  uint32_t ar = 31;   // instant attack
  uint32_t d1r = 0;
  uint32_t d2r = 0;
  uint32_t d1l = 0;   // chip decay level (15 = full attenuation)
  uint32_t rr = 15;
  uint32_t ks = 0;
  uint32_t wave = 0;
  uint32_t eg_shift = 0;
  uint32_t reverb = 0;
  bool am = false;
  bool fixed = false;
};

class TestChip {
 public:
  TestChip() { chip.reset(); }

  // Through the address/data port for registers below 0x100, directly above.
  void Write(uint32_t reg, uint8_t data) {
    if (reg < 0x100) {
      chip.write_address(uint8_t(reg));
      chip.write_data(data);
    } else {
      chip.WriteChipRegister(reg, data);
    }
  }

  static uint32_t OpReg(uint32_t base, uint32_t ch, uint32_t o) { return base + 8 * kSlotOf[o] + ch; }

  // o = 0..3 for O1..O4
  void SetOperator(uint32_t ch, uint32_t o, const Operator& p) {
    Write(OpReg(0x40, ch, o), uint8_t((p.dt1 & 7) << 4 | (p.mul & 15)));
    Write(OpReg(0x60, ch, o), uint8_t(p.tl & 0x7F));
    Write(OpReg(0x80, ch, o), uint8_t((p.ks & 3) << 6 | (p.fixed ? 0x20 : 0) | (p.ar & 31)));
    Write(OpReg(0xA0, ch, o), uint8_t((p.am ? 0x80 : 0) | (p.d1r & 31)));
    Write(OpReg(0xC0, ch, o), uint8_t((p.dt2 & 3) << 6 | (p.d2r & 31)));
    Write(OpReg(0xE0, ch, o), uint8_t((p.d1l & 15) << 4 | (p.rr & 15)));
    Write(OpReg(0x100, ch, o), uint8_t((p.wave & 7) << 4 | (p.fine & 15)));
    Write(OpReg(0x120, ch, o), uint8_t((p.eg_shift & 3) << 6 | (p.reverb & 7)));
  }

  // Algorithm, feedback and output 1 enable; output 0 stays as reset left it.
  void SetChannel(uint32_t ch, uint32_t algorithm, uint32_t feedback = 0, bool output1 = false) {
    Write(0x20 + ch, uint8_t((output1 ? 0x80 : 0) | (feedback & 7) << 3 | (algorithm & 7)));
  }

  void SetKey(uint32_t ch, uint32_t key_code, uint32_t fraction = 0) {
    Write(0x28 + ch, uint8_t(key_code & 0x7F));
    Write(0x30 + ch, uint8_t((fraction & 63) << 2 | 1));
  }

  // A lone sine carrier: algorithm 7, only O4 sounds (O1..O3 silent at TL 127).
  void SetLoneCarrier(uint32_t ch, const Operator& carrier) {
    SetChannel(ch, 7);
    Operator silent;
    silent.tl = 127;
    for (uint32_t o = 0; o < 3; ++o) SetOperator(ch, o, silent);
    SetOperator(ch, 3, carrier);
  }

  void KeyOn(uint32_t ch, uint32_t bits = kAllOps) { chip.keyonoff(ch, bits); }
  void KeyOff(uint32_t ch) { chip.keyonoff(ch, 0); }

  // n samples of one output (0 or 1).
  std::vector<int32_t> Render(std::size_t n, int output = 0) {
    std::vector<int32_t> out(n);
    ymfm::ym2414::output_data frame;
    for (std::size_t i = 0; i < n; ++i) {
      chip.generate(&frame, 1);
      out[i] = frame.data[output];
    }
    return out;
  }

  std::vector<double> RenderDouble(std::size_t n, int output = 0) {
    auto samples = Render(n, output);
    return std::vector<double>(samples.begin(), samples.end());
  }

  // Both outputs interleaved, for hashing.
  std::vector<int32_t> RenderBoth(std::size_t n) {
    std::vector<ymfm::ym2414::output_data> frames(n);
    if (n > 0) chip.generate(frames.data(), uint32_t(n));
    std::vector<int32_t> out;
    out.reserve(2 * n);
    for (auto const& f : frames) {
      out.push_back(f.data[0]);
      out.push_back(f.data[1]);
    }
    return out;
  }

  // Captured output of one channel, sample by sample.
  std::vector<int32_t> RenderCaptured(uint32_t ch, std::size_t n) {
    chip.set_capture(true);
    std::vector<int32_t> out(n);
    ymfm::ym2414::output_data frame;
    for (std::size_t i = 0; i < n; ++i) {
      chip.generate(&frame, 1);
      out[i] = chip.captured_output(ch);
    }
    return out;
  }

  ymfm::ymfm_interface intf;
  ymfm::ym2414 chip{intf};
};

// Key code of a MIDI note: the chip's octave 0 starts at C sharp (MIDI 13),
// and its note codes skip 3, 7, 11 and 15.
inline uint32_t KeyCodeOfMidi(int midi) {
  int const c = midi - 13;
  int const octave = c / 12;
  int const s = c % 12;
  return uint32_t(octave << 4 | (s + s / 3));
}

// The DAC as its magnitude ranges describe it: from 512 << k on, k + 1 low
// bits are dropped, rounding toward minus infinity; outside 16 bits it clamps.
inline int32_t ExpectedDac(int32_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  int32_t const magnitude = v >= 0 ? v : -v - 1;
  int32_t drop = 0;
  while (magnitude >= (512 << drop)) ++drop;
  int32_t const unit = 1 << drop;
  return v >= 0 ? v / unit * unit : -((-v + unit - 1) / unit) * unit;
}

inline double EqualTemperedHz(double midi) { return 440.0 * std::exp2((midi - 69.0) / 12.0); }

inline double Cents(double hz, double reference_hz) { return 1200.0 * std::log2(hz / reference_hz); }

}  // namespace opz_test
