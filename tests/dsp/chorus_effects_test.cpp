// The four choruses, measured on what comes out: delays and their swing,
// levels, voice rates and pitch shift.
#include <cmath>
#include <memory>
#include <span>

#include <gtest/gtest.h>

#include "dsp/digital_chorus.h"
#include "dsp/pitch_chorus.h"
#include "dsp/studio_chorus.h"
#include "dsp/synth_chorus.h"
#include "effect_test_util.h"
#include "support/audio_analysis.h"

namespace vzor::dsp {
namespace {

using test::Centroid;
using test::Render;
using test::RenderImpulse;
using test::RenderSilence;
using test::RenderSine;

// The two one-pole filters around the line delay the wet signal by their
// own group delay, (1 - c) / c samples each.
double OnePoleDelay(double hz, double rate) {
    const double c = onePoleLowpassCoefficient(hz, rate);
    return (1.0 - c) / c;
}

// Model 60, mode I at 48 kHz: the clock factor swings 1 +- 0.16, so the
// delay swings between 345.6 / 1.16 and 345.6 / 0.84 samples, the two lines
// in opposite directions; half an LFO cycle later they have swapped. The
// echo of an impulse arrives where the delay, read at that moment, reaches
// back to it (the LFO moves a little meanwhile), plus the group delay of the
// two filters.
TEST(SynthChorus, DelaySwingsAroundTheBaseDelay) {
    auto chorus = std::make_unique<SynthChorus>();
    chorus->prepare(48000.0);
    for (int i = 0; i < 4; ++i) chorus->setParameter(i, i < 2 ? 0.0 : (i == 2 ? 0.5 : 1.0));
    EXPECT_DOUBLE_EQ(chorus->baseDelaySamples(), 345.6);
    EXPECT_NEAR(345.6 / 1.16, 297.93, 0.005);
    EXPECT_NEAR(345.6 / 0.84, 411.43, 0.005);
    const double filters = OnePoleDelay(7200.0, 48000.0) + OnePoleDelay(5200.0, 48000.0);
    const double step = chorus->lfoStep();
    auto arrival = [&](double start, double sign) {
        double n = start + 345.6;
        for (int i = 0; i < 50; ++i) {
            const double lfo = sign * triangleLfo(std::fmod(n * step, kTwoPi));
            n = start + 345.6 / (1.0 + 0.16 * lfo) + filters;
        }
        return n;
    };
    test::Stereo first = RenderImpulse(*chorus, 1000);
    EXPECT_NEAR(arrival(0, 1.0) - filters, 298.4, 0.1);  // near the short end
    EXPECT_NEAR(Centroid(first.left, 100, 1000), arrival(0, 1.0), 0.05);
    EXPECT_NEAR(Centroid(first.right, 100, 1000), arrival(0, -1.0), 0.05);

    const std::size_t halfCycle = static_cast<std::size_t>(48000.0 / 0.51 / 2.0);
    RenderSilence(*chorus, halfCycle - 1000);
    test::Stereo later = RenderImpulse(*chorus, 1000);
    EXPECT_GT(arrival(halfCycle, 1.0) - halfCycle - filters, 409.5);  // near the long end
    EXPECT_LE(arrival(halfCycle, 1.0) - halfCycle - filters, 345.6 / 0.84);
    EXPECT_NEAR(Centroid(later.left, 100, 1000) + halfCycle, arrival(halfCycle, 1.0), 0.05);
    EXPECT_NEAR(Centroid(later.right, 100, 1000) + halfCycle, arrival(halfCycle, -1.0), 0.05);
}

TEST(SynthChorus, WidthAmountAndNormaliser) {
    auto chorus = std::make_unique<SynthChorus>();
    chorus->prepare(48000.0);
    chorus->setParameter(3, 0.0);  // amount 0: the input untouched
    test::Stereo dry = Render(*chorus, 2000, [](std::size_t i) { return std::sin(i * 0.01); });
    for (std::size_t i = 0; i < 2000; ++i) ASSERT_DOUBLE_EQ(dry.left[i], std::sin(i * 0.01));

    chorus->setParameter(3, 1.0);
    chorus->setParameter(2, 0.0);  // width 0: both sides carry the mid
    chorus->reset();
    test::Stereo mono = Render(*chorus, 2000, [](std::size_t i) { return std::sin(i * 0.01); });
    for (std::size_t i = 0; i < 2000; ++i) ASSERT_DOUBLE_EQ(mono.left[i], mono.right[i]);
    // A narrow image never raises the level: the normaliser stays at its width-1 value.
    const double atZero = chorus->normaliser();
    chorus->setParameter(2, 0.5);
    EXPECT_DOUBLE_EQ(chorus->normaliser(), atZero);
    EXPECT_NEAR(atZero, 1.0 / (1.18 * 0.86 + 0.92), 1e-12);
    chorus->setParameter(2, 1.0);  // width 2 adds side level, taken back out
    EXPECT_NEAR(chorus->normaliser(), 1.0 / (2.0 * 1.18 * 0.86 + 0.92), 1e-12);
}

TEST(StudioChorus, ModesSetDelayDepthAndWetLevel) {
    struct Row { double v; double delay, depth, wet; };
    const Row rows[] = {
        {0.0, 480.0, 96.0, 0.316228},   // mode 1
        {1.0 / 3.0, 360.0, 120.0, 0.316228},
        {2.0 / 3.0, 360.0, 72.0, 0.316228},
        {1.0, 360.0, 72.0, 0.530884},   // mode 4: mode 3, 4.5 dB louder
    };
    auto chorus = std::make_unique<StudioChorus>();
    chorus->prepare(48000.0);
    for (const Row& r : rows) {
        chorus->setParameter(0, r.v);
        EXPECT_DOUBLE_EQ(chorus->delaySamples(), r.delay) << r.v;
        EXPECT_DOUBLE_EQ(chorus->depthSamples(), r.depth) << r.v;
        EXPECT_NEAR(chorus->wetLevel(), r.wet, 5e-7) << r.v;
    }

    // Heard: the wet part of mode 4 is 4.5 dB above mode 3's, the dry passes whole.
    auto wetOf = [&](double v) {
        chorus->setParameter(0, v);
        chorus->reset();
        test::Stereo out = RenderSine(*chorus, 48000, 440.0, 48000.0);
        std::vector<double> wet(out.left.size());
        for (std::size_t i = 0; i < wet.size(); ++i) wet[i] = out.left[i] - 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * i / 48000.0);
        return vzor::test::Rms(std::span(wet).subspan(4800));
    };
    EXPECT_NEAR(vzor::test::ToDb(wetOf(1.0) / wetOf(2.0 / 3.0)), 4.5, 0.01);
}

// Above about 409.6 kHz mode 1's 10 ms no longer fits the 4096-sample line:
// the delay is held to the line and nothing reads outside it.
TEST(StudioChorus, DelayIsHeldToTheLineAtVeryHighRates) {
    auto chorus = std::make_unique<StudioChorus>();
    for (double rate : {384000.0, 409600.0, 500000.0, 768000.0}) {
        chorus->prepare(rate);
        chorus->setParameter(0, 0.0);
        EXPECT_LE(chorus->delaySamples() + chorus->depthSamples(), 4092.0) << rate;
        if (rate <= 384000.0) {
            EXPECT_DOUBLE_EQ(chorus->delaySamples(), rate * 0.01);
        }
        test::Stereo out = RenderSine(*chorus, 20000, 440.0, rate);
        for (double x : out.left) ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 4.0);
    }
}

