// Rendering helpers for the effect tests: run a signal through one effect
// and look at what comes out.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/effect_base.h"

#include <memory>

namespace vzor::dsp::test {

struct Stereo {
    std::vector<double> left;
    std::vector<double> right;
};

// Gives an effect of a slot (which prepare gives no lines) the lines a chain
// would give it at the rate.
inline void GiveLines(EffectBase& effect, double rate) {
    const double r = effectSampleRate(rate);
    effect.attachLines(std::make_unique<LineBlock>(r, effect.lineDoubles(r)));
}

// Processes n samples; input(i) gives the mono input of sample i (both sides).
template <typename Input>
Stereo Render(EffectBase& effect, std::size_t n, Input input) {
    Stereo out;
    out.left.resize(n);
    out.right.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        double l = input(i), r = l;
        effect.process(l, r);
        out.left[i] = l;
        out.right[i] = r;
    }
    return out;
}

inline Stereo RenderImpulse(EffectBase& effect, std::size_t n, std::size_t at = 0) {
    return Render(effect, n, [at](std::size_t i) { return i == at ? 1.0 : 0.0; });
}

inline Stereo RenderSine(EffectBase& effect, std::size_t n, double hz, double rate, double amplitude = 0.5) {
    return Render(effect, n, [=](std::size_t i) { return amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate); });
}

inline Stereo RenderSilence(EffectBase& effect, std::size_t n) {
    return Render(effect, n, [](std::size_t) { return 0.0; });
}

// Mean position of a signal's magnitude between two sample indices: where an
// echo sits, with a fraction of a sample.
inline double Centroid(const std::vector<double>& x, std::size_t from, std::size_t to) {
    double sum = 0.0, weighted = 0.0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) {
        sum += std::fabs(x[i]);
        weighted += std::fabs(x[i]) * static_cast<double>(i);
    }
    return sum > 0.0 ? weighted / sum : -1.0;
}

// Index of the largest magnitude between two indices.
inline std::size_t ArgMax(const std::vector<double>& x, std::size_t from, std::size_t to) {
    std::size_t best = from;
    for (std::size_t i = from; i < to && i < x.size(); ++i) {
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    }
    return best;
}

}  // namespace vzor::dsp::test
