// Algorithms identified by their spectra, feedback, and the routing of
// channels to the two outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "opz_test_chip.h"
#include "support/audio_analysis.h"

namespace {

using opz_test::Operator;
using opz_test::TestChip;

constexpr std::size_t kPeriod = 8192;  // every line of the exact key lands on a bin
constexpr uint32_t kMul[4] = {3, 1, 2, 1};  // O1..O4
constexpr uint32_t kTl = 24;                // modulation index about 3 rad

// Modulation sources of O2, O3, O4 (bit 0 = O1, bit 1 = O2, bit 2 = O3) and
// the operators summed into the output, for algorithms 0..7.
struct Routing {
  uint32_t o2, o3, o4, out;
};
constexpr Routing kRouting[8] = {
    {1, 2, 4, 8},  {0, 3, 4, 8},  {0, 2, 5, 8},  {1, 0, 6, 8},
    {1, 0, 4, 10}, {1, 1, 1, 14}, {1, 0, 0, 14}, {0, 0, 0, 15},
};

std::vector<double> MagnitudeSpectrum(const std::vector<double>& x) {
  std::vector<std::complex<double>> data(x.begin(), x.end());
  vzor::test::Fft(data);
  std::vector<double> magnitude(kPeriod / 2 + 1);
  for (std::size_t k = 0; k < magnitude.size(); ++k) magnitude[k] = std::abs(data[k]) * 2.0 / double(kPeriod);
  return magnitude;
}

// The channel of an algorithm in real arithmetic: operator i at 344 x MUL
// waveform indexes per sample, outputs of amplitude 32767 g(32 TL) added to
// the waveform index of the operators they modulate, channel = sum / 4.
std::vector<double> ModelSpectrum(uint32_t algorithm) {
  double const amplitude = 32767.0 * std::exp2(-(32.0 * kTl + 1.0) / 256.0);
  Routing const r = kRouting[algorithm];
  std::vector<double> channel(kPeriod);
  for (std::size_t n = 1; n <= kPeriod; ++n) {
    double out[4];
    auto op = [&](int i, uint32_t sources) {
      double index = double((344ull * kMul[i] * n) % 8192);
      for (int s = 0; s < 3; ++s)
        if (sources & (1u << s)) index += out[s];
      return amplitude * std::sin(2.0 * std::numbers::pi * (index + 0.5) / 8192.0);
    };
    out[0] = op(0, 0);
    out[1] = op(1, r.o2);
    out[2] = op(2, r.o3);
    out[3] = op(3, r.o4);
    double sum = 0;
    for (int i = 0; i < 4; ++i)
      if (r.out & (1u << i)) sum += out[i];
    channel[n - 1] = sum / 4.0;
  }
  return MagnitudeSpectrum(channel);
}

std::vector<double> ChipSpectrum(uint32_t algorithm) {
  TestChip t;
  t.SetChannel(0, algorithm);
  for (uint32_t o = 0; o < 4; ++o) {
    Operator op;
    op.mul = kMul[o];
    op.tl = kTl;
    t.SetOperator(0, o, op);
  }
  t.SetKey(0, 0x71);
  t.KeyOn(0);
  return MagnitudeSpectrum(vzor::test::ToDouble(t.RenderCaptured(0, kPeriod)));
}

// Largest difference in dB over the lines that stand above -40 dB of the
// strongest line in either spectrum (floor at -80 dB).
double SpectralDistanceDb(const std::vector<double>& a, const std::vector<double>& b) {
  double const top = std::max(*std::max_element(a.begin(), a.end()), *std::max_element(b.begin(), b.end()));
  double const floor = top * 1e-4;
  double worst = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] < top * 0.01 && b[k] < top * 0.01) continue;
    worst = std::max(worst, std::abs(vzor::test::ToDb(std::max(a[k], floor) / std::max(b[k], floor))));
  }
  return worst;
}

