#pragma once

#include <complex>
#include <vector>

namespace testing_audio {

// In-place radix-2 FFT; the size must be a power of two.
void Fft(std::vector<std::complex<double>>& data);

// Amplitude of the component at freq (Hz) in x, measured with a Hann window.
// Accurate for a steady tone spanning many periods.
double ToneAmplitude(const float* x, int n, double freq, double rate);
double ToneAmplitude(const std::vector<float>& x, double freq, double rate);

struct SpuriousFree {
  double rangeDb;       // fundamental over the largest other component
  double fundamentalHz;  // bin frequency of the fundamental
  double spurHz;         // bin frequency of the largest spur
};

// Spurious-free range of a tone at freq in x (length a power of two), with a
// 4-term Blackman-Harris window. Bins near DC and near the fundamental
// (its main lobe) are left out of the search for spurs.
SpuriousFree MeasureSpuriousFree(const std::vector<float>& x, double freq, double rate);

double ToDb(double ratio);

// Frequency of the dominant tone in x from the zero crossings of a
// windowless linear interpolation: accurate to well under a cent over a few
// hundred periods of a clean periodic signal.
double ZeroCrossingFrequency(const std::vector<float>& x, double rate);

}  // namespace testing_audio
