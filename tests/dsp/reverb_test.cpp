// The reverb measured on what it does: loop gains, the crossfade into a
// cleared core, pre-delay, decay times, mix and width, and the cheap reset
// sounding exactly like the whole one.
#include "dsp/reverb.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "effect_test_util.h"

namespace vzor::dsp {
namespace {

// Values: algorithm, pre-delay, decay, damping, diffusion, tone, width, mix.
std::unique_ptr<Reverb> MakeReverb(double rate, const std::vector<double>& values) {
    auto r = std::make_unique<Reverb>();
    r->prepare(rate);
    for (int i = 0; i < 8; ++i) r->setParameter(i, values[static_cast<std::size_t>(i)]);
    r->reset();
    return r;
}

double DecayValue(double seconds) {
    return std::log(seconds / 0.3) / std::log(33.333333333333336);
}

TEST(Reverb, LoopGainsAtTheShortestDecay) {
    auto r = MakeReverb(48000.0, {0.5, 0.0, 0.0, 0.5, 1.0, 1.0, 0.5, 1.0});
    EXPECT_DOUBLE_EQ(Reverb::decaySeconds(0.0), 0.3);
    EXPECT_DOUBLE_EQ(r->core(Reverb::kHall).loopGain(), 0.3);    // 10^-1.13875 = 0.0727, held at 0.3
    EXPECT_DOUBLE_EQ(r->core(Reverb::kPlate).loopGain(), 0.05);  // 10^-3.627, held at 0.05
    EXPECT_NEAR(r->core(Reverb::kRoom).loopGain(), 0.2556, 5e-5);  // 0.15 s: 10^-0.5925
    EXPECT_NEAR(Reverb::decaySeconds(1.0), 10.0, 1e-12);
    EXPECT_NEAR(Reverb::decaySeconds(0.6266), 2.7, 0.005);  // the page's default
}

TEST(Reverb, PreDelay) {
    struct Row { double rate; double samples; };
    for (const Row& row : {Row{48000.0, 9600.0}, Row{327660.0, 65532.0}, Row{400000.0, 65532.0}, Row{768000.0, 65532.0}}) {
        auto r = MakeReverb(row.rate, {0.5, 1.0, 0.5, 0.5, 0.0, 1.0, 0.5, 1.0});
        EXPECT_DOUBLE_EQ(r->preDelaySamples(), row.samples) << row.rate;
    }
    // Heard: the first sound of an impulse comes exactly the pre-delay later
    // than without one, whatever the core.
    auto onset = [](int algorithm, double preDelayV) {
        auto r = MakeReverb(48000.0, {algorithm * 0.5, preDelayV, 0.5, 0.5, 0.0, 1.0, 0.5, 1.0});
        test::Stereo out = test::RenderImpulse(*r, 20000);
        const auto first = std::find_if(out.left.begin(), out.left.end(), [](double x) { return std::fabs(x) > 1e-9; });  // past the dry path's cos(pi / 2)
        return first - out.left.begin();
    };
    for (int algorithm = 0; algorithm < 3; ++algorithm) {
        EXPECT_LT(onset(algorithm, 0.0), 20000 - 4800) << algorithm;
        EXPECT_EQ(onset(algorithm, 0.5) - onset(algorithm, 0.0), 4800) << algorithm;
    }
}

// Backward-integrated energy of the left output, fitted from -5 to -35 dB.
double MeasureRt60(Reverb& r, double rate, double seconds) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    const std::size_t burst = static_cast<std::size_t>(0.05 * rate);
    const std::size_t n = static_cast<std::size_t>(seconds * rate);
    test::Stereo out = test::Render(r, burst + n, [&](std::size_t i) { return i < burst ? noise(rng) : 0.0; });
    std::vector<double> edc(n);
    double sum = 0.0;
    for (std::size_t i = n; i-- > 0;) {
        const double x = out.left[burst + i];
        sum += x * x;
        edc[i] = sum;
    }
    std::vector<double> t, db;
    for (std::size_t i = 0; i < n; i += 64) {
        const double level = 10.0 * std::log10(edc[i] / edc[0]);
        if (level <= -5.0 && level >= -35.0) {
            t.push_back(static_cast<double>(i) / rate);
            db.push_back(level);
        }
    }
    const double mt = std::accumulate(t.begin(), t.end(), 0.0) / t.size();
    const double md = std::accumulate(db.begin(), db.end(), 0.0) / db.size();
    double num = 0.0, den = 0.0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        num += (t[i] - mt) * (db[i] - md);
        den += (t[i] - mt) * (t[i] - mt);
    }
    return -60.0 / (num / den);
}

