#include "dsp/reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vzor::dsp {

double Reverb::decaySeconds(double v) {
    return 0.3 * std::pow(33.333333333333336, clampUnit(v));
}

// The lines' layout of the construction rate, so that lines given before the
// first prepare are laid out as lineDoubles counted them.
Reverb::Reverb() {
    setLengths(sampleRate_);
    linesAtRate_ = layOutFrom(nullptr);
}

template <typename F>
void Reverb::forEachCore(F&& f) {
    f(hall_);
    f(plate_);
    f(room_);
}

ReverbCore& Reverb::coreOf(int algorithm) {
    switch (algorithm) {
        case kHall: return hall_;
        case kRoom: return room_;
        default: return plate_;
    }
}

// The pre-delay reaches back 0.2 s (held to its line) and the
// interpolation's neighbour.
void Reverb::setLengths(double rate) {
    preDelay_.setReach(static_cast<int>(std::min(0.2 * rate, 65532.0)) + 4);
    hall_.prepare(rate);
    plate_.prepare(rate);
    room_.prepare(rate);
}

std::size_t Reverb::layOutFrom(double* base) {
    return layOutReverbLines(base, preDelay_, hall_, plate_, room_);
}

void Reverb::layOutLines() { layOutFrom(lineStorage(sampleRate_)); }

// Worked out on a reverb of that rate with no lines, so no line is touched;
// the rate in force is taken from prepare, so the audio thread never works
// it out.
std::size_t Reverb::lineDoubles(double sampleRate) const {
    const double rate = effectSampleRate(sampleRate);
    if (rate == sampleRate_ && linesAtRate_ > 0) return linesAtRate_;
    Reverb sizing;
    sizing.setLengths(rate);
    return sizing.layOutFrom(nullptr);
}

const ReverbCore& Reverb::core(int algorithm) const {
    return const_cast<Reverb*>(this)->coreOf(algorithm);
}

void Reverb::clearOwnState() {
    preDelay_.clearWhole();  // its read distance is a value that may change at any time
    inputFilter_ = 0.0;
    outputFilters_.fill(0.0);
    current_ = target_;
}

void Reverb::prepare(double sampleRate) {
    recordPrepare(sampleRate);
    inputCoefficient_ = onePoleLowpassCoefficient(9000.0, sampleRate_);
    weightStep_ = 1.0 / std::max(static_cast<int>(sampleRate_ * 0.05 + 0.5), 1);  // 50 ms
    // The lines are let go first: the cores' new lengths would clear them
    // past what the old ones were laid out for.
    layOutFrom(nullptr);
    setLengths(sampleRate_);
    linesAtRate_ = layOutFrom(nullptr);
    prepareLines(sampleRate_);
    forEachCore([](ReverbCore& c) { c.clearWhole(); });
    clearOwnState();
}

void Reverb::reset() {
    recordReset();
    forEachCore([](ReverbCore& c) { c.reset(); });
    clearOwnState();
}

void Reverb::clearWhole() {
    recordReset();
    forEachCore([](ReverbCore& c) { c.clearWhole(); });
    clearOwnState();
}

void Reverb::setParameter(int index, double value) {
    double v = 0.0;
    if (!recordValue(index, value, v)) return;
    switch (index) {
        case 0: {
            const int a = std::clamp(static_cast<int>(std::round(2.0 * v)), 0, 2);
            if (a != algorithm_) {
                // A core that fell silent is cleared before it fades in again.
                if (current_[static_cast<std::size_t>(a)] <= 0.0) coreOf(a).reset();
                algorithm_ = a;
                for (int k = 0; k < 3; ++k) target_[static_cast<std::size_t>(k)] = k == a ? 1.0 : 0.0;
            }
            break;
        }
        case 1: preDelaySamples_ = std::min(v * 0.2 * sampleRate_, 65532.0); break;
        case 2:
            forEachCore([seconds = decaySeconds(v)](ReverbCore& c) { c.setDecay(seconds); });
            break;
        case 3:
            forEachCore([v](ReverbCore& c) { c.setDamping(v); });
            break;
        case 4:
            forEachCore([v](ReverbCore& c) { c.setDiffusion(v); });
            break;
        case 5: toneCoefficient_ = onePoleLowpassCoefficient(1000.0 * std::pow(16.0, v), sampleRate_); break;
        case 6: width_ = 2.0 * v; break;
        case 7:
            mix_ = v;
            dryGain_ = std::cos(v * std::numbers::pi * 0.5);
            wetGain_ = std::sin(v * std::numbers::pi * 0.5);
            break;
        default: break;
    }
}

