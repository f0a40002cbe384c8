#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "common/silence.h"
#include "dsp/effect_math.h"

namespace vzor::dsp {

// Delay lines of the reverb cores: a write index that wraps by masking at a
// power of two, Size, on which every read position is worked out (so its
// bits never change), and the samples in the first `used` entries of a part
// of the reverb's LineBlock: the least power of two dividing Size that holds
// every read the line is given (setReach), so that a line holds what the
// rate needs and no more. Owned by the audio thread with the core; a line
// without storage is never run (the reverb passes its input through).
template <int Size>
struct ReverbLine {
    static_assert((Size & (Size - 1)) == 0, "reverb lines are powers of two");
    static constexpr int kMask = Size - 1;

    double* data = nullptr;
    int used = Size;
    int w = 0;

    // The least power of two dividing Size that holds `reach` samples.
    static int ringFor(int reach) {
        int entries = Size;
        while (entries / 2 >= reach) entries /= 2;
        return entries;
    }
    // Keeps the samples of reads up to reach - 2 samples back (and the
    // interpolation's neighbour).
    void setReach(int reach) { used = ringFor(reach); }
    // Points the line at base (none without it); the entries it takes.
    std::size_t layOut(double* base) {
        data = base;
        return static_cast<std::size_t>(used);
    }

    // Whether the ring holds only +0.
    bool silent() const { return data == nullptr || AllZeroBits(data, used); }
    // n writes of silence into a silent ring: only the index moves.
    void skip(int n) { w = (w + n) & kMask; }

    void write(double x) {
        data[static_cast<std::size_t>(w & (used - 1))] = x;
        w = (w + 1) & kMask;
    }
    // The sample written `distance` samples before the write index.
    double tap(int distance) const { return data[static_cast<std::size_t>((w - distance) & (used - 1))]; }
    // Linear read at a fractional distance; the distance is held to the line
    // (NaN to 0) so that no setting reads outside it.
    double read(double distance) const { return readHeld(held(distance)); }
    static double held(double distance) { return distance > 0.0 ? (distance < Size - 1 ? distance : Size - 1.0) : 0.0; }
    // The same at a distance already held, for taps that stay put.
    double readHeld(double d) const { return readHeldFrom(w, d); }
    // The same from a write index given as a number, for lines that are
    // written together and share one.
    double readHeldFrom(double writeIndex, double d) const { return readHeldIn(writeIndex, d, used - 1); }
    // The same with the samples kept in the first mask + 1 entries: the
    // position is worked out on the whole Size, so its bits do not change,
    // and only its index is taken in.
    double readHeldIn(double writeIndex, double d, int mask) const {
        double p = writeIndex - d;
        if (p < 0.0) p += Size;
        const int i = static_cast<int>(p);
        const double f = p - i;
        return (1.0 - f) * data[static_cast<std::size_t>(i & mask)] + f * data[static_cast<std::size_t>((i + 1) & mask)];
    }

    void clearWhole() {
        if (data != nullptr) std::fill(data, data + used, 0.0);
        w = 0;
    }
    // With the write index back at 0, the only old samples a read can reach
    // before they are written again are the last `maxDistance` (+ the
    // interpolation's neighbour) below the end of the ring and the first few
    // above 0: clearing those sounds exactly like clearing the whole line,
    // whatever the rest holds.
    void clearReadable(int maxDistance) { clearReadableIn(maxDistance, used); }
    // The same for a line whose samples are kept in its first `entries`.
    void clearReadableIn(int maxDistance, int entries) {
        w = 0;
        if (data == nullptr) return;
        const int tail = std::clamp(maxDistance + 2, 0, entries);
        std::fill(data + (entries - tail), data + entries, 0.0);
        std::fill(data, data + std::min(4, entries), 0.0);
    }
};

// Lays out lines (anything with layOut) one after another from base; the
// doubles they take.
template <typename... Lines>
std::size_t layOutReverbLines(double* base, Lines&... lines) {
    std::size_t at = 0;
    ((at += lines.layOut(base != nullptr ? base + at : nullptr)), ...);
    return at;
}

// Allpass diffuser: d = line[w - L]; v = x - g d; line[w] = v; out = v g + d.
// Its line wraps at the least power of two above the length: it is read at
// that one whole distance, so the short ring holds the same samples as the
// whole Size would.
template <int Size>
struct ReverbAllpass {
    ReverbLine<Size> line;
    int length = 1;
    unsigned mask = Size - 1;
    double coefficient = 0.5;

