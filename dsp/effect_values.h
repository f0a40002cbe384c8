#pragma once

#include <array>
#include <cstdint>

#include "dsp/effect_base.h"
#include "dsp/effect_math.h"

namespace vzor::dsp {

// What every effect class keeps about the calls it is given, besides its own
// processing: its rate, the last normalised value of each of its N
// parameters, and how many resets, values and samples it has seen. The chain
// and the plug-in are checked against these (a type change resets once and
// gives eight values; a reset gives them again at the new rate). Each record
// costs one store or add; nothing here allocates. Owned by the audio thread
// like the effect itself.
template <int N>
class EffectValues : public EffectBase {
public:
    static constexpr int kParameterCount = N;

    double parameter(int index) const {
        return index >= 0 && index < N ? values_[static_cast<std::size_t>(index)] : 0.0;
    }
    double sampleRate() const { return sampleRate_; }
    int resets() const { return resets_; }
    std::uint64_t processed() const { return processed_; }
    // Values given to the effect so far, its own indices only.
    int parameterSets() const { return sets_; }
    // The rate in force when the last value came: what a value derived from
    // the rate was computed with.
    double rateAtLastSet() const { return rateAtLastSet_; }

protected:
    void recordPrepare(double sampleRate) { sampleRate_ = effectSampleRate(sampleRate); }
    void recordReset() { ++resets_; }
    void recordSample() { ++processed_; }
    void recordSamples(int n) { processed_ += static_cast<std::uint64_t>(n > 0 ? n : 0); }
    // Clamps a value to 0..1 and records it; false for an index the class lacks.
    bool recordValue(int index, double value, double& v) {
        if (index < 0 || index >= N) return false;
        v = clampUnit(value);
        values_[static_cast<std::size_t>(index)] = v;
        ++sets_;
        rateAtLastSet_ = sampleRate_;
        return true;
    }

    double sampleRate_ = 48000.0;

private:
    std::array<double, N> values_{};
    int resets_ = 0;
    int sets_ = 0;
    double rateAtLastSet_ = 0.0;
    std::uint64_t processed_ = 0;
};

}  // namespace vzor::dsp
