#include "dsp/effect_math.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using namespace vzor::dsp;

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
