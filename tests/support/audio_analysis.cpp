/*
 * Measures sample buffers with functions that keep no state between calls. For spectra,
 * AmplitudeSpectrum windows and pads the input and runs Fft, and the Spectrum it returns is then
 * queried through AmplitudeNear or StrongestPeak; ToneAmplitude applies the same window but needs
 * no FFT. RmsTrack and PeakTrack reduce the input to one value per window. Positions that
 * FirstFallBelow and FirstRiseAbove find in such a track therefore count hops, not samples.
 */
#include "support/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vzor::test {

std::vector<double> ToDouble(std::span<const int32_t> samples) {
  return std::vector<double>(samples.begin(), samples.end());
}

double ToDb(double ratio) {
  // A negative ratio also lands here, since log10 would turn it into NaN.
  if (ratio <= 0.0) return -std::numeric_limits<double>::infinity();
  return 20.0 * std::log10(ratio);
}

double Rms(std::span<const double> x) {
  if (x.empty()) return 0.0;
  double sum = 0.0;
  for (double v : x) sum += v * v;
  return std::sqrt(sum / double(x.size()));
}

double PeakAbs(std::span<const double> x) {
  double peak = 0.0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  return peak;
}

std::optional<double> ZeroCrossingFrequency(std::span<const double> x, double sample_rate) {
  if (x.size() < 3) return std::nullopt;
  double mean = 0.0;
  for (double v : x) mean += v;
  mean /= double(x.size());

  // Least-squares fit of crossing time against crossing number, accumulated
  // on the fly.
  double n = 0, sum_k = 0, sum_t = 0, sum_kk = 0, sum_kt = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    double const a = x[i - 1] - mean;
    double const b = x[i] - mean;
    // Strict on one side only, so a sample exactly on the mean counts as one crossing, and a - b
    // below is never zero.
    if (a < 0.0 && b >= 0.0) {
      // With a = -1 and b = 3 at i = 5, the crossing lies a quarter of the way on: t = 4 + 1/4 =
      // 4.25.
      double const t = double(i - 1) + a / (a - b);
      sum_k += n;
      sum_t += t;
      sum_kk += n * n;
      sum_kt += n * t;
      n += 1.0;
    }
  }
  if (n < 3) return std::nullopt;
  double const denominator = n * sum_kk - sum_k * sum_k;
  // The slope of the fitted line is samples per cycle. Crossings at 10, 20 and 30 give n = 3,
  // sum_k = 3, sum_t = 60, sum_kk = 5, sum_kt = 80, so (240 - 180) / (15 - 9) = 10.
  double const period = (n * sum_kt - sum_k * sum_t) / denominator;
  if (period <= 0.0) return std::nullopt;
  return sample_rate / period;
}

void Fft(std::vector<std::complex<double>>& data) {
  std::size_t const n = data.size();
  // Puts the input in bit-reversed order, which the in-place butterflies below rely on. j counts
  // with its bits mirrored: for n = 8, i = 1 pairs with j = 4 and i = 3 with j = 6. The test i < j
  // swaps each pair once; without it the second visit would undo the first.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  // Each pass merges neighbouring transforms of length / 2 into transforms of length, so shorter
  // lengths must be finished first.
  for (std::size_t length = 2; length <= n; length <<= 1) {
    double const angle = -2.0 * std::numbers::pi / double(length);
    std::complex<double> const w_step(std::cos(angle), std::sin(angle));
    for (std::size_t start = 0; start < n; start += length) {
      std::complex<double> w(1.0, 0.0);
      for (std::size_t k = 0; k < length / 2; ++k) {
        std::complex<double> const u = data[start + k];
        std::complex<double> const v = data[start + k + length / 2] * w;
        data[start + k] = u + v;
        data[start + k + length / 2] = u - v;
        w *= w_step;
      }
    }
  }
}

double Spectrum::AmplitudeNear(double hz, double tolerance_hz) const {
  if (amplitude.empty() || bin_hz <= 0.0) return 0.0;
  // Rounds outwards, so bins partly inside the range count: 1000 +- 5 Hz with 10 Hz bins searches
  // 99 to 101. Clamping at 0 comes before the cast because a negative double has no valid
  // std::size_t value. A range wholly above the last bin leaves lo > hi and yields 0.
  auto const lo = std::size_t(std::max(0.0, std::floor((hz - tolerance_hz) / bin_hz)));
  auto const hi = std::min(amplitude.size() - 1, std::size_t(std::max(0.0, std::ceil((hz + tolerance_hz) / bin_hz))));
  double best = 0.0;
  for (std::size_t k = lo; k <= hi; ++k) best = std::max(best, amplitude[k]);
  return best;
}