TEST(Reverb, DecayTimeIsHeard) {
    struct Row { int algorithm; double decay; double expected; };
    const Row rows[] = {
        {Reverb::kHall, 1.2, 1.2}, {Reverb::kHall, 2.7, 2.7},
        // The plate's loop gain acts twice per half of its tank: its decay
        // matches the setting over the whole range, not half of it.
        {Reverb::kPlate, 1.2, 1.2}, {Reverb::kPlate, 1.7, 1.7}, {Reverb::kPlate, 2.7, 2.7},
        {Reverb::kPlate, 4.2, 4.2}, {Reverb::kPlate, 10.0, 10.0},
        {Reverb::kRoom, 2.0, 1.0}, {Reverb::kRoom, 4.0, 2.0},  // the room decays in half the time
    };
    for (const Row& row : rows) {
        auto r = MakeReverb(48000.0, {row.algorithm * 0.5, 0.0, DecayValue(row.decay), 0.0, 1.0, 1.0, 0.5, 1.0});
        const double rt60 = MeasureRt60(*r, 48000.0, row.expected * 1.5);
        EXPECT_NEAR(rt60, row.expected, 0.2 * row.expected) << row.algorithm << " " << row.decay;
    }
}

TEST(Reverb, LongestDecayStaysFiniteAndDies) {
    for (int algorithm = 0; algorithm < 3; ++algorithm) {
        auto r = MakeReverb(48000.0, {algorithm * 0.5, 0.0, 1.0, 0.0, 1.0, 1.0, 1.0, 1.0});
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        test::Stereo out = test::Render(*r, 48000 * 11, [&](std::size_t i) { return i < 48000 ? noise(rng) : 0.0; });
        double early = 0.0, late = 0.0;
        for (std::size_t i = 0; i < out.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
            if (i >= 48000 && i < 96000) early += out.left[i] * out.left[i];
            if (i >= 48000 * 10) late += out.left[i] * out.left[i];
        }
        EXPECT_LT(late, early * 1e-3) << algorithm;  // 10 s decay: more than 30 dB down 9 s on
    }
}

// Plate to hall: the hall is cleared, then both run for 2400 samples (50 ms
// at 48 kHz) with linear weights; after that the plate no longer runs.
TEST(Reverb, CrossfadeIntoAClearedCore) {
    auto r = MakeReverb(48000.0, {0.0, 0.0, 0.8, 0.2, 1.0, 1.0, 0.5, 1.0});  // hall, long tail
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    test::Render(*r, 24000, [&](std::size_t) { return noise(rng); });
    test::RenderSilence(*r, 2000);  // the input filter drains; the hall rings on
    r->setParameter(0, 0.5);  // to the plate, whose lines are empty
    test::Stereo fade = test::RenderSilence(*r, 2400);
    EXPECT_GT(std::fabs(fade.left[100]), 1e-4);  // the hall's tail, fading out
    EXPECT_DOUBLE_EQ(r->weight(Reverb::kPlate), 1.0);
    EXPECT_DOUBLE_EQ(r->weight(Reverb::kHall), 0.0);
    test::RenderSilence(*r, 1000);  // the tone filter drains
    test::Stereo after = test::RenderSilence(*r, 100);
    for (double x : after.left) ASSERT_LT(std::fabs(x), 1e-20);  // the plate had nothing, the hall is off

    // Back to the hall: its old tail was cleared first, so silence stays silence.
    r->setParameter(0, 0.0);
    test::Stereo back = test::RenderSilence(*r, 4800);
    for (double x : back.left) ASSERT_LT(std::fabs(x), 1e-20);

    // The weights move linearly: half way after 1200 samples.
    r->setParameter(0, 1.0);
    test::RenderSilence(*r, 1200);
    EXPECT_NEAR(r->weight(Reverb::kRoom), 0.5, 1e-9);
    EXPECT_NEAR(r->weight(Reverb::kHall), 0.5, 1e-9);
}

