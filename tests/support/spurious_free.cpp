/*
 * Windows the signal, transforms it in place and compares two peaks of the lower half spectrum:
 * the largest bin near the expected tone, and the largest one outside that peak's lobe.
 */
#include "support/spurious_free.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "support/audio_analysis.h"

namespace vzor::test {

SpuriousFree MeasureSpuriousFree(std::span<const double> x, double toneHz, double sampleRate) {
  const size_t n = x.size();
  std::vector<std::complex<double>> bins(n);
  for (size_t i = 0; i < n; ++i) {
    const double p = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double w = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
    bins[i] = w * x[i];
  }
  Fft(bins);
  const size_t half = n / 2;
  constexpr size_t kLobe = 8;
  const auto toneBin = static_cast<size_t>(std::lround(toneHz * static_cast<double>(n) / sampleRate));
  double tone = 0.0;
  size_t toneAt = toneBin;
  // Indices are unsigned, so a tone below bin 8 must start the search at 0 instead of wrapping.
  for (size_t k = toneBin > kLobe ? toneBin - kLobe : 0; k <= std::min(half, toneBin + kLobe); ++k) {
    if (std::abs(bins[k]) > tone) {
      tone = std::abs(bins[k]);
      toneAt = k;
    }
  }
  double spur = 0.0;
  size_t spurAt = 0;
  for (size_t k = kLobe; k <= half; ++k) {
    // Adding to k instead of subtracting from toneAt avoids the same wrap; a peak at bin 100
    // excludes 92 to 108.
    if (k + kLobe >= toneAt && k <= toneAt + kLobe) continue;
    if (std::abs(bins[k]) > spur) {
      spur = std::abs(bins[k]);
      spurAt = k;
    }
  }
  const double hzPerBin = sampleRate / static_cast<double>(n);
  // The floor keeps the ratio finite when no other component was found.
  return {ToDb(tone / std::max(spur, 1e-300)), static_cast<double>(toneAt) * hzPerBin,
          static_cast<double>(spurAt) * hzPerBin};
}

}  // namespace vzor::test