    // The line is cleared after a change (prepare clears every line whole).
    void setLength(int samples) {
        length = std::clamp(samples, 1, Size - 1);
        int used = Size;
        while (used / 2 > length) used /= 2;
        mask = static_cast<unsigned>(used - 1);
        line.used = used;
    }
    void clearReadable() { line.clearReadableIn(length, static_cast<int>(mask) + 1); }
    std::size_t layOut(double* base) { return line.layOut(base); }
    bool silent() const { return line.silent(); }
    void skip(int n) { line.w = static_cast<int>((static_cast<unsigned>(line.w) + static_cast<unsigned>(n)) & mask); }
    double process(double x) {
        const unsigned w = static_cast<unsigned>(line.w);
        const double d = line.data[(w - static_cast<unsigned>(length)) & mask];
        const double v = x - coefficient * d;
        line.data[w] = v;
        line.w = static_cast<int>((w + 1) & mask);
        return v * coefficient + d;
    }
};

// One-pole low-pass, s += (x - s) c.
inline double reverbOnePole(double& state, double x, double coefficient) {
    state += (x - state) * coefficient;
    return state;
}

// (int)(rate x seconds + 0.5), held to lo..hi.
inline int reverbLength(double rate, double seconds, int lo, int hi) {
    const double n = rate * seconds + 0.5;
    if (!(n < hi)) return hi;
    return std::max(lo, static_cast<int>(n));
}

// y = H x for the 8 x 8 Hadamard matrix of Sylvester order, by three
// butterfly stages: entry (k, j) is +1 or -1 by the parity of the bits k
// and j share.
// The stages are written out: looped, their bookkeeping cost more than the
// additions.
inline void hadamard8(std::array<double, 8>& v) {
    const auto butterfly = [&v](std::size_t j, std::size_t span) {
        const double a = v[j], b = v[j + span];
        v[j] = a + b;
        v[j + span] = a - b;
    };
    butterfly(0, 1), butterfly(2, 1), butterfly(4, 1), butterfly(6, 1);
    butterfly(0, 2), butterfly(1, 2), butterfly(4, 2), butterfly(5, 2);
    butterfly(0, 4), butterfly(1, 4), butterfly(2, 4), butterfly(3, 4);
}

// Eight delay lines read through slow sine LFOs and a damping low-pass each,
// fed back through the Hadamard matrix: the late part of the hall and the
// room. Each line's damping sits a little off the common corner, so the lines
// do not all lose their highs alike.
template <int Size>
struct ModulatedLineBank {
    static constexpr double kDampingOctaves[8] = {-1.0 / 4, 1.0 / 8, 1.0 / 4, -1.0 / 8,
                                                  -1.0 / 6, 1.0 / 24, 1.0 / 6, -1.0 / 24};

    // The lines are written together: their own write indices stay at 0 and
    // the bank's one index serves them all.
    std::array<ReverbLine<Size>, 8> lines{};
    int w = 0;
    // The lines keep their samples in mask + 1 entries: the least power of
    // two that holds every read (see setLengths): at 44.1 and 48 kHz a
    // quarter of Size. The write index still runs over the whole Size, so
    // every read position is the same number as on the whole line.
    int mask = Size - 1;
    std::array<int, 8> lengths{};
    std::array<double, 8> damping{};
    std::array<double, 8> dampingCoefficients{};
    std::array<double, 8> lfoPhases{};
    std::array<double, 8> lfoIncrements{};

