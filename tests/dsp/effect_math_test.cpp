#include "dsp/effect_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

using namespace vzor::dsp;

// Accumulators moved by whole runs against the same steps one by one, bit
// for bit: LFO phases wrapped at or above their wrap, and a tap's delay
// falling through its binades to below 0, with increments that round to
// their binade's spacing as ties, that round away entirely, and that cross
// a binade at every step.
TEST(EffectMath, RunsOfStepsAreTheStepsOneByOne) {
    struct Case {
        const char* name;
        double start;
        double step;
    };
    // In [1, 2), spacing 2^-52, an odd number of spacings: the first step
    // of 3.5 spacings rounds to 3 (even), the next ones to 4.
    const double tie = 1.5 + 0x1p-52;
    const Case cases[] = {
        {"slow LFO", 0.1, kTwoPi * 0.2 / 48000.0},
        {"fast LFO", 6.0, kTwoPi * 9.0 / 48000.0},
        {"step of a third of the wrap", 0.0, kTwoPi / 3.0},
        {"tie", tie, 3.5 * 0x1p-52},
        {"rounds away", 3.0, 0x1p-60},
        {"from 0", 0.0, 1e-7},
    };
    std::uint64_t seed = 99;
    auto next = [&seed](long below) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<long>((seed >> 33) % static_cast<std::uint64_t>(below));
    };
    for (const Case& c : cases) {
        for (const bool above : {false, true}) {
            double bulk = c.start, single = c.start;
            for (int run = 0; run < 200; ++run) {
                const long n = 1 + next(run % 10 == 0 ? 20000 : 600);
                bulk = above ? advanceWrapped<true>(bulk, c.step, kTwoPi, n) : advanceWrapped<false>(bulk, c.step, kTwoPi, n);
                for (long s = 0; s < n; ++s) {
                    single += c.step;
                    if (above ? single > kTwoPi : single >= kTwoPi) single -= kTwoPi;
                }
                ASSERT_EQ(std::bit_cast<std::uint64_t>(bulk), std::bit_cast<std::uint64_t>(single))
                    << c.name << (above ? " (above)" : "") << " run " << run;
            }
        }
    }
    // A falling delay, taken as far as uniformSteps allows and then a step.
    for (const double step : {-(1.0 + 0x1p-20), -0.37, -(tie - 1.0), 0x1p-3}) {
        double bulk = 1024.0, single = 1024.0;
        for (long left = 4000; left > 0;) {
            double r = 0.0;
            const long k = uniformSteps(bulk, step, left, r);
            if (k > 0) {
                bulk += static_cast<double>(k) * r;
                for (long s = 0; s < k; ++s) single += step;
                left -= k;
            } else {
                bulk += step;
                single += step;
                --left;
            }
            ASSERT_EQ(std::bit_cast<std::uint64_t>(bulk), std::bit_cast<std::uint64_t>(single)) << step;
        }
    }
}

