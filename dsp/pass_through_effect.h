#pragma once

#include <array>
#include <cstdint>

#include "dsp/effect_base.h"
#include "dsp/effect_math.h"

namespace vzor::dsp {

// Shared body of the effects whose signal processing is not in yet: each one
// keeps the values it is given, counts the values, resets and samples it
// sees, and passes audio through unchanged, so the chain around it behaves as
// it will with the real effect.
template <int N>
class PassThroughEffect : public EffectBase {
public:
    static constexpr int kParameterCount = N;

    void prepare(double sampleRate) override { sampleRate_ = effectSampleRate(sampleRate); }
    void reset() override { ++resets_; }
    void setParameter(int index, double value) override {
        if (index < 0 || index >= N) return;
        values_[static_cast<std::size_t>(index)] = clampUnit(value);
        ++sets_;
        rateAtLastSet_ = sampleRate_;
    }
    void process(double&, double&) override { ++processed_; }

    double parameter(int index) const {
        return index >= 0 && index < N ? values_[static_cast<std::size_t>(index)] : 0.0;
    }
    double sampleRate() const { return sampleRate_; }
    int resets() const { return resets_; }
    std::uint64_t processed() const { return processed_; }
    // Values given to the effect so far, its own indices only.
    int parameterSets() const { return sets_; }
    // The rate in force when the last value came: what a value derived from
    // the rate would have been computed with.
    double rateAtLastSet() const { return rateAtLastSet_; }

protected:
    double sampleRate_ = 48000.0;
    std::array<double, N> values_{};
    int resets_ = 0;
    int sets_ = 0;
    double rateAtLastSet_ = 0.0;
    std::uint64_t processed_ = 0;
};

}  // namespace vzor::dsp