// The cores that do not run hold what they held when they fell silent, and
// are cleared before they fade in again: only the running ones count.
bool Reverb::quiet() const {
    if (!hasLines()) return true;
    const double states[3] = {inputFilter_, outputFilters_[0], outputFilters_[1]};
    if (current_ != target_ || !AllZeroBits(states, 3) || !preDelay_.silent()) return false;
    for (int k = 0; k < 3; ++k) {
        if (runs(k) && !core(k).silent()) return false;
    }
    return true;
}

void Reverb::settle() {
    SettleStates(inputFilter_, outputFilters_[0], outputFilters_[1]);
    forEachCore([](ReverbCore& c) { c.settle(); });
}

void Reverb::skipSilence(int n) {
    recordSamples(n);
    if (!hasLines()) return;
    preDelay_.skip(n);
    for (int k = 0; k < 3; ++k) {
        if (runs(k)) coreOf(k).skip(n);
    }
}

void Reverb::process(double& left, double& right) {
    recordSample();
    if (!hasLines()) return;
    preDelay_.write((left + right) * 0.5);
    // Written first, so a pre-delay of 0 is the sample just written: the
    // write advanced the index, so the distance counts from one further back.
    const double delayed = preDelay_.read(preDelaySamples_ + 1.0);
    const double x = reverbOnePole(inputFilter_, delayed, inputCoefficient_);

    std::array<double, 3> outL{}, outR{};
    for (int k = 0; k < 3; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        if (runs(k)) coreOf(k).process(x, outL[i], outR[i]);
    }
    // Weights that have landed stay where they are (a step from a weight to
    // itself gives it back); only a fade moves them.
    if (current_ != target_) {
        for (std::size_t i = 0; i < 3; ++i) {
            const double diff = target_[i] - current_[i];
            // Lands when within a step (and a rounding's width of it, so that the
            // steps of 1 / n add up to the whole fade in exactly n samples).
            current_[i] = std::fabs(diff) <= weightStep_ * (1.0 + 1e-9)
                              ? target_[i]
                              : current_[i] + (diff > 0.0 ? weightStep_ : -weightStep_);
        }
    }
    const double wetL = outL[kPlate] * current_[kPlate] + outL[kHall] * current_[kHall] + outL[kRoom] * current_[kRoom];
    const double wetR = outR[kPlate] * current_[kPlate] + outR[kHall] * current_[kHall] + outR[kRoom] * current_[kRoom];
    const double a = reverbOnePole(outputFilters_[0], wetL, toneCoefficient_);
    const double b = reverbOnePole(outputFilters_[1], wetR, toneCoefficient_);
    const double side = (a - b) * 0.5 * width_;
    const double mid = (a + b) * 0.5;
    left = (mid + side) * wetGain_ + left * dryGain_;
    right = (mid - side) * wetGain_ + right * dryGain_;
}

// With the hall heard alone and no fade running (the common case), the block
// goes through in stretches: the pre-delay and input filter for each sample,
// then the hall over the stretch, then the output as process makes it. The
// hall depends only on its input, so every sample is that of process.
void Reverb::processBlock(double* left, double* right, int n) {
    const bool hallAlone = hasLines() && current_ == target_ && current_[kHall] > 0.0 && !(current_[kPlate] > 0.0) &&
                           !(current_[kRoom] > 0.0);
    if (!hallAlone) {
        processEach(*this, left, right, n);
        return;
    }
    recordSamples(n);
    constexpr int kStretch = 64;
    double input[kStretch], hallLeft[kStretch], hallRight[kStretch];
    for (int start = 0; start < n; start += kStretch) {
        const int count = std::min(n - start, kStretch);
        double* l = left + start;
        double* r = right + start;
        for (int s = 0; s < count; ++s) {
            preDelay_.write((l[s] + r[s]) * 0.5);
            const double delayed = preDelay_.read(preDelaySamples_ + 1.0);
            input[s] = reverbOnePole(inputFilter_, delayed, inputCoefficient_);
        }
        hall_.processBlock(input, hallLeft, hallRight, count);
        for (int s = 0; s < count; ++s) {
            // The cores that do not run give 0, as in process.
            const double wetL = 0.0 * current_[kPlate] + hallLeft[s] * current_[kHall] + 0.0 * current_[kRoom];
            const double wetR = 0.0 * current_[kPlate] + hallRight[s] * current_[kHall] + 0.0 * current_[kRoom];
            const double a = reverbOnePole(outputFilters_[0], wetL, toneCoefficient_);
            const double b = reverbOnePole(outputFilters_[1], wetR, toneCoefficient_);
            const double side = (a - b) * 0.5 * width_;
            const double mid = (a + b) * 0.5;
            l[s] = (mid + side) * wetGain_ + l[s] * dryGain_;
            r[s] = (mid - side) * wetGain_ + r[s] * dryGain_;
        }
    }
}

}  // namespace vzor::dsp