TEST(EffectMath, ClampUnitSendsNaNToTheLowerBound) {
    EXPECT_EQ(clampUnit(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(clampUnit(-3.0), 0.0);
    EXPECT_EQ(clampUnit(1.7), 1.0);
    EXPECT_EQ(clampUnit(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(clampUnit(0.25), 0.25);
}

TEST(EffectMath, ChoiceRoundsHalvesAwayFromZeroAndClamps) {
    struct Case { double v; int n; int expected; };
    const Case cases[] = {
        {0.0, 5, 0}, {0.1, 5, 1}, {0.09, 5, 0}, {0.5, 3, 2}, {1.0 / 6.0, 3, 1},  // 0.5 -> 1
        {0.3, 15, 5},                                                              // 4.5 -> 5
        {1.0, 11, 11}, {2.0, 11, 11}, {-1.0, 11, 0},
        {std::numeric_limits<double>::quiet_NaN(), 5, 0}, {0.7, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(choice(c.v, c.n), c.expected) << c.v << " of " << c.n;
}

TEST(EffectMath, Coefficients) {
    EXPECT_NEAR(onePoleLowpassCoefficient(1000.0, 48000.0), 1.0 - std::exp(-2.0 * M_PI * 1000.0 / 48000.0), 1e-15);
    EXPECT_NEAR(dcBlockerCoefficient(5.0, 48000.0), std::exp(-2.0 * M_PI * 5.0 / 48000.0), 1e-15);
    EXPECT_NEAR(timeConstantCoefficient(0.01, 48000.0), std::exp(-1.0 / 480.0), 1e-15);
    EXPECT_NEAR(timeConstantCoefficient(0.0, 48000.0), std::exp(-1.0), 1e-15);  // at least one sample
    EXPECT_DOUBLE_EQ(triangleLfo(0.0), 1.0);
    EXPECT_DOUBLE_EQ(triangleLfo(M_PI), -1.0);
    EXPECT_DOUBLE_EQ(triangleLfo(M_PI / 2.0), 0.0);
}

TEST(EffectMath, FastTanhStaysWithinItsBound) {
    double worst = 0.0;
    for (int i = -100000; i <= 100000; ++i) {
        const double x = i * 1.0e-4;  // -10 .. 10
        worst = std::max(worst, std::fabs(fastTanh(x) - std::tanh(x)));
    }
    EXPECT_LT(worst, 3e-8);
    EXPECT_EQ(fastTanh(9.3), 1.0);
    EXPECT_EQ(fastTanh(-50.0), -1.0);
    EXPECT_EQ(fastTanh(0.0), 0.0);
}

// Line holding 0, 10, 20, ... 70, the next write at index 3: a delay of d reads
// the sample written d samples before the current one.
TEST(EffectMath, DelayLineReads) {
    const double line[8] = {0, 10, 20, 30, 40, 50, 60, 70};
    EXPECT_DOUBLE_EQ(readLinear(line, 8, 3, 1.0), 20.0);
    EXPECT_DOUBLE_EQ(readLinear(line, 8, 3, 1.5), 15.0);
    EXPECT_DOUBLE_EQ(readLinear(line, 8, 3, 4.0), 70.0);   // wraps below 0
    EXPECT_DOUBLE_EQ(readLinear(line, 8, 3, 3.5), 35.0);   // between index 7 and index 0
    // Distances the line cannot hold are held to it: a negative or NaN one
    // reads the newest sample, a longer one the oldest, at any write index.
    EXPECT_DOUBLE_EQ(readLinear(line, 8, 3, -4.0), 30.0);
    EXPECT_DOUBLE_EQ(readLinear(line, 8, 3, std::numeric_limits<double>::quiet_NaN()), 30.0);
    EXPECT_DOUBLE_EQ(readLinear(line, 8, 3, 1.0e12), 30.0);
    EXPECT_DOUBLE_EQ(readLinear(line, 8, 3, 9.0), 30.0);
    EXPECT_DOUBLE_EQ(readLinear(line, 8, 11, 1.0), 20.0);  // true modulo of the index
    // A straight line is reproduced exactly by the cubic where no wrap intervenes.
    EXPECT_DOUBLE_EQ(readHermite(line, 8, 6, 2.25), 37.5);
    EXPECT_DOUBLE_EQ(readHermite(line, 8, 6, 2.0), 40.0);
    // Indices wrap modulo the length: xm1 = 70, x0 = 0, x1 = 10, x2 = 20 at f = 0.5.
    const double c1 = 0.5 * (10 - 70), c2 = 70 - 0 + 20 - 10, c3 = 1.5 * (0 - 10) + 0.5 * (20 - 70);
    EXPECT_DOUBLE_EQ(readHermite(line, 8, 3, 2.5), ((c3 * 0.5 + c2) * 0.5 + c1) * 0.5);
    // Damaged delays stay inside the line.
    EXPECT_TRUE(std::isfinite(readHermite(line, 8, 3, 1.0e12)));
    EXPECT_EQ(readLinear(line, 0, 0, 1.0), 0.0);
}

}  // namespace

// The read position within the line is the true modulo, p - len x floor(p /
// len), bit for bit, whatever shortcut takes an in-range write index there;
// the distances are those where the rounding of w - d or of p / len decides.
TEST(EffectMath, ReadPositionIsTheModuloAtEveryWriteIndex) {
    const auto modulo = [](int length, int w, double delay) {
        const double len = static_cast<double>(length);
        const double d = delay > 0.0 ? (delay < len ? delay : len) : 0.0;
        double p = static_cast<double>(w) - d;
        p -= len * std::floor(p / len);
        return p >= 0.0 && p < len ? p : 0.0;
    };
    const double tiny = std::numeric_limits<double>::denorm_min();
    for (int length : {1, 2, 3, 8, 4096, 120000}) {
        const double len = static_cast<double>(length);
        const double delays[] = {0.0, tiny, 1e-300, 0.25, 1.0, 1.5, len * 0.6, len - 1.0, std::nextafter(len, 0.0),
                                 len, len + 7.0, -2.0, std::numeric_limits<double>::quiet_NaN()};
        for (int w = -3; w < length + 3; w += length > 64 ? 97 : 1) {
            for (double d : delays) {
                for (double dd : {d, static_cast<double>(w) + d, static_cast<double>(w) - tiny, static_cast<double>(w) + 1e-12}) {
                    const double expected = modulo(length, w, dd);
                    const double got = delayReadPosition(length, w, dd);
                    ASSERT_EQ(std::signbit(got), std::signbit(expected));
                    ASSERT_EQ(got, expected) << "length " << length << " w " << w << " d " << dd;
                }
            }
        }
    }
}

// Each Hermite neighbour is the sample at i - 1, i + 1 and i + 2 modulo the
// length, even on lines of one and two samples.
TEST(EffectMath, HermiteNeighboursWrapOnShortLines) {
    const double line[3] = {1.0, 2.0, 4.0};
    for (int length : {1, 2, 3}) {
        for (int i = 0; i < length; ++i) {
            const double f = 0.5;
            const double xm1 = line[(i - 1 + length) % length], x0 = line[i];
            const double x1 = line[(i + 1) % length], x2 = line[(i + 2) % length];
            const double c1 = 0.5 * (x1 - xm1);
            const double c2 = xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2;
            const double c3 = 1.5 * (x0 - x1) + 0.5 * (x2 - xm1);
            // The write index one past i reads at i + 0.5 from a distance of 0.5.
            const int w = i + 1 < length ? i + 1 : 0;
            EXPECT_EQ(readHermite(line, length, w, 1.0 - f), ((c3 * f + c2) * f + c1) * f + x0) << length << " " << i;
        }
    }
}