// One voice at the lowest rate (0.05 Hz), full depth, mix 1: a quarter cycle
// in, the left delay sits at the top of its sweep (336 + 720 samples) and the
// right one, half a cycle apart, at the bottom (336).
TEST(DigitalChorus, BaseDelayAndDepthAt48k) {
    auto chorus = std::make_unique<DigitalChorus>();
    chorus->prepare(48000.0);
    const double values[7] = {0.0, 1.0, 0.5, 0.0, 1.0, 0.0, 0.0};
    for (int i = 0; i < 7; ++i) chorus->setParameter(i, values[i]);
    chorus->reset();
    EXPECT_DOUBLE_EQ(chorus->baseDelaySamples(), 336.0);
    EXPECT_DOUBLE_EQ(chorus->depthSamples(), 720.0);
    RenderSilence(*chorus, 240000);  // a quarter of 20 s
    test::Stereo out = RenderImpulse(*chorus, 1200);
    EXPECT_NEAR(Centroid(out.left, 1, 1200), 1056.0, 0.05);
    EXPECT_NEAR(Centroid(out.right, 1, 1200), 336.0, 0.05);
}

TEST(DigitalChorus, VoiceRatesSpreadByTheDetune) {
    auto chorus = std::make_unique<DigitalChorus>();
    chorus->prepare(48000.0);
    chorus->setParameter(0, 0.5);  // 0.05 x 120^0.5 Hz
    const double base = kTwoPi * 0.05 * std::sqrt(120.0) / 48000.0;
    chorus->setParameter(6, 1.0);
    chorus->setParameter(5, 1.0);  // four voices
    const double factors[4] = {0.95, 0.983333, 1.016667, 1.05};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(chorus->lfoStep(i) / base, factors[i], 1e-6) << i;
    chorus->setParameter(5, 0.0);  // one voice: exactly the rate
    EXPECT_DOUBLE_EQ(chorus->lfoStep(0), base);
    // With the sweep held still (depth 0), one voice's echo has unit weight and
    // two voices add up to sqrt 2: each is scaled by 1 / sqrt(voices).
    chorus->setParameter(1, 0.0);
    chorus->setParameter(4, 1.0);
    for (auto [v, expected] : {std::pair{0.0, 1.0}, std::pair{1.0 / 3.0, std::sqrt(2.0)}}) {
        chorus->setParameter(5, v);
        chorus->reset();
        test::Stereo out = RenderImpulse(*chorus, 1200);
        double sum = 0.0;
        for (std::size_t i = 1; i < out.left.size(); ++i) sum += out.left[i];
        EXPECT_NEAR(sum, expected, 1e-12) << v;
    }
}

