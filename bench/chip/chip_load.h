// The fixed chip loads that the benchmarks measure: voices on 1 or 8
// channels, one algorithm each, optionally with LFO pitch and amplitude
// modulation, with feedback 3 on every channel, none, or 3 and 7 in turn.
#pragma once

#include <array>
#include <cstdint>

#include "chip/ym2414.h"

namespace chip_bench {

// Feedback of every busy channel: 3, 0, or 3 and 7 on alternate channels
// (a feedback chain waits on its own last outputs: the load with none is
// the same work without that wait).
enum class Feedback { kThree = 3, kNone = 0, kThreeAndSeven = 37 };

struct Load {
  int busy_channels = 8;
  bool modulated = false;  // LFO 1 on pitch and amplitude
  Feedback feedback = Feedback::kThree;
};

inline uint32_t FeedbackLevel(Feedback feedback, int channel) {
  switch (feedback) {
    case Feedback::kNone: return 0;
    case Feedback::kThreeAndSeven: return channel % 2 == 0 ? 3 : 7;
    case Feedback::kThree: break;
  }
  return 3;
}

// The load named by its number as the drivers take it (3, 0 or 37).
inline bool ParseFeedback(long value, Feedback& feedback) {
  for (Feedback f : {Feedback::kThree, Feedback::kNone, Feedback::kThreeAndSeven})
    if (value == long(f)) {
      feedback = f;
      return true;
    }
  return false;
}

inline void Write(ymfm::ym2414& chip, uint32_t reg, uint8_t data) {
  if (reg < 0x100) {
    chip.write_address(uint8_t(reg));
    chip.write_data(data);
  } else {
    chip.WriteChipRegister(reg, data);
  }
}

// Sets the load up and renders until the channels that are not busy have
// fallen out of the active set (their release reaches the quiet reverb tail
// within about 10,000 samples), so that what follows is the steady state.
inline void SetUp(ymfm::ym2414& chip, const Load& load) {
  chip.reset();
  for (int ch = 0; ch < load.busy_channels; ++ch) {
    Write(chip, 0x20 + ch, uint8_t(0x80 | FeedbackLevel(load.feedback, ch) << 3 | (ch % 8)));
    Write(chip, 0x28 + ch, uint8_t(0x30 + 5 * ch));
    for (int slot = 0; slot < 4; ++slot) {
      int const op = slot * 8 + ch;
      Write(chip, 0x40 + op, uint8_t(1 + slot));
      Write(chip, 0x60 + op, slot == 3 ? 0 : 24);
      Write(chip, 0x80 + op, 31);
      Write(chip, 0xA0 + op, uint8_t((load.modulated ? 0x80 : 0) | 4));
      Write(chip, 0xE0 + op, 0x17);
    }
    Write(chip, 0x38 + ch, load.modulated ? 0x61 : 0x00);
    chip.keyonoff(uint32_t(ch), 15);
  }
  Write(chip, 0x18, 0xE8);
  Write(chip, 0x19, load.modulated ? 0x40 : 0);
  Write(chip, 0x19, uint8_t(0x80 | (load.modulated ? 0x30 : 0)));
  Write(chip, 0x1B, 0x02);
  std::array<ymfm::ym2414::output_data, 256> buffer;
  for (int i = 0; i < 64; ++i) chip.generate(buffer.data(), uint32_t(buffer.size()));
}

}  // namespace chip_bench
