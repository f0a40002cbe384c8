#pragma once

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Distortion, effect type 9 (four values). It keeps no state between samples,
// so its prepare and reset have nothing to do; the processing is not built yet.
class Distortion final : public EffectValues<4> {
public:
    void prepare(double sampleRate) override { recordPrepare(sampleRate); }
    void reset() override { recordReset(); }
    void setParameter(int index, double value) override {
        double v = 0.0;
        (void)recordValue(index, value, v);
    }
    void process(double&, double&) override { recordSample(); }

private:
    int algorithm_ = 1;  // Overdrive
    double drive_ = 2.0;
    double outputGain_ = 1.0;
    double mix_ = 1.0;
};

}  // namespace vzor::dsp