TEST(PitchChorus, LineLengthAndBaseDelays) {
    auto chorus = std::make_unique<PitchChorus>();
    chorus->setParameter(3, 0.05);  // before the first prepare: no line, no delay
    EXPECT_EQ(chorus->baseDelaySamples(1), 0.0);
    chorus->prepare(48000.0);
    EXPECT_EQ(chorus->lineLength(), 28256);
    EXPECT_EQ(PitchChorus::lineLengthFor(48000.0), 28256);
    chorus->setParameter(3, 0.05);  // 25 ms
    EXPECT_DOUBLE_EQ(chorus->baseDelaySamples(1), 1200.0);
    chorus->setParameter(2, 1.0);  // 500 ms, within the line
    EXPECT_DOUBLE_EQ(chorus->baseDelaySamples(0), 24000.0);
    chorus->prepare(8000.0);  // each rate its own line
    EXPECT_EQ(chorus->lineLength(), 8176);
}

// Both pitches at 0 cents, no modulation, mix 1: each voice is the input
// 1024 samples plus its base delay later, weighted by the two windows.
TEST(PitchChorus, UnshiftedVoicesAreDelayedCopies) {
    auto chorus = std::make_unique<PitchChorus>();
    chorus->prepare(48000.0);
    const double values[8] = {0.5, 0.5, 0.0, 0.05, 0.0, 0.0, 0.0, 1.0};
    for (int i = 0; i < 8; ++i) chorus->setParameter(i, values[i]);
    chorus->reset();
    test::Stereo out = RenderImpulse(*chorus, 4000, 100);
    EXPECT_EQ(test::ArgMax(out.left, 0, 4000), 100u + 1024u);
    EXPECT_EQ(test::ArgMax(out.right, 0, 4000), 100u + 1024u + 1200u);
    const double w = out.left[1124];  // sin(pi p) + sin(pi (p + 0.5)) at p = 1124 / 2048: 1..sqrt 2
    EXPECT_GT(w, 1.0);
    EXPECT_LT(w, std::sqrt(2.0) + 1e-9);
}

