#pragma once

#include <array>

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Synth chorus, effect type 1 (four values): the delay is a base delay divided
// by an LFO-modulated clock factor, as a bucket-brigade line clocked faster or
// slower would give, on two lines modulated in opposite directions. Two
// models with three fixed modes each. The lines are a LineBlock (see
// EffectBase); without them the input passes through. Audio thread.
class SynthChorus final : public EffectValues<4> {
public:
    static constexpr int kLineLength = 4096;

    void prepare(double sampleRate) override;
    void reset() override;
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;
    std::size_t lineDoubles(double) const override { return 2 * kLineLength; }

    double baseDelaySamples() const { return baseDelaySamples_; }
    double depth() const { return depth_; }
    double normaliser() const { return normaliser_; }
    double lfoStep() const { return lfoStep_; }

private:
    struct Line {
        FixedLine<kLineLength> samples;
        int writeIndex = 0;
        double inputLowpass = 0.0;
        double outputLowpass = 0.0;
        void clear() {
            samples.fill(0.0);
            writeIndex = 0;
            inputLowpass = outputLowpass = 0.0;
        }
    };

    void layOutLines() override { layOutFixedLines<kLineLength>(lineStorage(sampleRate_), left_.samples, right_.samples); }
    void applyModelMode();
    void updateNormaliser();
    double processDelayLine(Line& line, double x, double m);

    Line left_;
    Line right_;
    int model_ = 0;  // "60"
    int mode_ = 0;   // "I"
    double width_ = 1.0;
    double amount_ = 1.0;
    double baseDelaySamples_ = 345.6;
    double depth_ = 0.16;
    double wetGain_ = 0.86;
    double dryGain_ = 0.92;
    double inputGain_ = 1.18;
    double spread_ = 1.0;
    double normaliser_ = 1.0;
    double lfoPhase_ = 0.0;
    double lfoStep_ = 0.0;
    double inputCoefficient_ = 0.5;
    double outputCoefficient_ = 0.5;
};

}  // namespace vzor::dsp
