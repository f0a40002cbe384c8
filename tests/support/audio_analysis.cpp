#include "support/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace testing_audio {

void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

double ToneAmplitude(const float* x, int n, double freq, double rate) {
  std::complex<double> sum(0.0, 0.0);
  double windowSum = 0.0;
  const double omega = 2.0 * std::numbers::pi * freq / rate;
  for (int i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
    sum += w * static_cast<double>(x[i]) * std::complex<double>(std::cos(omega * i), -std::sin(omega * i));
    windowSum += w;
  }
  return 2.0 * std::abs(sum) / windowSum;
}

double ToneAmplitude(const std::vector<float>& x, double freq, double rate) {
  return ToneAmplitude(x.data(), static_cast<int>(x.size()), freq, rate);
}

SpuriousFree MeasureSpuriousFree(const std::vector<float>& x, double freq, double rate) {
  const size_t n = x.size();
  std::vector<std::complex<double>> bins(n);
  for (size_t i = 0; i < n; ++i) {
    const double p = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double w = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
    bins[i] = w * static_cast<double>(x[i]);
  }
  Fft(bins);
  const size_t half = n / 2;
  const auto fundamentalBin = static_cast<size_t>(std::lround(freq * static_cast<double>(n) / rate));
  constexpr size_t kLobe = 8;
  double fundamental = 0.0;
  size_t fundamentalAt = fundamentalBin;
  for (size_t k = fundamentalBin > kLobe ? fundamentalBin - kLobe : 0; k <= std::min(half, fundamentalBin + kLobe); ++k) {
    if (std::abs(bins[k]) > fundamental) {
      fundamental = std::abs(bins[k]);
      fundamentalAt = k;
    }
  }
  double spur = 0.0;
  size_t spurAt = 0;
  for (size_t k = kLobe; k <= half; ++k) {
    if (k + kLobe >= fundamentalAt && k <= fundamentalAt + kLobe) continue;
    if (std::abs(bins[k]) > spur) {
      spur = std::abs(bins[k]);
      spurAt = k;
    }
  }
  const double hzPerBin = rate / static_cast<double>(n);
  return {ToDb(fundamental / std::max(spur, 1e-300)), fundamentalAt * hzPerBin, spurAt * hzPerBin};
}

double ToDb(double ratio) { return 20.0 * std::log10(ratio); }

double ZeroCrossingFrequency(const std::vector<float>& x, double rate) {
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double t = static_cast<double>(i - 1) + x[i - 1] / (static_cast<double>(x[i - 1]) - x[i]);
      if (first < 0.0) {
        first = t;
      } else {
        ++crossings;
      }
      last = t;
    }
  }
  if (crossings == 0) return 0.0;
  return rate * crossings / (last - first);
}

}  // namespace testing_audio