// Each tap reads at the shifted pitch under its window and restarts at 1024
// samples every 2048, so the output is the input modulated with that period:
// a sine comes out as lines 48000 / 2048 Hz apart, of which the two taps,
// half a period apart, cancel every other one. The DFT of a 1 kHz sine shows
// the shift as the side of 1 kHz the energy moves to: at +-50 cents the
// strongest line is 46.875 Hz above or below; at +-25 cents the nearer side
// line outweighs the far one; unshifted, only 1 kHz is left.
TEST(PitchChorus, ShiftsThePitchOfASine) {
    const double step = 48000.0 / 1024.0;
    struct Row { double pitchV; double strongest; double towardHz; };
    const Row rows[] = {
        {1.0, 1000.0 + step, 1000.0 + step}, {0.0, 1000.0 - step, 1000.0 - step},
        {0.75, 1000.0, 1000.0 + step}, {0.25, 1000.0, 1000.0 - step},
    };
    for (const Row& r : rows) {
        auto chorus = std::make_unique<PitchChorus>();
        chorus->prepare(48000.0);
        const double values[8] = {r.pitchV, 1.0 - r.pitchV, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0};
        for (int i = 0; i < 8; ++i) chorus->setParameter(i, values[i]);
        chorus->reset();
        const std::size_t n = 1 << 17;
        test::Stereo out = RenderSine(*chorus, n + 8192, 1000.0, 48000.0);
        const auto left = vzor::test::AmplitudeSpectrum(std::span(out.left).subspan(8192, n), 48000.0);
        const auto right = vzor::test::AmplitudeSpectrum(std::span(out.right).subspan(8192, n), 48000.0);
        EXPECT_NEAR(vzor::test::StrongestPeak(left, 900.0, 1100.0).hz, r.strongest, 0.5) << r.pitchV;
        EXPECT_NEAR(vzor::test::StrongestPeak(right, 900.0, 1100.0).hz, 2000.0 - r.strongest, 0.5) << r.pitchV;
        const double away = 2000.0 - r.towardHz;
        EXPECT_GT(left.AmplitudeNear(r.towardHz, 1.0), 2.0 * left.AmplitudeNear(away, 1.0)) << r.pitchV;
        EXPECT_LT(left.AmplitudeNear(1000.0 + step / 2.0, 1.0), 1e-3);  // the odd lines cancel
    }
    auto chorus = std::make_unique<PitchChorus>();
    chorus->prepare(48000.0);
    const double still[8] = {0.5, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    for (int i = 0; i < 8; ++i) chorus->setParameter(i, still[i]);
    chorus->reset();
    test::Stereo out = RenderSine(*chorus, (1 << 17) + 8192, 1000.0, 48000.0);
    const auto spectrum = vzor::test::AmplitudeSpectrum(std::span(out.left).subspan(8192, 1 << 17), 48000.0);
    EXPECT_NEAR(vzor::test::StrongestPeak(spectrum, 900.0, 1100.0).hz, 1000.0, 0.5);
}

TEST(PitchChorus, EqualPowerMix) {
    auto chorus = std::make_unique<PitchChorus>();
    chorus->prepare(48000.0);
    chorus->setParameter(7, 0.0);
    test::Stereo dry = RenderImpulse(*chorus, 3000);
    EXPECT_DOUBLE_EQ(dry.left[0], 1.0);
    for (std::size_t i = 1; i < 3000; ++i) ASSERT_NEAR(dry.left[i], 0.0, 1e-15);
    chorus->setParameter(7, 0.5);
    chorus->reset();
    test::Stereo half = RenderImpulse(*chorus, 10);
    EXPECT_NEAR(half.left[0], std::sqrt(0.5), 1e-12);
}

}  // namespace
}  // namespace vzor::dsp
