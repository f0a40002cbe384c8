// The delay measured on its echoes: times in both modes, the glide when the
// time changes, ping-pong, the mix law and the tone of the feedback.
#include "dsp/delay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "effect_test_util.h"

namespace vzor::dsp {
namespace {

using test::ArgMax;
using test::RenderImpulse;
using test::RenderSilence;

std::unique_ptr<Delay> MakeDelay(double rate, const double (&values)[8]) {
    auto d = std::make_unique<Delay>();
    d->prepare(rate);
    for (int i = 0; i < 8; ++i) d->setParameter(i, values[i]);
    d->reset();  // lands on the new time instead of gliding to it
    return d;
}

// p1 = 6/11 is "1/8"; mix 1 leaves only the echoes.
constexpr double kEighthWet[8] = {0.0, 6.0 / 11.0, 0.0, 0.0, 0.0, 1.0, 0.5, 1.0};

TEST(Delay, SyncedEchoFollowsTheTempo) {
    auto d = MakeDelay(48000.0, kEighthWet);
    EXPECT_EQ(d->lineLength(), 120000);
    test::Stereo out = RenderImpulse(*d, 13000);
    EXPECT_EQ(ArgMax(out.left, 0, 13000), 12000u);
    EXPECT_DOUBLE_EQ(out.left[12000], 1.0);
    EXPECT_DOUBLE_EQ(out.right[12000], 1.0);

    // Tempo to 100 bpm half a glide before the echo: the old tap is on its
    // way out (cos of 45 degrees) when the echo passes it, and the echo comes
    // whole from the new tap at 14400.
    d->reset();
    double l = 1.0, r = 1.0;
    d->process(l, r);
    RenderSilence(*d, 11519);
    d->setTempo(100.0);
    EXPECT_DOUBLE_EQ(d->currentDelaySamples(), 14400.0);
    EXPECT_TRUE(d->gliding());
    out = RenderSilence(*d, 3000);
    EXPECT_NEAR(out.left[480], std::cos(std::numbers::pi / 4.0), 1e-12);  // sample 12000
    EXPECT_FALSE(d->gliding());
    EXPECT_NEAR(out.left[14400 - 11520], 1.0, 1e-12);
}

TEST(Delay, GlideLastsTwentyMilliseconds) {
    auto d = MakeDelay(48000.0, kEighthWet);
    d->setTempo(100.0);
    int samples = 0;
    while (d->gliding() && samples < 100000) {
        double l = 0.0, r = 0.0;
        d->process(l, r);
        ++samples;
    }
    EXPECT_EQ(samples, 960);
}

// A time knob swept in 64-sample blocks: each block's new time comes while
// the crossfade of the last one runs. The echo of a sine stays as smooth as
// the sine itself (no step in its slope), and the newest time is reached.
TEST(Delay, SweptTimeCrossfadesWithoutSteps) {
    const double values[8] = {1.0, 0.0, 0.6, 0.0, 0.0, 1.0, 0.5, 1.0};  // free time, wet only
    auto d = MakeDelay(48000.0, values);
    const double w = 2.0 * std::numbers::pi * 440.0 / 48000.0;
    std::vector<double> out;
    std::size_t i = 0;
    auto block = [&] {
        for (int k = 0; k < 64; ++k, ++i) {
            double l = 0.5 * std::sin(w * static_cast<double>(i)), r = l;
            d->process(l, r);
            out.push_back(l);
        }
    };
    for (int b = 0; b < 150; ++b) block();  // the line fills past the longest time
    const std::size_t sweepStart = out.size();
    for (int b = 0; b < 375; ++b) {
        d->setParameter(2, 0.6 + 0.02 * (b + 1) / 375.0);
        block();
    }
    for (int b = 0; b < 30; ++b) block();
    // A sine of amplitude 0.5 bends by at most 0.5 w^2 a sample.
    double bend = 0.0;
    for (std::size_t n = sweepStart; n < out.size(); ++n) {
        bend = std::max(bend, std::fabs(out[n] - 2.0 * out[n - 1] + out[n - 2]));
    }
    EXPECT_LT(bend, 2.0 * 0.5 * w * w);
    EXPECT_FALSE(d->gliding());
    EXPECT_NEAR(d->currentDelaySamples(), 48.0 * std::pow(2000.0, 0.62), 1e-6);
}

TEST(Delay, ChangesBelowTheThresholdsLeaveTheTime) {
    auto d = MakeDelay(48000.0, kEighthWet);
    d->setTempo(120.0000005);  // less than 0.000001 bpm
    EXPECT_DOUBLE_EQ(d->tempo(), 120.0);
    d->setTempo(120.001);  // moves the delay by 0.1 sample: no glide
    EXPECT_DOUBLE_EQ(d->currentDelaySamples(), 12000.0);
    EXPECT_FALSE(d->gliding());
    d->setTempo(std::numeric_limits<double>::quiet_NaN());
    d->setTempo(-3.0);
    EXPECT_DOUBLE_EQ(d->tempo(), 120.001);
}

TEST(Delay, FreeTimeAndItsLimit) {
    struct Row { double rate, v; double samples; };
    const Row rows[] = {
        {48000.0, 1.0, 96000.0},         // 2000 ms
        {48000.0, 0.0, 48.0},            // 1 ms
        {44100.0, 1.0, 88200.0},
        {96000.0, std::log(350.0) / std::log(2000.0), 33600.0},  // 350 ms
    };
    for (const Row& row : rows) {
        const double values[8] = {1.0, 0.0, row.v, 0.0, 0.0, 1.0, 0.5, 1.0};
        auto d = MakeDelay(row.rate, values);
        EXPECT_NEAR(d->currentDelaySamples(), row.samples, 1e-6) << row.rate << " " << row.v;
        EXPECT_FALSE(d->gliding());
        const std::size_t at = static_cast<std::size_t>(std::llround(row.samples));
        test::Stereo out = RenderImpulse(*d, at + 10);
        EXPECT_NEAR(out.left[at], 1.0, 1e-9);
    }
}

TEST(Delay, PingPongStartsOnTheLeftOnly) {
    const double values[8] = {0.0, 6.0 / 11.0, 0.0, 1.0, 0.0, 1.0, 0.5, 1.0};
    auto d = MakeDelay(48000.0, values);
    test::Stereo out = RenderImpulse(*d, 40000);
    EXPECT_DOUBLE_EQ(out.left[12000], 1.0);
    // (The dry path at mix 1 is cos(pi / 2), about 6e-17, not 0.)
    for (double x : out.right) ASSERT_LT(std::fabs(x), 1e-15);
    for (std::size_t i = 12001; i < out.left.size(); ++i) ASSERT_EQ(out.left[i], 0.0);  // feedback 0: one echo

    // With feedback the echoes alternate: left, right, left, each through the
    // 18 kHz Tone once more.
    d->setParameter(4, 1.0);
    d->reset();
    const double c = onePoleLowpassCoefficient(18000.0, 48000.0);
    out = RenderImpulse(*d, 40000);
    EXPECT_NEAR(out.left[12000], 1.0, 1e-12);
    EXPECT_NEAR(out.right[24000], 0.95 * c, 1e-12);
    EXPECT_LT(std::fabs(out.left[24000]), 1e-15);
    EXPECT_NEAR(out.left[36000], 0.95 * 0.95 * c * c, 1e-12);
}

TEST(Delay, MixLaw) {
    struct Row { double v, dry, wet; };
    const Row rows[] = {{0.0, 1.0, 0.0}, {0.5, std::sqrt(0.5), std::sqrt(0.5)}, {1.0, 0.0, 1.0}};
    for (const Row& row : rows) {
        const double values[8] = {0.0, 6.0 / 11.0, 0.0, 0.0, 0.0, 1.0, 0.5, row.v};
        auto d = MakeDelay(48000.0, values);
        test::Stereo out = RenderImpulse(*d, 12001);
        EXPECT_NEAR(out.left[0], row.dry, 1e-12) << row.v;
        EXPECT_NEAR(out.left[12000], row.wet, 1e-12) << row.v;
    }
}

// The Tone filter sits in the feedback path only: the first echo is whole,
// the second has passed the filter once. After prepare the path is open
// until the Tone value comes again.
TEST(Delay, ToneFiltersTheFeedbackOnly) {
    const double values[8] = {0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.5, 1.0};  // 1/64: 1500 samples, 500 Hz tone
    auto d = MakeDelay(48000.0, values);
    const double c = onePoleLowpassCoefficient(500.0, 48000.0);
    EXPECT_DOUBLE_EQ(d->toneCoefficient(), c);
    test::Stereo out = RenderImpulse(*d, 3100);
    EXPECT_DOUBLE_EQ(out.left[1500], 1.0);
    EXPECT_NEAR(out.left[3000], 0.95 * c, 1e-12);

    d->prepare(48000.0);
    EXPECT_EQ(d->toneCoefficient(), 1.0);
    out = RenderImpulse(*d, 3100);
    EXPECT_NEAR(out.left[3000], 0.95, 1e-12);
}

TEST(Delay, PassesThroughWithoutLines) {
    auto d = std::make_unique<Delay>();
    d->setParameter(7, 1.0);
    double l = 0.3, r = -0.2;
    d->process(l, r);
    EXPECT_EQ(l, 0.3);
    EXPECT_EQ(r, -0.2);
}

}  // namespace
}  // namespace vzor::dsp
