#pragma once

#include "dsp/pass_through_effect.h"

namespace vzor::dsp {

// Synth chorus, effect type 1 (four values). Passes audio through until its
// processing is built.
class SynthChorus final : public PassThroughEffect<4> {
private:
    int model_ = 60;
    int mode_ = 1;  // mode I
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
    double filterCoefficientA_ = 0.5;
    double filterCoefficientB_ = 0.5;
};

}  // namespace vzor::dsp
