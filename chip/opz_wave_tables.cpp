#include "chip/opz_wave_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ymfm {
namespace {

// The tables are computed in double (std::sin, std::exp2) and stored as float
// so that every build produces the same bits.
void Build(OpzWaveTables& t) {
  constexpr double kLength = OpzWaveTables::WAVE_LENGTH;
  auto s = [](uint32_t x) { return std::sin(2.0 * std::numbers::pi * (double(x) + 0.5) / kLength); };
  // A "silent" half of a period still carries the smallest sine value.
  double const e = std::sin(2.0 * std::numbers::pi / kLength);
  auto q = [e](double v) { return std::copysign(std::max(e, v * v), v); };

  for (uint32_t i = 0; i < OpzWaveTables::WAVE_LENGTH; ++i) {
    bool const first_half = i < OpzWaveTables::WAVE_LENGTH / 2;
    double const full = s(i);
    double const twice = s((2 * i) % 8192);
    double const camel = s((2 * i) % 4096);
    t.wave[0][i] = float(full);
    t.wave[1][i] = float(q(full));
    t.wave[2][i] = float(first_half ? full : e);
    t.wave[3][i] = float(first_half ? q(full) : e);
    t.wave[4][i] = float(first_half ? twice : e);
    t.wave[5][i] = float(first_half ? q(twice) : e);
    t.wave[6][i] = float(first_half ? camel : e);
    t.wave[7][i] = float(first_half ? q(camel) : e);
  }
  for (uint32_t w = 0; w < OpzWaveTables::WAVEFORMS; ++w)
    for (uint32_t i = 0; i < OpzWaveTables::WAVE_LENGTH / 2; ++i) t.wave_even[w][i] = double(t.wave[w][2 * i]);
  for (uint32_t a = 0; a < OpzWaveTables::GAIN_LENGTH; ++a)
    t.gain[a] = a < OpzWaveTables::SILENT_ATTENUATION ? float(std::exp2(-(double(a) + 1.0) / 256.0)) : 0.0f;
  for (uint32_t a = 0; a < OpzWaveTables::SCALED_GAIN_LENGTH; ++a)
    t.gain_full_scale[a] = a < OpzWaveTables::GAIN_LENGTH ? double(t.gain[a]) * 32767.0 : 0.0;
}

}  // namespace

const OpzWaveTables& OpzWaveTables::Instance() {
  // Static storage (no heap) filled under the language's thread-safe
  // one-time initialisation; kept for the life of the process.
  static OpzWaveTables tables;
  static bool const built = (Build(tables), true);
  (void)built;
  return tables;
}

}  // namespace ymfm
