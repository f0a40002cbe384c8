#include "dsp/eq3band.h"

#include <cmath>

namespace vzor::dsp {

double EQ3Band::gainFromNormalized(double v) {
    v = clampUnit(v);
    return v < 0.5 ? -36.0 * (1.0 - 2.0 * v) : 24.0 * (v - 0.5);
}

double EQ3Band::limitedFrequency(double hz) const {
    return hz > 0.45 * sampleRate_ ? 0.45 * sampleRate_ : (hz < 10.0 ? 10.0 : hz);
}

// Audio EQ Cookbook peaking filter, normalised by a0.
void EQ3Band::designPeak(Section& s, double f, double gainDb, double q) const {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = kTwoPi * limitedFrequency(f) / sampleRate_;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha / a;
    s.b0 = (1.0 + alpha * a) / a0;
    s.b1 = -2.0 * std::cos(w0) / a0;
    s.b2 = (1.0 - alpha * a) / a0;
    s.a1 = s.b1;
    s.a2 = (1.0 - alpha / a) / a0;
}

// Audio EQ Cookbook shelves with slope 1, normalised by a0.
void EQ3Band::designShelf(Section& s, bool high, double f, double gainDb) const {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = kTwoPi * limitedFrequency(f) / sampleRate_;
    const double c = std::cos(w0);
    const double twoSqrtAAlpha = std::sqrt(a) * std::sqrt(2.0) * std::sin(w0);
    double b0, b1, b2, a0, a1, a2;
    if (!high) {
        b0 = a * ((a + 1.0) - (a - 1.0) * c + twoSqrtAAlpha);
        b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c);
        b2 = a * ((a + 1.0) - (a - 1.0) * c - twoSqrtAAlpha);
        a0 = (a + 1.0) + (a - 1.0) * c + twoSqrtAAlpha;
        a1 = -2.0 * ((a - 1.0) + (a + 1.0) * c);
        a2 = (a + 1.0) + (a - 1.0) * c - twoSqrtAAlpha;
    } else {
        b0 = a * ((a + 1.0) + (a - 1.0) * c + twoSqrtAAlpha);
        b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c);
        b2 = a * ((a + 1.0) + (a - 1.0) * c - twoSqrtAAlpha);
        a0 = (a + 1.0) - (a - 1.0) * c + twoSqrtAAlpha;
        a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c);
        a2 = (a + 1.0) - (a - 1.0) * c - twoSqrtAAlpha;
    }
    s.b0 = b0 / a0;
    s.b1 = b1 / a0;
    s.b2 = b2 / a0;
    s.a1 = a1 / a0;
    s.a2 = a2 / a0;
}

void EQ3Band::designLow() {
    for (int i = 0; i < 3; ++i) designShelf(sections_[static_cast<std::size_t>(i)], false, lowHz_, lowGainDb_ / 3.0);
}

void EQ3Band::designMid() {
    designPeak(sections_[3], midHz_, midGainDb_, 1.0);
}

void EQ3Band::designHigh() {
    for (int i = 4; i < 7; ++i) designShelf(sections_[static_cast<std::size_t>(i)], true, highHz_, highGainDb_ / 3.0);
}

void EQ3Band::prepare(double sampleRate) {
    recordPrepare(sampleRate);
    designLow();
    designMid();
    designHigh();
    for (Section& s : sections_) s.memory = {};
}

void EQ3Band::reset() {
    recordReset();
    for (Section& s : sections_) s.memory = {};
}

void EQ3Band::setParameter(int index, double value) {
    double v = 0.0;
    if (!recordValue(index, value, v)) return;
    switch (index) {
        case 0: lowGainDb_ = gainFromNormalized(v); designLow(); break;
        case 1: lowHz_ = 50.0 * std::pow(10.0, v); designLow(); break;
        case 2: midGainDb_ = gainFromNormalized(v); designMid(); break;
        case 3: midHz_ = 200.0 * std::pow(25.0, v); designMid(); break;
        case 4: highGainDb_ = gainFromNormalized(v); designHigh(); break;
        case 5: highHz_ = 2000.0 * std::pow(6.0, v); designHigh(); break;
        default: break;
    }
}

// Direct form I.
[[gnu::always_inline]] inline double EQ3Band::processSection(const Section& s, Section::Memory& m, double x) {
    const double y = s.b0 * x + s.b1 * m.x1 + s.b2 * m.x2 - s.a1 * m.y1 - s.a2 * m.y2;
    m.x2 = m.x1;
    m.x1 = x;
    m.y2 = m.y1;
    m.y1 = y;
    return y;
}

void EQ3Band::process(double& left, double& right) {
    recordSample();
    for (Section& s : sections_) {
        left = processSection(s, s.memory[0], left);
        right = processSection(s, s.memory[1], right);
    }
}

// Silence through +0 memories gives +0 as long as each section's b0 is at
// least +0 (it is, for every design): the first product is then +0, and no
// sum that starts at +0 turns to -0.
bool EQ3Band::quiet() const {
    for (const Section& s : sections_) {
        if (!(s.b0 >= 0.0)) return false;
        for (const Section::Memory& m : s.memory) {
            const double states[4] = {m.x1, m.x2, m.y1, m.y2};
            if (!AllZeroBits(states, 4)) return false;
        }
    }
    return true;
}

void EQ3Band::settle() {
    for (Section& s : sections_) {
        for (Section::Memory& m : s.memory) SettleStates(m.x1, m.x2, m.y1, m.y2);
    }
}

namespace {

// Left and right side by side in one register: each lane takes the
// operations of processSection in its order, so each is the scalar result.
using StereoPair = double __attribute__((vector_size(16)));

}  // namespace

// Section after section over the block: each section's output depends only
// on its input and its own memory, so the samples are those of process. Both
// channels run together, with coefficients and memory in registers.
void EQ3Band::processBlock(double* left, double* right, int n) {
    recordSamples(n);
    for (Section& s : sections_) {
        const StereoPair b0 = {s.b0, s.b0}, b1 = {s.b1, s.b1}, b2 = {s.b2, s.b2};
        const StereoPair a1 = {s.a1, s.a1}, a2 = {s.a2, s.a2};
        StereoPair x1 = {s.memory[0].x1, s.memory[1].x1}, x2 = {s.memory[0].x2, s.memory[1].x2};
        StereoPair y1 = {s.memory[0].y1, s.memory[1].y1}, y2 = {s.memory[0].y2, s.memory[1].y2};
        for (int i = 0; i < n; ++i) {
            const StereoPair x = {left[i], right[i]};
            const StereoPair y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            left[i] = y[0];
            right[i] = y[1];
        }
        s.memory[0] = {x1[0], x2[0], y1[0], y2[0]};
        s.memory[1] = {x1[1], x2[1], y1[1], y2[1]};
    }
}

}  // namespace vzor::dsp
