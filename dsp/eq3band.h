#pragma once

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Three-band equaliser, effect type 7 (six values). Every section passes the
// signal unchanged at construction; the processing is not built yet.
class EQ3Band final : public EffectValues<6> {
public:
    void prepare(double sampleRate) override { recordPrepare(sampleRate); }
    void reset() override { recordReset(); }
    void setParameter(int index, double value) override {
        double v = 0.0;
        (void)recordValue(index, value, v);
    }
    void process(double&, double&) override { recordSample(); }

private:
    double lowHz_ = 200.0;
    double midHz_ = 1000.0;
    double highHz_ = 5000.0;
    double lowGainDb_ = 0.0;
    double midGainDb_ = 0.0;
    double highGainDb_ = 0.0;
};

}  // namespace vzor::dsp
