// The shared measuring tools against synthetic signals with known answers
// (they judge every chip measurement, so they are held to their own figures).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/audio_analysis.h"

namespace {

using namespace vzor::test;

std::vector<double> Sine(double hz, double amplitude, double rate, std::size_t n, double phase = 0.3) {
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate + phase);
  return x;
}

TEST(AudioAnalysis, FrequencyEstimates) {
  double const rate = 55930.390625;
  for (double hz : {65.4, 439.943, 2349.3, 9876.5}) {
    auto x = Sine(hz, 1000.0, rate, 30000);
    for (double& v : x) v += 37.0;  // a DC offset must not matter
    EXPECT_NEAR(ZeroCrossingFrequency(x, rate).value(), hz, hz * 1e-6);
    auto const spectrum = AmplitudeSpectrum(x, rate);
    auto const peak = StrongestPeak(spectrum, 20.0, rate / 2);
    // A tenth of a bin is tighter than the half bin by which the nearest bin can miss, so the peak
    // has to be located between bins.
    EXPECT_NEAR(peak.hz, hz, spectrum.bin_hz * 0.1);
    EXPECT_NEAR(peak.amplitude, 1000.0, 20.0);
    EXPECT_NEAR(ToneAmplitude(x, rate, hz), 1000.0, 1.0);
    EXPECT_LT(ToneAmplitude(x, rate, hz * 1.5), 1.0);
  }
  // A constant signal never crosses zero, so there is no frequency to return.
  EXPECT_FALSE(ZeroCrossingFrequency(std::vector<double>(100, 1.0), 1000.0).has_value());
}

TEST(AudioAnalysis, LevelTracksAndOnsets) {
  auto x = Sine(1000.0, 1.0, 48000.0, 4800);
  for (std::size_t i = 0; i < 1000; ++i) x[i] = 0.0;
  EXPECT_NEAR(Rms(std::span(x).subspan(1000)), std::sqrt(0.5), 1e-3);
  EXPECT_NEAR(ToDb(0.5), -6.0206, 1e-4);
  EXPECT_EQ(ToDb(0.0), -INFINITY);
  // Dividing by ten accepts samples 1000 to 1009. The sine resumes at about -0.68, whose magnitude
  // is already above 0.5.
  EXPECT_EQ(FindOnset(x, 0.5).value() / 10, 100u);
  auto const rms = RmsTrack(x, 480, 240);
  // Windows of 480 samples every 240: (4800 - 480) / 240 + 1 = 19.
  ASSERT_EQ(rms.size(), 19u);
  EXPECT_EQ(rms[0], 0.0);
  EXPECT_NEAR(rms.back(), std::sqrt(0.5), 1e-3);
  auto const peaks = PeakTrack(x, 48, 48);
  // One period is 48 samples, so each window past the silence holds a full cycle and a sample
  // close to the crest.
  EXPECT_NEAR(peaks.back(), 1.0, 0.01);
  // Crossings interpolate between entries.
  std::vector<double> const ramp = {0.0, -10.0, -20.0, -30.0};
  // -15 lies halfway between entry 1 (-10) and entry 2 (-20).
  EXPECT_DOUBLE_EQ(FirstFallBelow(ramp, -15.0).value(), 1.5);
  // From -20 at entry 1, -12.5 is 7.5 of the 10 dB up to entry 2.
  EXPECT_DOUBLE_EQ(FirstRiseAbove(std::vector<double>{-30.0, -20.0, -10.0}, -12.5).value(), 1.75);
  EXPECT_FALSE(FirstFallBelow(ramp, -40.0).has_value());
}

}  // namespace
