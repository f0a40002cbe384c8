#pragma once

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Stereo reverb, effect type 10 (eight values). Passes audio through until its
// algorithms are built.
class Reverb final : public EffectValues<8> {
public:
    void prepare(double sampleRate) override { recordPrepare(sampleRate); }
    void reset() override { recordReset(); }
    void setParameter(int index, double value) override {
        double v = 0.0;
        (void)recordValue(index, value, v);
    }
    void process(double&, double&) override { recordSample(); }

private:
    double preDelaySamples_ = 0.0;
    double inputFilterCoefficient_ = 1.0;
    double weightStep_ = 1.0;
    int algorithm_ = 1;  // plate
    double toneCoefficient_ = 1.0;
    double width_ = 1.0;
    double mix_ = 0.0;
    double dryGain_ = 1.0;
    double wetGain_ = 0.0;
};

}  // namespace vzor::dsp
