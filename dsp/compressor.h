#pragma once

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Compressor, effect type 8 (seven values). Passes audio through until its
// processing is built.
class Compressor final : public EffectValues<7> {
public:
    void prepare(double sampleRate) override { recordPrepare(sampleRate); }
    void reset() override { recordReset(); }
    void setParameter(int index, double value) override {
        double v = 0.0;
        (void)recordValue(index, value, v);
    }
    void process(double&, double&) override { recordSample(); }

private:
    double thresholdDb_ = -12.0;
    double ratio_ = 4.0;
    double slope_ = 0.75;
    double kneeDb_ = 6.0;
    int mode_ = 0;  // Clean
    double attackMs_ = 10.0;
    double releaseMs_ = 100.0;
    double mix_ = 1.0;
    double attackCoefficient_ = 0.0;
    double releaseCoefficient_ = 0.0;
};

}  // namespace vzor::dsp
