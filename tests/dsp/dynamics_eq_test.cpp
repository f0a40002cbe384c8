// EQ, compressor and distortion measured on what comes out: band gains at
// their frequencies, gain reduction and its time constants, transfer curves
// and output levels.
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/compressor.h"
#include "dsp/distortion.h"
#include "dsp/eq3band.h"
#include "effect_test_util.h"
#include "support/audio_analysis.h"

namespace vzor::dsp {
namespace {

// Gain in dB the effect gives a sine at hz, after it has settled.
double GainDbAt(EffectBase& effect, double hz, double rate) {
    effect.reset();
    const std::size_t n = static_cast<std::size_t>(rate);
    test::Stereo out = test::RenderSine(effect, n, hz, rate, 0.01);
    const auto tail = std::span(out.left).subspan(n / 2);
    return vzor::test::ToDb(vzor::test::ToneAmplitude(tail, rate, hz) / 0.01);
}

std::unique_ptr<EQ3Band> MakeEq(double rate, const double (&values)[6]) {
    auto eq = std::make_unique<EQ3Band>();
    eq->prepare(rate);
    for (int i = 0; i < 6; ++i) eq->setParameter(i, values[i]);
    return eq;
}

TEST(EQ3Band, GainMapping) {
    struct Row { double v, db; };
    for (const Row& r : {Row{0.0, -36.0}, Row{0.25, -18.0}, Row{0.5, 0.0}, Row{0.75, 6.0}, Row{1.0, 12.0}}) {
        EXPECT_DOUBLE_EQ(EQ3Band::gainFromNormalized(r.v), r.db) << r.v;
    }
}

TEST(EQ3Band, FlatSettingPassesTheSignalUnchanged) {
    const double flat[6] = {0.5, 0.3, 0.5, 0.6, 0.5, 0.2};
    auto eq = MakeEq(48000.0, flat);
    test::Stereo out = test::Render(*eq, 4800, [](std::size_t i) { return std::sin(i * 0.37) * 0.8; });
    for (std::size_t i = 0; i < out.left.size(); ++i) ASSERT_NEAR(out.left[i], std::sin(i * 0.37) * 0.8, 1e-10);  // rounding only
}

// A shelf reaches the band's full gain well inside the band and half of it
// (in dB) at its frequency; the peak has its full gain at its frequency.
TEST(EQ3Band, BandGainsAtTheirFrequencies) {
    struct Row {
        double values[6];
        double hz;
        double db;
        double tolerance;
    };
    const double lowAt500 = 1.0, mid1k = std::log(5.0) / std::log(25.0), high5k = std::log(2.5) / std::log(6.0);
    const Row rows[] = {
        {{1.0, lowAt500, 0.5, mid1k, 0.5, high5k}, 20.0, 12.0, 0.3},
        {{1.0, lowAt500, 0.5, mid1k, 0.5, high5k}, 500.0, 6.0, 0.05},
        {{1.0, lowAt500, 0.5, mid1k, 0.5, high5k}, 10000.0, 0.0, 0.1},
        {{0.0, lowAt500, 0.5, mid1k, 0.5, high5k}, 20.0, -36.0, 1.0},  // three sections of -12 dB
        {{0.0, lowAt500, 0.5, mid1k, 0.5, high5k}, 500.0, -18.0, 0.05},
        {{0.5, lowAt500, 0.0, mid1k, 0.5, high5k}, 1000.0, -36.0, 0.05},
        {{0.5, lowAt500, 1.0, mid1k, 0.5, high5k}, 1000.0, 12.0, 0.05},
        {{0.5, lowAt500, 1.0, mid1k, 0.5, high5k}, 50.0, 0.0, 0.3},
        {{0.5, lowAt500, 0.5, mid1k, 1.0, high5k}, 5000.0, 6.0, 0.05},
        {{0.5, lowAt500, 0.5, mid1k, 1.0, high5k}, 20000.0, 12.0, 0.4},
        {{0.5, lowAt500, 0.5, mid1k, 0.0, high5k}, 5000.0, -18.0, 0.05},
    };
    for (const Row& r : rows) {
        auto eq = MakeEq(48000.0, r.values);
        EXPECT_NEAR(GainDbAt(*eq, r.hz, 48000.0), r.db, r.tolerance) << r.values[0] << " " << r.values[2] << " " << r.values[4] << " at " << r.hz;
    }
}

TEST(EQ3Band, FrequenciesAreHeldBelowNyquist) {
    const double values[6] = {0.5, 0.0, 0.5, 0.0, 1.0, 1.0};  // high shelf +12 dB at 12 kHz
    auto eq = MakeEq(22050.0, values);
    EXPECT_DOUBLE_EQ(eq->highHz(), 12000.0);
    EXPECT_DOUBLE_EQ(eq->limitedFrequency(eq->highHz()), 9922.5);
    EXPECT_NEAR(GainDbAt(*eq, 9922.5, 22050.0), 6.0, 0.1);  // the shelf sits at the limit
    eq->prepare(96000.0);  // a new rate redesigns from the stored values
    EXPECT_NEAR(GainDbAt(*eq, 12000.0, 96000.0), 6.0, 0.05);
}

std::unique_ptr<Compressor> MakeCompressor(double rate, const double (&values)[7]) {
    auto c = std::make_unique<Compressor>();
    c->prepare(rate);
    for (int i = 0; i < 7; ++i) c->setParameter(i, values[i]);
    c->reset();
    return c;
}

// Threshold -12 dB (v 0.8), ratio 4, knee 6 dB, attack 10 ms, release 100 ms.
const double kRatio4 = std::sqrt(3.0 / 19.0);
const double kAttack10 = std::log(100.0) / std::log(2000.0);
const double kRelease100 = std::log(20.0) / std::log(200.0);

TEST(Compressor, TimeCoefficientsAndPageDefaults) {
    const double values[7] = {0.8, kRatio4, kAttack10, kRelease100, 1.0, 0.0, 0.25};
    auto c = MakeCompressor(48000.0, values);
    EXPECT_NEAR(c->attackCoefficient(), 0.99792, 5e-6);
    EXPECT_NEAR(c->releaseCoefficient(), 0.99979, 5e-6);
    EXPECT_NEAR(c->makeUpDb(), 4.5, 1e-12);
    // The page's defaults land on the construction values.
    c->setParameter(2, 0.6062);
    c->setParameter(3, 0.5654);
    c->setParameter(1, 0.397);
    EXPECT_NEAR(c->attackMs(), 10.0, 0.05);
    EXPECT_NEAR(c->releaseMs(), 100.0, 0.05);
    EXPECT_NEAR(c->ratio(), 3.99, 0.005);
    // The make-up follows the ratio and the threshold, whichever comes last.
    EXPECT_EQ(c->makeUpDb(), (1.0 - 1.0 / c->ratio()) * 12.0 * 0.5);
    c->setParameter(0, 0.5);
    EXPECT_EQ(c->makeUpDb(), (1.0 - 1.0 / c->ratio()) * 30.0 * 0.5);
    c->prepare(96000.0);  // recomputed at the new rate
    EXPECT_NEAR(c->attackCoefficient(), std::exp(-1.0 / (c->attackMs() * 96.0)), 1e-12);
}

// A steady level settles on the static curve: output = input x make-up /
// reduction, in every mode (FET and Vari-Mu with their saturation on top).
// Threshold -12 dB and 4:1 unless a row says otherwise; at 1:1 nothing is
// reduced and there is no make-up, however loud.
TEST(Compressor, StaticCurveInEveryMode) {
    struct Row {
        double modeV, kneeV, inputDb, reductionDb;
        double thresholdV = 0.8, ratioV = kRatio4, makeUpDb = 4.5;
    };
    const Row rows[] = {
        {0.0, 0.25, 0.0, 9.0},       // 12 dB over, 4:1: 9 dB
        {0.0, 0.25, -12.0, 0.5625},  // at the threshold, inside the 6 dB knee
        {0.0, 0.25, -16.0, 0.0},     // below the knee
        {0.0, 0.0, -11.0, 0.75},     // hard knee
        {1.0 / 3.0, 0.25, 0.0, 9.0},  // Opto
        {2.0 / 3.0, 0.25, 0.0, 9.0},  // FET
        {1.0, 0.0, -12.0, 1.125},    // Vari-Mu keeps a 12 dB knee with knee 0
        {1.0, 0.0, -18.5, 0.0},
        {1.0, 0.0, -6.0, 4.5},
        {0.0, 0.25, -20.0, 7.5, 0.5, kRatio4, 11.25},  // threshold -30 dB: 10 dB over
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},           // 1:1, 60 dB over
        {1.0 / 3.0, 0.25, -3.0, 0.0, 0.5, 0.0, 0.0},
        {1.0, 0.0, -40.0, 0.0, 0.3, 0.0, 0.0},
    };
    for (const Row& r : rows) {
        const double values[7] = {r.thresholdV, r.ratioV, kAttack10, kRelease100, 1.0, r.modeV, r.kneeV};
        auto c = MakeCompressor(48000.0, values);
        const double in = std::pow(10.0, r.inputDb / 20.0);
        test::Stereo out = test::Render(*c, 48000 * 6, [in](std::size_t) { return in; });
        EXPECT_NEAR(c->reductionDb(), r.reductionDb, 0.01) << r.modeV << " " << r.inputDb;
        double expected = in * std::pow(10.0, (r.makeUpDb - r.reductionDb) / 20.0);
        if (r.modeV == 2.0 / 3.0) expected = (std::tanh((expected + 0.08) * 1.2) - std::tanh(0.096)) / 1.2;
        if (r.modeV == 1.0) expected = expected - 0.072 * expected * std::fabs(expected);
        EXPECT_NEAR(out.left.back(), expected, 2e-3 * expected + 1e-9) << r.modeV << " " << r.inputDb;
    }
}

// The Opto cell's programme level rises with a 1 s time constant and falls
// with a 3 s one; the longer it was held down, the slower it lets go.
TEST(Compressor, OptoEnvelopeTimeConstants) {
    const double values[7] = {0.5, 1.0, kAttack10, kRelease100, 1.0, 1.0 / 3.0, 0.0};  // -30 dB, 20:1
    auto c = MakeCompressor(48000.0, values);
    auto loud = [](std::size_t) { return 1.0; };  // 30 dB over: 28.5 dB wanted, programme target 1
    test::Render(*c, 4800, loud);
    const double rising = c->programLevel();
    test::Render(*c, 48000, loud);
    EXPECT_NEAR((1.0 - c->programLevel()) / (1.0 - rising), std::exp(-1.0), 1e-3);
    test::RenderSilence(*c, 48000);  // the envelope lets go; the target falls to 0
    const double falling = c->programLevel();
    test::RenderSilence(*c, 3 * 48000);
    EXPECT_NEAR(c->programLevel() / falling, std::exp(-1.0), 2e-3);

    // Release after a short and a long hold: the Opto envelope lets go slower after the long one.
    auto releaseTime = [&](std::size_t holdSamples) {
        c->reset();
        test::Render(*c, holdSamples, [](std::size_t) { return 1.0; });
        std::size_t n = 0;
        while (c->reductionDb() > 3.0 && n < 48000 * 20) {
            double l = 0.0, r = 0.0;
            c->process(l, r);
            ++n;
        }
        return static_cast<double>(n) / 48000.0;
    };
    const double shortHold = releaseTime(4800), longHold = releaseTime(48000 * 4);
    EXPECT_GT(longHold, shortHold * 1.5);
    // With no programme level the slow release is 5 x 100 ms: 28.5 dB to 3 dB takes 0.5 ln(9.5) s.
    EXPECT_NEAR(shortHold, 0.5 * std::log(28.5 / 3.0), 0.15);
}

TEST(Compressor, MixZeroPassesTheInput) {
    const double values[7] = {0.0, 1.0, 0.0, 0.0, 0.0, 2.0 / 3.0, 0.0};
    auto c = MakeCompressor(48000.0, values);
    test::Stereo out = test::Render(*c, 1000, [](std::size_t i) { return std::sin(i * 0.1); });
    for (std::size_t i = 0; i < out.left.size(); ++i) ASSERT_EQ(out.left[i], std::sin(i * 0.1));
    EXPECT_GT(c->reductionDb(), 10.0);  // the envelope still runs
}

std::unique_ptr<Distortion> MakeDistortion(const double (&values)[4]) {
    auto d = std::make_unique<Distortion>();
    for (int i = 0; i < 4; ++i) d->setParameter(i, values[i]);
    return d;
}

// Drive 0 dB, output 0 dB, mix 1: the bare transfer curves.
TEST(Distortion, TransferCurves) {
    struct Row { double algoV, in, out; };
    const Row rows[] = {
        {0.0, 0.5, 0.5}, {0.0, 1.5, 1.0}, {0.0, -3.0, -1.0},          // Clip
        {0.25, 0.5, std::tanh(0.5)}, {0.25, -2.0, std::tanh(-2.0)},  // Overdrive
        {0.5, 1.0, 0.5}, {0.5, -3.0, -0.75},                           // Waveshaper
        {0.75, 1.0, std::tanh(1.2)}, {0.75, -1.0, std::tanh(-0.7)},   // Tube
        {1.0, 1.0, std::sqrt(0.5)}, {1.0, -3.0, -3.0 / std::sqrt(10.0)},  // Tape
    };
    for (const Row& r : rows) {
        const double values[4] = {r.algoV, 0.0, 0.5, 1.0};
        auto d = MakeDistortion(values);
        double l = r.in, rr = r.in;
        d->process(l, rr);
        EXPECT_NEAR(l, r.out, 1e-12) << r.algoV << " " << r.in;
    }
}

// The tube flattens positive half-waves more than negative ones: a sine comes
// out with a second harmonic; the symmetric overdrive makes none.
TEST(Distortion, TubeIsAsymmetric) {
    auto secondHarmonic = [](double algoV) {
        const double values[4] = {algoV, 0.5, 0.5, 1.0};
        auto d = MakeDistortion(values);
        test::Stereo out = test::RenderSine(*d, 48000, 500.0, 48000.0);
        return vzor::test::ToneAmplitude(out.left, 48000.0, 1000.0) / vzor::test::ToneAmplitude(out.left, 48000.0, 500.0);
    };
    EXPECT_GT(secondHarmonic(0.75), 0.02);
    EXPECT_LT(secondHarmonic(0.25), 1e-4);
}

TEST(Distortion, OutputAndDriveLevels) {
    struct Row { double v, db; };
    for (const Row& r : {Row{0.0, -24.0}, Row{0.25, -12.0}, Row{0.5, 0.0}, Row{1.0, 12.0}}) {
        const double values[4] = {0.0, 0.0, r.v, 1.0};  // Clip at drive 0 dB: linear below 1
        auto d = MakeDistortion(values);
        double l = 0.01, rr = 0.01;
        d->process(l, rr);
        EXPECT_NEAR(vzor::test::ToDb(l / 0.01), r.db, 1e-9) << r.v;
    }
    const double full[4] = {0.0, 1.0, 0.5, 0.5};
    auto d = MakeDistortion(full);
    EXPECT_NEAR(vzor::test::ToDb(d->drive()), 36.0, 1e-9);
    double l = 0.001, rr = 0.001;  // 36 dB of drive, half mix
    d->process(l, rr);
    EXPECT_NEAR(l, 0.5 * 0.001 + 0.5 * 0.001 * d->drive(), 1e-12);
}

}  // namespace
}  // namespace vzor::dsp
