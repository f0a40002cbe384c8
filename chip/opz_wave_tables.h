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

  float wave[WAVEFORMS][WAVE_LENGTH];
  float gain[GAIN_LENGTH];
  // gain x 32767, exact in double; saves a multiplication per operator.
  double gain_full_scale[GAIN_LENGTH];

  // The process-wide tables; the first call builds them (thread-safe).
  static const OpzWaveTables& Instance();
};

}  // namespace ymfm