TEST(Reverb, MixAndWidthLaws) {
    auto dry = MakeReverb(48000.0, {0.5, 0.0, 0.5, 0.5, 1.0, 1.0, 0.5, 0.0});
    test::Stereo d = test::RenderSine(*dry, 4800, 440.0, 48000.0);
    for (std::size_t i = 0; i < d.left.size(); ++i) ASSERT_DOUBLE_EQ(d.left[i], 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * i / 48000.0));

    auto half = MakeReverb(48000.0, {0.5, 0.0, 0.5, 0.5, 1.0, 1.0, 0.5, 0.5});
    test::Stereo h = test::RenderImpulse(*half, 2);
    EXPECT_NEAR(h.left[0], std::sqrt(0.5), 1e-12);  // the wet part has not arrived yet
    auto wet = MakeReverb(48000.0, {0.5, 0.0, 0.5, 0.5, 1.0, 1.0, 0.5, 1.0});
    test::Stereo w = test::RenderImpulse(*wet, 2);
    EXPECT_NEAR(w.left[0], 0.0, 1e-15);

    // Width: 0 makes both sides the mid, 2 doubles the side of width 1.
    auto sideOf = [](double widthV) {
        auto r = MakeReverb(48000.0, {0.0, 0.0, 0.5, 0.5, 1.0, 1.0, widthV, 1.0});
        test::Stereo s = test::RenderImpulse(*r, 12000);
        std::vector<double> side(s.left.size());
        for (std::size_t i = 0; i < side.size(); ++i) side[i] = s.left[i] - s.right[i];
        return side;
    };
    const std::vector<double> none = sideOf(0.0), one = sideOf(0.5), two = sideOf(1.0);
    double energy = 0.0;
    for (std::size_t i = 0; i < one.size(); ++i) {
        ASSERT_EQ(none[i], 0.0);
        ASSERT_NEAR(two[i], 2.0 * one[i], 1e-12);
        energy += one[i] * one[i];
    }
    EXPECT_GT(energy, 1e-6);  // the cores' own image is stereo
}

// The reset clears only what can be read before it is written again; over
// every core and with algorithm changes afterwards it sounds exactly like
// clearing every line whole.
TEST(Reverb, PartialResetSoundsLikeTheWholeOne) {
    for (double rate : {44100.0, 96000.0}) {
        for (int algorithm = 0; algorithm < 3; ++algorithm) {
            const std::vector<double> values = {algorithm * 0.5, 0.1, 0.7, 0.3, 0.8, 0.9, 0.6, 1.0};
            auto a = MakeReverb(rate, values);
            auto b = MakeReverb(rate, values);
            std::mt19937 rng(11);
            std::uniform_real_distribution<double> noise(-0.5, 0.5);
            std::vector<double> input(static_cast<std::size_t>(rate * 1.2));
            for (double& x : input) x = noise(rng);
            // Fill every core: cycle through the algorithms.
            for (int k = 0; k < 3; ++k) {
                a->setParameter(0, k * 0.5);
                b->setParameter(0, k * 0.5);
                test::Render(*a, input.size() / 3, [&](std::size_t i) { return input[i]; });
                test::Render(*b, input.size() / 3, [&](std::size_t i) { return input[i]; });
            }
            a->setParameter(0, algorithm * 0.5);
            b->setParameter(0, algorithm * 0.5);
            test::RenderSilence(*a, 5000);
            test::RenderSilence(*b, 5000);
            a->reset();
            b->clearWhole();
            auto feed = [&](std::size_t i) { return i < input.size() / 2 ? input[i] : 0.0; };
            test::Stereo outA = test::Render(*a, input.size(), feed);
            test::Stereo outB = test::Render(*b, input.size(), feed);
            a->setParameter(0, ((algorithm + 1) % 3) * 0.5);
            b->setParameter(0, ((algorithm + 1) % 3) * 0.5);
            test::Stereo nextA = test::Render(*a, input.size(), feed);
            test::Stereo nextB = test::Render(*b, input.size(), feed);
            ASSERT_EQ(outA.left, outB.left) << rate << " " << algorithm;
            ASSERT_EQ(outA.right, outB.right) << rate << " " << algorithm;
            ASSERT_EQ(nextA.left, nextB.left) << rate << " " << algorithm;
        }
    }
}

