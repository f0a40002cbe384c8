// Small measuring tools for rendered audio: frequency (zero crossings, FFT
// peak with interpolation, Goertzel amplitude), RMS and level tracks, onset
// detection and decibel conversion. All take mono samples as doubles at a
// given sample rate; none allocates more than one (padded) copy of its input.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vzor::test {

// Converts integer samples (e.g. 16-bit chip output held in int32) to doubles.
std::vector<double> ToDouble(std::span<const int32_t> samples);

// 20 log10(ratio); -infinity for 0.
double ToDb(double ratio);

// Root mean square of all samples (0 for an empty span).
double Rms(std::span<const double> x);

// Largest absolute sample value.
double PeakAbs(std::span<const double> x);

// Frequency of a clean periodic signal from its rising zero crossings: the
// crossing times are interpolated linearly between samples and a straight
// line is fitted through them (crossing number against time), so the result
// is far finer than one sample. Returns nullopt with fewer than 3 crossings.
// The mean is removed first, so a DC offset does not move the crossings.
std::optional<double> ZeroCrossingFrequency(std::span<const double> x, double sample_rate);

// In-place radix-2 FFT; data.size() must be a power of two.
void Fft(std::vector<std::complex<double>>& data);

// Amplitude spectrum of x under a Hann window, zero-padded to the next power
// of two: n / 2 + 1 bins, scaled so that a sine of amplitude A whose
// frequency sits on a bin reads A.
struct Spectrum {
  std::vector<double> amplitude;
  double bin_hz = 0.0;  // frequency step between bins

  // Amplitude near a frequency: the largest bin within +-tolerance_hz.
  double AmplitudeNear(double hz, double tolerance_hz) const;
};
Spectrum AmplitudeSpectrum(std::span<const double> x, double sample_rate);

// Strongest spectral line between min_hz and max_hz, its frequency refined by
// a parabola through the log amplitudes of the three bins around it.
struct Peak {
  double hz = 0.0;
  double amplitude = 0.0;
};
Peak StrongestPeak(const Spectrum& spectrum, double min_hz, double max_hz);

// Amplitude of the component at exactly hz (need not be a bin), measured with
// the Goertzel recurrence over a Hann window.
double ToneAmplitude(std::span<const double> x, double sample_rate, double hz);

// RMS of consecutive windows of `window` samples, advancing by `hop`.
// Entry k covers samples [k * hop, k * hop + window).
std::vector<double> RmsTrack(std::span<const double> x, std::size_t window, std::size_t hop);

// Peak absolute value of consecutive windows (same layout as RmsTrack); for
// envelope tracking of a tone whose period is shorter than the window.
std::vector<double> PeakTrack(std::span<const double> x, std::size_t window, std::size_t hop);

// Index of the first sample whose absolute value reaches threshold.
std::optional<std::size_t> FindOnset(std::span<const double> x, double threshold);

// First index k (from `from`) where the track falls to or below level /
// rises to or above level, with linear interpolation between entries (the
// result is fractional: k - 1 + fraction).
std::optional<double> FirstFallBelow(std::span<const double> track, double level, std::size_t from = 0);
std::optional<double> FirstRiseAbove(std::span<const double> track, double level, std::size_t from = 0);

}  // namespace vzor::test