    // Reads are made at up to `depth` samples either side of a line's length,
    // and the core's taps at distances from 2 up to its length; the part in
    // use holds the longest read with room for the interpolation's
    // neighbour. A read nearer than 2 could reach the entry about to be
    // written and hear the sample written mask + 1 samples ago instead of
    // Size ago, so a bank with lines that short keeps them whole.
    void setLengths(double rate, const double (&seconds)[8], int hi, double depth) {
        for (std::size_t k = 0; k < 8; ++k) lengths[k] = reverbLength(rate, seconds[k], 1, hi);
        const int shortest = *std::min_element(lengths.begin(), lengths.end());
        const int longest = *std::max_element(lengths.begin(), lengths.end());
        const int reach = longest + static_cast<int>(std::ceil(depth)) + 3;
        int used = Size;
        if (shortest >= depth + 4.0) {
            while (used / 2 >= reach) used /= 2;
        }
        mask = used - 1;
        for (ReverbLine<Size>& line : lines) line.used = used;
    }
    std::size_t layOut(double* base) {
        std::size_t at = 0;
        for (ReverbLine<Size>& line : lines) at += line.layOut(base != nullptr ? base + at : nullptr);
        return at;
    }
    void setLfoRates(const double (&hz)[8], double rate) {
        for (std::size_t k = 0; k < 8; ++k) lfoIncrements[k] = kTwoPi * hz[k] / rate;
    }
    void setDamping(double cornerHz, double rate) {
        for (std::size_t k = 0; k < 8; ++k) {
            dampingCoefficients[k] = 1.0 - std::exp(-kTwoPi * cornerHz * std::exp2(kDampingOctaves[k]) / rate);
        }
    }
    // Filter states cleared, LFOs back to their k x pi / 4 starting phases.
    void clearFilters() {
        damping.fill(0.0);
        for (std::size_t k = 0; k < 8; ++k) lfoPhases[k] = static_cast<double>(k) * kTwoPi / 8.0;
    }
    void clearWhole() {
        for (ReverbLine<Size>& line : lines) line.clearWhole();
        w = 0;
        clearFilters();
    }
    void clearReadable(double depth) {
        for (std::size_t k = 0; k < 8; ++k) {
            lines[k].clearReadableIn(lengths[k] + static_cast<int>(std::ceil(depth)) + 1, mask + 1);
        }
        w = 0;
        clearFilters();
    }
    // Line k at a distance already held (ReverbLine::held).
    double readHeld(std::size_t k, double d) const { return lines[k].readHeldIn(w, d, mask); }
    // Each LFO advances; line k is read at its length + depth x sin and damped.
    // The sines are taken first, one call after another: a call may change
    // every vector register, so nothing else could stay in one across it.
    // The reads and filters then run two lines side by side, each lane
    // taking the operations of held, readHeldIn and reverbOnePole in their
    // order, so each is the same bits as line by line.
    std::array<double, 8> read(double depth) {
        std::array<double, 8> sines;
        advanceLfos(sines.data());
        return readAt(sines.data(), depth);
    }
    // The two halves of read: the LFOs advance and give their sines, then
    // the lines are read with them (so a block can take its sines first).
    void advanceLfos(double* sines) {
        for (std::size_t k = 0; k < 8; ++k) {
            stepLfo(k);
            sines[k] = std::sin(lfoPhases[k]);
        }
    }
    void stepLfo(std::size_t k) {
        lfoPhases[k] += lfoIncrements[k];
        if (lfoPhases[k] > kTwoPi) lfoPhases[k] -= kTwoPi;
    }
    bool silent() const {
        return AllZeroBits(damping.data(), 8) &&
               std::all_of(lines.begin(), lines.end(), [](const ReverbLine<Size>& line) { return line.silent(); });
    }
    void settle() {
        for (double& state : damping) SettleState(state);
    }
    // n samples of silence into a silent bank: the LFOs and the index move.
    void skip(int n) {
        for (std::size_t k = 0; k < 8; ++k) lfoPhases[k] = advanceWrapped<true>(lfoPhases[k], lfoIncrements[k], kTwoPi, n);
        w = (w + n) & ReverbLine<Size>::kMask;
    }
    std::array<double, 8> readAt(const double* sines, double depth) {
        using Pair = double __attribute__((vector_size(16)));
        using IndexPair = int __attribute__((vector_size(8)));
        std::array<double, 8> y;
        const Pair writeIndex = {static_cast<double>(w), static_cast<double>(w)};
        const unsigned used = static_cast<unsigned>(mask);  // unsigned: no sign extension of the indices
        for (std::size_t k = 0; k < 8; k += 2) {
            const Pair m = depth * Pair{sines[k], sines[k + 1]};
            Pair d = Pair{static_cast<double>(lengths[k]), static_cast<double>(lengths[k + 1])} + m;
            // held as a maximum then a minimum (NaN, which a sine of a
            // finite phase never gives, would still go to 0).
            d = d > 0.0 ? d : 0.0;
            d = d < Size - 1.0 ? d : Size - 1.0;
            Pair p = writeIndex - d;
            // p is never -0 (w and d are at least +0), so adding +0 leaves it.
            p += p < 0.0 ? static_cast<double>(Size) : 0.0;
            const IndexPair i = __builtin_convertvector(p, IndexPair);
            const Pair f = p - __builtin_convertvector(i, Pair);
            const double* even = lines[k].data;
            const double* odd = lines[k + 1].data;
            const unsigned i0 = static_cast<unsigned>(i[0]), i1 = static_cast<unsigned>(i[1]);
            const Pair a = {even[i0 & used], odd[i1 & used]};
            const Pair b = {even[(i0 + 1) & used], odd[(i1 + 1) & used]};
            const Pair x = (1.0 - f) * a + f * b;
            Pair state = {damping[k], damping[k + 1]};
            state += (x - state) * Pair{dampingCoefficients[k], dampingCoefficients[k + 1]};
            damping[k] = y[k] = state[0];
            damping[k + 1] = y[k + 1] = state[1];
        }
        return y;
    }
    // Line k takes in + g / sqrt 8 x (H y)_k.
    void write(double in, std::array<double, 8> y, double loopGain) {
        hadamard8(y);
        const double g = loopGain / std::sqrt(8.0);
        const std::size_t i = static_cast<std::size_t>(w & mask);
        for (std::size_t k = 0; k < 8; ++k) lines[k].data[i] = in + g * y[k];
        w = (w + 1) & ReverbLine<Size>::kMask;
    }
};

}  // namespace vzor::dsp