// A bank keeps its samples in the part of its lines its reads reach; it must
// read the bits of the same bank on whole lines at every rate, the longest
// line just short of a power of two (49640 Hz) and lines too short for a
// part (40 Hz) included, before and after its cheap reset.
TEST(ReverbLines, BankInPartOfItsLinesReadsWhatWholeLinesHold) {
    constexpr double kSeconds[8] = {0.065, 0.078, 0.092, 0.107, 0.121, 0.134, 0.149, 0.165};
    constexpr double kHz[8] = {0.41, 0.59, 0.71, 0.89, 1.03, 1.19, 1.31, 1.49};
    constexpr double kDepth = 3.0;
    using Bank = ModulatedLineBank<32768>;
    for (double rate : {40.0, 8000.0, 44100.0, 48000.0, 49640.0, 192000.0}) {
        auto part = std::make_unique<Bank>();
        auto whole = std::make_unique<Bank>();
        std::vector<double> partLines, wholeLines;
        for (Bank* bank : {part.get(), whole.get()}) {
            bank->setLengths(rate, kSeconds, 32760, kDepth);
            bank->setLfoRates(kHz, rate);
            bank->setDamping(3000.0, rate);
        }
        whole->mask = 32767;
        for (ReverbLine<32768>& line : whole->lines) line.used = 32768;
        for (const auto& [bank, lines] : {std::pair{part.get(), &partLines}, std::pair{whole.get(), &wholeLines}}) {
            lines->assign(bank->layOut(nullptr), 0.0);
            bank->layOut(lines->data());
            bank->clearWhole();
        }
        if (rate >= 8000.0 && rate <= 96000.0) {
            EXPECT_LT(part->mask, 32767) << rate;
        }
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (int pass = 0; pass < 2; ++pass) {
            // Past a whole turn of the write index, so every part wraps too.
            for (int t = 0; t < 40000; ++t) {
                const double x = t < 20000 ? noise(rng) : 0.0;
                const std::array<double, 8> y = part->read(kDepth);
                ASSERT_EQ(y, whole->read(kDepth)) << rate << " " << t;
                for (std::size_t k = 0; k < 8; ++k) {
                    const double d = ReverbLine<32768>::held(part->lengths[k] * 0.6);
                    ASSERT_EQ(part->readHeld(k, d), whole->readHeld(k, d)) << rate << " " << t;
                }
                part->write(x, y, 0.9);
                whole->write(x, y, 0.9);
            }
            part->clearReadable(kDepth);
            whole->clearReadable(kDepth);
        }
    }
}

// A diffuser's line wraps at the least power of two above its length; it
// must give what it gives on the whole line, the lengths at and around a
// power of two included, before and after its cheap reset.
TEST(ReverbLines, DiffuserOnItsShortRingGivesWhatTheWholeLineGives) {
    using Allpass = ReverbAllpass<8192>;
    for (int length : {1, 2, 3, 255, 256, 257, 1507, 4096, 8191}) {
        auto ring = std::make_unique<Allpass>();
        auto whole = std::make_unique<Allpass>();
        ring->setLength(length);
        whole->setLength(length);
        whole->mask = 8191;
        whole->line.used = 8192;
        std::vector<double> ringLine(static_cast<std::size_t>(ring->line.used)), wholeLine(8192);
        ring->layOut(ringLine.data());
        whole->layOut(wholeLine.data());
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (int pass = 0; pass < 2; ++pass) {
            for (int t = 0; t < 20000; ++t) {
                const double x = t < 12000 ? noise(rng) : 0.0;
                ASSERT_EQ(ring->process(x), whole->process(x)) << length << " " << t;
            }
            ring->clearReadable();
            whole->clearReadable();
        }
    }
}

}  // namespace
}  // namespace vzor::dsp
