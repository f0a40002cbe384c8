#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

namespace vzor::dsp {

// The storage of an effect's lines: zeroed doubles made for a rate off the
// audio thread (zeroing a block there would cost milliseconds) and laid out
// by the effect that takes it. A block is only a size and a rate, so a slot
// can hand the block of the effect it leaves to the one it chooses, and one
// spare block serves whichever effect a slot switches to.
struct LineBlock {
    LineBlock(double rate, std::size_t doubles) : sampleRate(rate), size(doubles), data(new double[doubles]()) {}

    // Whether the block holds lines of `doubles` at this rate.
    bool fits(double rate, std::size_t doubles) const { return sampleRate == rate && size >= doubles; }

    const double sampleRate;
    const std::size_t size;
    const std::unique_ptr<double[]> data;
};

}  // namespace vzor::dsp

namespace vzor::dsp {

// A line of N samples inside a LineBlock, indexed like the array it would
// otherwise be; no line until the effect lays it out.
template <int N>
struct FixedLine {
    double* samples = nullptr;

    double& operator[](std::size_t i) const { return samples[i]; }
    double* data() const { return samples; }
    void fill(double value) const {
        if (samples != nullptr) std::fill(samples, samples + N, value);
    }
};

// Lays out lines of N samples one after another from `base` (none without one).
template <int N, typename... Lines>
void layOutFixedLines(double* base, Lines&... lines) {
    std::size_t at = 0;
    ((lines.samples = base != nullptr ? base + at : nullptr, at += N), ...);
}

}  // namespace vzor::dsp
