#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

namespace vzor::dsp {

// How a block's zeros are had. kWritten: the making thread writes them, so
// every page is resident before the audio thread reads or writes it (a block
// made for a chosen type). kOnFirstWrite: fresh pages of the kernel, which
// read as zero and take memory only when first written (the chain's spare,
// which most instances never use: 1.9 MB of every instance at 48 kHz); the
// audio thread that uses such a block pays a page fault at the first write of
// each 4 kB, spread over the first pass through its lines.
enum class LinePages { kWritten, kOnFirstWrite };

// Frees a block's doubles as they were had: mapped pages (bytes > 0) or new[].
struct LinePagesRelease {
    std::size_t mappedBytes = 0;
    void operator()(double* p) const;
};

// The storage of an effect's lines: zeroed doubles made for a rate off the
// audio thread (zeroing a block there would cost milliseconds) and laid out
// by the effect that takes it. A block is only a size and a rate, so a slot
// can hand the block of the effect it leaves to the one it chooses, and one
// spare block serves whichever effect a slot switches to. Made and freed off
// the audio thread; its doubles are the audio thread's while an effect holds it.
struct LineBlock {
    // Throws std::bad_alloc when the memory cannot be had.
    LineBlock(double rate, std::size_t doubles, LinePages pages = LinePages::kWritten);

    // Whether the block holds lines of `doubles` at this rate.
    bool fits(double rate, std::size_t doubles) const { return sampleRate == rate && size >= doubles; }

    const double sampleRate;
    const std::size_t size;
    const std::unique_ptr<double[], LinePagesRelease> data;
    // Set by the first effect that takes the block: until then its doubles
    // are all +0, and an effect need not clear them (nor touch the pages).
    bool handedOut = false;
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
