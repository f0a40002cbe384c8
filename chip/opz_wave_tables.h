// Float tables of the OPZ operator output: eight waveforms of one period each
// and the attenuation-to-gain curve. One instance per process, built on first
// use and read-only afterwards. Every chip asks for them when it is built, so
// a render on the audio thread finds them ready and never builds them itself.
#pragma once

#include <cstdint>

namespace ymfm {

struct OpzWaveTables {
  static constexpr uint32_t WAVEFORMS = 8;
  static constexpr uint32_t WAVE_LENGTH = 8192;   // one period, 13-bit index
  static constexpr uint32_t GAIN_LENGTH = 4096;   // 12-bit attenuation
  static constexpr uint32_t SILENT_ATTENUATION = 3328;  // gain is 0 from here on
  // A silenced envelope (SILENT_ATTENUATION) plus the largest AM attenuation
  // (2 x 2 LFOs x (255 x 127 << 2 >> 6)) stays below this: the render indexes
  // the scaled gain with that sum and needs no clamp.
  static constexpr uint32_t SCALED_GAIN_LENGTH = 16384;

  float wave[WAVEFORMS][WAVE_LENGTH];
  // The even entries of each waveform, widened: an operator that nothing
  // modulates reads only those (its phase input is twice the phase's top
  // 12 bits), and a loop of them loads each as the double it multiplies,
  // with no widening. Entry i of wave at byte 4 x i of its row, as in wave.
  double wave_even[WAVEFORMS][WAVE_LENGTH / 2];
  float gain[GAIN_LENGTH];
  // gain x 32767, exact in double; saves a multiplication per operator. 0
  // from SILENT_ATTENUATION to the end.
  double gain_full_scale[SCALED_GAIN_LENGTH];

  // The process-wide tables; the first call builds them (thread-safe).
  static const OpzWaveTables& Instance();
};

}  // namespace ymfm
