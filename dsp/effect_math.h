#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// Small numeric rules shared by the effect classes.
namespace vzor::dsp {

inline constexpr double kTwoPi = 6.283185307179586476925286766559;

// Clamp to 0..1. Written so that NaN falls to the lower bound: a host that
// sends garbage gets a silent setting, never a NaN inside a filter.
constexpr double clampUnit(double v) {
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

// An enumerated parameter with n + 1 choices: n x v rounded half away from
// zero and clamped to 0..n.
inline int choice(double v, int n) {
    if (n <= 0) return 0;
    const double c = std::round(static_cast<double>(n) * clampUnit(v));
    const int i = static_cast<int>(c);
    return i < 0 ? 0 : (i > n ? n : i);
}

// One-pole low-pass, y += (x - y) * c.
inline double onePoleLowpassCoefficient(double cutoffHz, double sampleRate) {
    return 1.0 - std::exp(-kTwoPi * cutoffHz / sampleRate);
}

// One-pole DC blocker, y = R * y + (x - x1).
inline double dcBlockerCoefficient(double cornerHz, double sampleRate) {
    return std::exp(-kTwoPi * cornerHz / sampleRate);
}

// Smoothing toward a target over t seconds: (old - target) * c + target.
inline double timeConstantCoefficient(double seconds, double sampleRate) {
    const double samples = seconds * sampleRate;
    return std::exp(-1.0 / (samples > 1.0 ? samples : 1.0));
}

// Triangle from a phase in 0..2pi: 1 at phase 0, -1 at pi.
inline double triangleLfo(double phase) {
    return std::fabs(phase / kTwoPi - 0.5) * 4.0 - 1.0;
}

// An LFO phase advanced by its step and wrapped below 2pi.
inline double advancePhase(double phase, double step) {
    phase += step;
    return phase >= kTwoPi ? phase - kTwoPi : phase;
}

// How many steps x = x + inc, from x on, each add one and the same rounded
// increment r (at most n): while x's binade holds every sum and inc's
// rounding to the binade's spacing is no tie, k of them give x + k * r
// exactly, so silence moves an accumulator by whole runs with the rounding
// of every step kept. 0 where that does not hold (near 0 or infinity, a sum
// in another binade, a tie, whose rounding depends on x's last bit).
inline long uniformSteps(double x, double inc, long n, double& r) {
    const double a = std::fabs(x);
    if (n <= 0 || !(a >= 0x1p-1000 && a < 0x1p1000) || !(std::fabs(inc) < 0x1p1000)) return 0;
    // a's binade [low, 2 low) and its spacing, from its exponent bits.
    const auto exponent = std::bit_cast<std::uint64_t>(a) & (0x7FFull << 52);
    const double low = std::bit_cast<double>(exponent);
    const double spacing = std::bit_cast<double>(exponent - (52ull << 52));
    const double next = x + inc;
    const double b = std::fabs(next);
    if (!(b >= low && b < 2.0 * low)) return 0;
    r = next - x;  // exact: both in one binade
    if (std::fabs(inc - r) == 0.5 * spacing) return 0;
    if (r == 0.0) return n;  // inc rounds away at every step
    // In units of the spacing, with a margin of two units at the binade's
    // edge, so that every sum (within half a unit of its result) stays in.
    const auto units = static_cast<long long>(a / spacing);
    const auto stepUnits = static_cast<long long>(std::fabs(r) / spacing);
    const bool grows = (r > 0.0) == (x > 0.0);
    const long long room = grows ? (1LL << 53) - 2 - units : units - (1LL << 52) - 2;
    if (room < stepUnits) return 0;
    const long long k = room / stepUnits;
    return k < n ? static_cast<long>(k) : n;
}

// n steps of phase += step, each wrapped by wrap as a step wraps it: at or
// above wrap, or only above it where kAbove. The rounding of every step
// stays (no product of n and step serves): runs below the wrap within one
// binade go at once (uniformSteps), the others step by step.
template <bool kAbove>
inline double advanceWrapped(double phase, double step, double wrap, long n) {
    while (n > 0) {
        double r = 0.0;
        long k = step > 0.0 && phase < wrap ? uniformSteps(phase, step, n, r) : 0;
        if (k > 0 && r == 0.0) return phase;  // never moves, so never wraps
        if (k > 0) {
            // Every one of the k sums below the wrap.
            const double room = (wrap - phase) / r;
            if (room < static_cast<double>(k) + 2.0) k = room > 2.0 ? static_cast<long>(room) - 1 : 0;
            while (k > 0 && phase + static_cast<double>(k) * r >= wrap) --k;
        }
        if (k > 0) {
            phase += static_cast<double>(k) * r;
            n -= k;
            continue;
        }
        phase += step;
        if (kAbove ? phase > wrap : phase >= wrap) phase -= wrap;
        --n;
    }
    return phase;
}

// The phase after n steps, each wrapped as advancePhase wraps it.
inline double advancePhase(double phase, double step, int n) {
    return advanceWrapped<false>(phase, step, kTwoPi, n);
}

// What a saturating feedback path passes through before it is fed back: the
// DC blocker, then the one-pole low-pass. One channel's memories.
struct FeedbackFilter {
    double dcInput = 0.0;
    double dcOutput = 0.0;
    double lowpass = 0.0;

    double process(double x, double dcCoefficient, double lowpassCoefficient) {
        dcOutput = dcCoefficient * dcOutput + (x - dcInput);
        dcInput = x;
        lowpass += (dcOutput - lowpass) * lowpassCoefficient;
        return lowpass;
    }
    void clear() { dcInput = dcOutput = lowpass = 0.0; }
};

// Read position w - d of a circular line of `length`, brought into 0..length.
// The distance is first held to 0..length (NaN to 0), so a delay the line
// cannot hold reads its oldest sample rather than outside the buffer; the
// wrap is then a true modulo for any write index.
inline double delayReadPosition(int length, int writeIndex, double delay) {
    const double len = static_cast<double>(length);
    const double d = delay > 0.0 ? (delay < len ? delay : len) : 0.0;
    double p = static_cast<double>(writeIndex) - d;
    if (writeIndex >= 0 && writeIndex < length) {
        // p lies in -len..len - 1, where floor(p / len) is -1 below 0 and 0
        // otherwise: the same p as the modulo, without its division and floor.
        if (p < 0.0) p += len;
    } else {
        p -= len * std::floor(p / len);
    }
    return p >= 0.0 && p < len ? p : 0.0;
}

// Linear interpolating read at a fractional delay; index length counts as 0.
inline double readLinear(const double* line, int length, int writeIndex, double delay) {
    if (length <= 0) return 0.0;
    const double p = delayReadPosition(length, writeIndex, delay);
    const int i = static_cast<int>(p);
    const double f = p - i;
    const int i1 = i + 1 < length ? i + 1 : 0;
    return (1.0 - f) * line[i] + f * line[i1];
}

// Four-point Hermite read at a fractional delay, indices taken modulo length.
inline double readHermite(const double* line, int length, int writeIndex, double delay) {
    if (length <= 0) return 0.0;
    const double p = delayReadPosition(length, writeIndex, delay);
    const int i = static_cast<int>(p);
    const double f = p - i;
    // i is in 0..length - 1: each neighbour steps from the last and wraps to the other end.
    const int im1 = i > 0 ? i - 1 : length - 1;
    const int ip1 = i + 1 < length ? i + 1 : 0;
    const int ip2 = ip1 + 1 < length ? ip1 + 1 : 0;
    const double xm1 = line[im1];
    const double x0 = line[i];
    const double x1 = line[ip1];
    const double x2 = line[ip2];
    const double c1 = 0.5 * (x1 - xm1);
    const double c2 = xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2;
    const double c3 = 1.5 * (x0 - x1) + 0.5 * (x2 - xm1);
    return ((c3 * f + c2) * f + c1) * f + x0;
}

// Hyperbolic tangent for the saturating feedback paths. The [13/12] Pade
// approximant (Lambert's continued fraction cut after 13 terms) stays within
// 5e-9 of tanh up to |x| = 9.2, where tanh is within 2.1e-8 of its limit. The
// coefficients are exact integers, so the result is the same on every machine.
inline double fastTanh(double x) {
    if (x > 9.2) return 1.0;
    if (x < -9.2) return -1.0;
    const double y = x * x;
    const double p =
        ((((((105.0 * y + 185640.0) * y + 87297210.0) * y + 15713497800.0) * y + 1159525191825.0) * y +
          31623414322500.0) * y + 213458046676875.0);
    const double q =
        (((((((y + 5460.0) * y + 4594590.0) * y + 1309458150.0) * y + 151242416325.0) * y + 6957151150950.0) * y +
          102776096548125.0) * y + 213458046676875.0);
    return x * p / q;
}

}  // namespace vzor::dsp
