#pragma once

#include <cmath>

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

// The phase after n steps, each wrapped as advancePhase wraps it: the
// rounding of every step stays, so no product of n and step serves.
inline double advancePhase(double phase, double step, int n) {
    for (int s = 0; s < n; ++s) phase = advancePhase(phase, step);
    return phase;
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