TEST(OpzAlgorithm, EachAlgorithmMatchesOnlyItsOwnSpectralFingerprint) {
  std::vector<std::vector<double>> models;
  for (uint32_t a = 0; a < 8; ++a) models.push_back(ModelSpectrum(a));
  for (uint32_t a = 0; a < 8; ++a) {
    auto const chip = ChipSpectrum(a);
    for (uint32_t b = 0; b < 8; ++b) {
      double const distance = SpectralDistanceDb(chip, models[b]);
      // Own model within 0.5 dB on every line; the nearest other algorithm
      // (6 against 5) is 16 dB away.
      if (a == b) {
        EXPECT_LT(distance, 0.5) << "algorithm " << a;
      } else {
        EXPECT_GT(distance, 6.0) << "algorithm " << a << " against model " << b;
      }
    }
  }
}

TEST(OpzFeedback, BoundedAndBrighterAtEveryLevel) {
  double previous_brightness = -1.0;
  for (uint32_t fb = 0; fb <= 7; ++fb) {
    TestChip t;
    t.SetChannel(0, 7, fb);
    t.SetOperator(0, 0, {});
    t.SetKey(0, 0x71);
    t.KeyOn(0, opz_test::kO1);
    auto const audio = vzor::test::ToDouble(t.RenderCaptured(0, kPeriod));
    EXPECT_LE(vzor::test::PeakAbs(audio), 8192.0) << "FB " << fb;
    for (int i = 0; i < 2; ++i)
      EXPECT_LE(std::abs(t.chip.engine().channel(0).feedback(i)), 32767) << "FB " << fb;
    // Share of the energy above the fundamental (bin 344).
    auto const spectrum = MagnitudeSpectrum(audio);
    double total = 0.0, harmonics = 0.0;
    for (std::size_t k = 1; k < spectrum.size(); ++k) {
      total += spectrum[k] * spectrum[k];
      if (k > 400) harmonics += spectrum[k] * spectrum[k];
    }
    double const brightness = harmonics / total;
    // A pure sine without feedback; each level up to 5 brighter than the one
    // before; 6 and 7 are near-chaotic and stay bright.
    if (fb == 0) {
      EXPECT_LT(brightness, 1e-6);
    } else if (fb <= 5) {
      EXPECT_GT(brightness, previous_brightness * 2.0) << "FB " << fb;
    } else {
      EXPECT_GT(brightness, 0.5) << "FB " << fb;
    }
    previous_brightness = brightness;
  }
}

TEST(OpzOutputs, ChannelsReachTheOutputsTheirEnablesSelect) {
  TestChip t;
  struct Route {
    bool out0, out1;
  } const routes[4] = {{true, false}, {false, true}, {true, true}, {false, false}};
  for (uint32_t ch = 0; ch < 4; ++ch) {
    Operator carrier;
    carrier.mul = ch + 1;
    carrier.tl = 12;
    t.SetLoneCarrier(ch, carrier);
    t.SetChannel(ch, 7, 0, routes[ch].out1);
    t.SetKey(ch, 0x71);
    t.Write(0x30 + ch, routes[ch].out0 ? 1 : 0);
    t.KeyOn(ch, opz_test::kO4);
  }
  t.chip.set_capture(true);
  ymfm::ym2414::output_data frame;
  bool heard[4] = {};
  for (int n = 0; n < 500; ++n) {
    t.chip.generate(&frame, 1);
    int32_t expected[2] = {0, 0};
    for (uint32_t ch = 0; ch < 4; ++ch) {
      int32_t const v = t.chip.captured_output(ch);
      heard[ch] |= v != 0;
      if (routes[ch].out0) expected[0] += v;
      if (routes[ch].out1) expected[1] += v;
    }
    ASSERT_EQ(frame.data[0], ymfm::opz_dac_convert(expected[0]));
    ASSERT_EQ(frame.data[1], ymfm::opz_dac_convert(expected[1]));
  }
  // A channel with both outputs off is still captured.
  for (bool h : heard) EXPECT_TRUE(h);
}

}  // namespace
