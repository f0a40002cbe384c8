// Phaser and flanger measured on their responses: the allpass coefficients,
// notches per stage setting and their width, the LFO rate heard in the
// sweep, comb notches of the flanger's delay, through-zero cancellation and
// the stereo phase jump.
#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/flanger.h"
#include "dsp/phaser.h"
#include "effect_test_util.h"
#include "support/audio_analysis.h"

namespace vzor::dsp {
namespace {

using test::RenderImpulse;
using test::RenderSine;

// Magnitude response (dB) of a linear effect from its left impulse response.
std::vector<double> ResponseDb(EffectBase& effect, std::size_t n) {
    test::Stereo ir = RenderImpulse(effect, n);
    std::vector<std::complex<double>> bins(ir.left.begin(), ir.left.end());
    vzor::test::Fft(bins);
    std::vector<double> db(n / 2);
    for (std::size_t i = 0; i < db.size(); ++i) db[i] = 20.0 * std::log10(std::abs(bins[i]) + 1e-300);
    return db;
}

int CountNotches(const std::vector<double>& db, std::size_t from, std::size_t to, double below) {
    int count = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i + 1 < to; ++i) {
        if (db[i] < below && db[i] <= db[i - 1] && db[i] < db[i + 1]) ++count;
    }
    return count;
}

std::unique_ptr<Phaser> MakePhaser(double rate, const double (&values)[8]) {
    auto p = std::make_unique<Phaser>();
    p->prepare(rate);
    for (int i = 0; i < 8; ++i) p->setParameter(i, values[i]);
    p->reset();
    return p;
}

// Centre 700 Hz is v = log(3.5) / log(20); sharpness 0.5 is v = 0.
const double kCentre700 = std::log(3.5) / std::log(20.0);

TEST(Phaser, CoefficientsAt700Hz) {
    const Phaser::Coefficients k = Phaser::allpassCoefficients(700.0, 0.5, 48000.0);
    EXPECT_NEAR(k.a2, 0.83234, 5e-6);
    EXPECT_NEAR(k.a1, -1.82465, 5e-6);
}

// Each section is a second-order allpass: N sections in the mix give N notches.
TEST(Phaser, NotchesPerStageSetting) {
    struct Row { double v; int sections; };
    const Row rows[] = {{0.0, 2}, {1.0 / 3.0, 3}, {2.0 / 3.0, 4}, {1.0, 6}};
    const std::size_t n = 1 << 16;
    const double binHz = 48000.0 / n;
    for (const Row& r : rows) {
        const double values[8] = {0.0, 0.0, 0.0, r.v, kCentre700, 0.0, 1.0, 0.0};
        auto p = MakePhaser(48000.0, values);
        EXPECT_EQ(p->sections(), r.sections);
        const std::vector<double> db = ResponseDb(*p, n);
        EXPECT_EQ(CountNotches(db, static_cast<std::size_t>(20.0 / binHz), static_cast<std::size_t>(20000.0 / binHz), -20.0),
                  r.sections)
            << r.v;
    }
}

TEST(Phaser, SharperSectionsGiveNarrowerNotches) {
    auto widthBelow6dB = [](double sharpV) {
        const double values[8] = {0.0, 0.0, 0.0, 0.0, kCentre700, 0.0, 1.0, sharpV};
        auto p = MakePhaser(48000.0, values);
        const std::vector<double> db = ResponseDb(*p, 1 << 16);
        return std::count_if(db.begin(), db.end(), [](double x) { return x < -6.0; });
    };
    EXPECT_LT(widthBelow6dB(1.0) * 3, widthBelow6dB(0.0));
}

// A 700 Hz tone under a full-depth sweep: its level follows the LFO, so its
// envelope repeats with the LFO period. The coefficients follow the LFO every
// sample, or the envelope would not move.
TEST(Phaser, SweepRepeatsAtTheSetRate) {
    const double rate = 48000.0;
    const double values[8] = {0.5, 1.0, 0.0, 0.0, kCentre700, 0.0, 1.0, 0.0};
    auto p = MakePhaser(rate, values);
    const double hz = 0.05 * std::sqrt(200.0);  // 0.707 Hz
    test::Stereo out = RenderSine(*p, static_cast<std::size_t>(rate * 6.0), 700.0, rate);
    const std::size_t hop = 240;  // 5 ms
    std::vector<double> env = vzor::test::RmsTrack(out.left, 480, hop);
    double lo = *std::min_element(env.begin(), env.end()), hi = *std::max_element(env.begin(), env.end());
    EXPECT_GT(hi / lo, 4.0);  // the sweep is heard
    const double periodHops = rate / hz / hop;
    std::size_t best = 0;
    double bestScore = -1e300;
    for (std::size_t lag = static_cast<std::size_t>(periodHops * 0.6); lag < static_cast<std::size_t>(periodHops * 1.4); ++lag) {
        double score = 0.0;
        for (std::size_t i = 0; i + lag < env.size(); ++i) score -= std::fabs(env[i] - env[i + lag]);
        score /= static_cast<double>(env.size() - lag);
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    EXPECT_NEAR(static_cast<double>(best), periodHops, 1.5);
}

TEST(Phaser, StereoSwitchMovesTheRightLfoHalfACycleAhead) {
    const double values[8] = {0.3, 1.0, 0.0, 0.0, 0.5, 0.0, 1.0, 0.0};
    auto p = MakePhaser(48000.0, values);
    test::RenderSilence(*p, 12345);
    p->setParameter(5, 1.0);
    EXPECT_NEAR(std::remainder(p->rightPhase() - p->leftPhase() - kTwoPi * 0.5, kTwoPi), 0.0, 1e-12);
    p->setParameter(5, 1.0);  // unchanged: no jump
    EXPECT_NEAR(std::remainder(p->rightPhase() - p->leftPhase() - kTwoPi * 0.5, kTwoPi), 0.0, 1e-12);
    test::RenderSilence(*p, 1000);
    p->setParameter(5, 0.0);
    EXPECT_DOUBLE_EQ(p->rightPhase(), p->leftPhase());
    p->reset();
    EXPECT_EQ(p->leftPhase(), 0.0);
}

std::unique_ptr<Flanger> MakeFlanger(double rate, const double (&values)[8]) {
    auto f = std::make_unique<Flanger>();
    f->prepare(rate);
    for (int i = 0; i < 8; ++i) f->setParameter(i, values[i]);
    f->reset();
    return f;
}

// Depth 0, mix 1: input plus the delayed copy, a comb with its first notch at
// rate / (2 d). A manual time that is no whole number of samples still cuts
// the notch deep: the Hermite read delays by the fraction too.
TEST(Flanger, CombNotchSitsAtTheManualDelay) {
    const double rate = 48000.0;
    const double v = 0.3;
    const double values[8] = {0.0, 0.0, 0.0, v, 0.0, 1.0, 0.0, 0.0};
    auto f = MakeFlanger(rate, values);
    const double d = 0.5 * std::pow(24.0, v) * 0.001 * rate;
    EXPECT_NEAR(f->manualDelaySamples(), d, 1e-9);
    EXPECT_GT(std::fabs(d - std::round(d)), 0.2);
    const double notch = rate / (2.0 * d);
    for (auto [hz, expected] : {std::pair{notch, 0.0}, std::pair{2.0 * notch, 0.5}}) {
        f->reset();
        test::Stereo out = RenderSine(*f, 48000, hz, rate);
        const double a = vzor::test::ToneAmplitude(std::span(out.left).subspan(4800), rate, hz);
        EXPECT_NEAR(a, expected, 0.0015) << hz;
    }
}

// Full depth sweeps two octaves either side: at phase 0 the triangle is 1 and
// the echo comes at four times the manual delay.
TEST(Flanger, DepthSweepsTwoOctavesOfDelay) {
    const double values[8] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    auto f = MakeFlanger(48000.0, values);
    EXPECT_DOUBLE_EQ(f->manualDelaySamples(), 24.0);
    test::Stereo out = RenderImpulse(*f, 200);
    EXPECT_EQ(test::ArgMax(out.left, 1, 200), 96u);
    EXPECT_NEAR(out.left[96], 0.5, 5e-3);  // the LFO has moved on a little
}

TEST(Flanger, ThroughZeroCancelsWithInvertedColour) {
    struct Row { double colourV; double gain; };
    for (const Row& r : {Row{1.0, 0.0}, Row{0.0, 1.0}}) {
        const double values[8] = {0.0, 0.0, 0.0, 0.4, 0.0, 1.0, r.colourV, 1.0};
        auto f = MakeFlanger(48000.0, values);
        test::Stereo out = RenderImpulse(*f, 400);
        double sum = 0.0, energy = 0.0;
        for (double x : out.left) {
            sum += x;
            energy += x * x;
        }
        if (r.gain == 0.0) {
            EXPECT_LT(energy, 1e-24);
        } else {
            EXPECT_NEAR(sum, 1.0, 1e-12);  // the delayed copy, whole
        }
        EXPECT_EQ(out.left[0], 0.0);  // the dry path itself is delayed
    }
}

// A swept tap passing through the fixed manual tap: at full depth both taps
// meet twice per cycle, where the inverted colour cancels a tone fully.
TEST(Flanger, SweptTapCrossesTheManualTap) {
    const double values[8] = {0.4, 0.5, 0.0, 0.5, 0.0, 1.0, 1.0, 1.0};
    auto f = MakeFlanger(48000.0, values);
    test::Stereo out = RenderSine(*f, 144000, 300.0, 48000.0);
    const std::vector<double> env = vzor::test::PeakTrack(out.left, 240, 120);
    const double lo = *std::min_element(env.begin() + 4, env.end());
    const double hi = *std::max_element(env.begin() + 4, env.end());
    EXPECT_LT(lo, 0.02 * hi);
}

TEST(Flanger, StereoSwitchMovesTheRightLfoHalfACycleAhead) {
    const double values[8] = {0.3, 1.0, 0.0, 0.5, 0.0, 1.0, 0.0, 0.0};
    auto f = MakeFlanger(48000.0, values);
    test::RenderSilence(*f, 777);
    f->setParameter(4, 1.0);
    EXPECT_NEAR(std::remainder(f->rightPhase() - f->leftPhase() - kTwoPi * 0.5, kTwoPi), 0.0, 1e-12);
    f->reset();  // a reset keeps stereo: half a cycle apart from the start
    EXPECT_DOUBLE_EQ(f->rightPhase(), kTwoPi * 0.5);
}

}  // namespace
}  // namespace vzor::dsp