Spectrum AmplitudeSpectrum(std::span<const double> x, double sample_rate) {
  Spectrum result;
  if (x.empty()) return result;
  std::size_t size = 1;
  while (size < x.size()) size <<= 1;
  std::vector<std::complex<double>> data(size);
  double window_sum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double const w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(x.size()));
    window_sum += w;
    data[i] = x[i] * w;
  }
  Fft(data);
  result.amplitude.resize(size / 2 + 1);
  // Dividing by the window's sum instead of the FFT size keeps the reading independent of the zero
  // padding. The factor 2 restores the half of a real sine that sits in the mirrored negative
  // frequencies.
  for (std::size_t k = 0; k <= size / 2; ++k) result.amplitude[k] = 2.0 * std::abs(data[k]) / window_sum;
  result.bin_hz = sample_rate / double(size);
  return result;
}

Peak StrongestPeak(const Spectrum& spectrum, double min_hz, double max_hz) {
  Peak peak;
  auto const& a = spectrum.amplitude;
  if (a.size() < 3 || spectrum.bin_hz <= 0.0) return peak;
  // The first and last bins are left out so that best - 1 and best + 1 exist for the parabola.
  auto const lo = std::max<std::size_t>(1, std::size_t(std::max(0.0, std::ceil(min_hz / spectrum.bin_hz))));
  auto const hi = std::min(a.size() - 2, std::size_t(std::max(0.0, std::floor(max_hz / spectrum.bin_hz))));
  if (lo > hi) return peak;
  std::size_t best = lo;
  for (std::size_t k = lo; k <= hi; ++k)
    if (a[k] > a[best]) best = k;
  // The floor keeps the logarithm finite for a bin that is exactly 0.
  double const l = std::log(std::max(a[best - 1], 1e-300));
  double const c = std::log(std::max(a[best], 1e-300));
  double const r = std::log(std::max(a[best + 1], 1e-300));
  double const denominator = l - 2.0 * c + r;
  // Logs of -1, 0 and -3 give a denominator of -4 and an offset of -0.25: the peak leans towards
  // the louder left neighbour. Three equal bins would divide by zero, hence the fallback to the
  // bin's centre.
  double const offset = denominator != 0.0 ? 0.5 * (l - r) / denominator : 0.0;
  peak.hz = (double(best) + offset) * spectrum.bin_hz;
  peak.amplitude = std::exp(c - 0.25 * (l - r) * offset);
  return peak;
}

double ToneAmplitude(std::span<const double> x, double sample_rate, double hz) {
  if (x.empty()) return 0.0;
  double const omega = 2.0 * std::numbers::pi * hz / sample_rate;
  double const coefficient = 2.0 * std::cos(omega);
  double s1 = 0.0, s2 = 0.0, window_sum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double const w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(x.size()));
    window_sum += w;
    double const s0 = x[i] * w + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The last two states give the real and imaginary parts of the windowed transform at omega, up
  // to a rotation that hypot ignores, so the tone's phase does not matter.
  double const real = s1 - s2 * std::cos(omega);
  double const imag = s2 * std::sin(omega);
  return 2.0 * std::hypot(real, imag) / window_sum;
}

std::vector<double> RmsTrack(std::span<const double> x, std::size_t window, std::size_t hop) {
  std::vector<double> track;
  if (window == 0 || hop == 0) return track;
  // A tail shorter than a window is dropped: 10 samples with window 4 and hop 3 give entries
  // starting at 0, 3 and 6.
  for (std::size_t start = 0; start + window <= x.size(); start += hop) track.push_back(Rms(x.subspan(start, window)));
  return track;
}

std::vector<double> PeakTrack(std::span<const double> x, std::size_t window, std::size_t hop) {
  std::vector<double> track;
  if (window == 0 || hop == 0) return track;
  for (std::size_t start = 0; start + window <= x.size(); start += hop)
    track.push_back(PeakAbs(x.subspan(start, window)));
  return track;
}

std::optional<std::size_t> FindOnset(std::span<const double> x, double threshold) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::abs(x[i]) >= threshold) return i;
  return std::nullopt;
}

std::optional<double> FirstFallBelow(std::span<const double> track, double level, std::size_t from) {
  if (from < track.size() && track[from] <= level) return double(from);
  // Starting at 1 or later keeps track[k - 1] inside the track.
  for (std::size_t k = std::max<std::size_t>(from, 1); k < track.size(); ++k) {
    // The strict half of the test also keeps the divisor above zero. A fall from 8 to 4 at k = 3
    // with level 5 returns 2 + 3/4 = 2.75.
    if (track[k] <= level && track[k - 1] > level)
      return double(k - 1) + (track[k - 1] - level) / (track[k - 1] - track[k]);
  }
  return std::nullopt;
}

std::optional<double> FirstRiseAbove(std::span<const double> track, double level, std::size_t from) {
  if (from < track.size() && track[from] >= level) return double(from);
  for (std::size_t k = std::max<std::size_t>(from, 1); k < track.size(); ++k) {
    if (track[k] >= level && track[k - 1] < level)
      return double(k - 1) + (level - track[k - 1]) / (track[k] - track[k - 1]);
  }
  return std::nullopt;
}

}  // namespace vzor::test
