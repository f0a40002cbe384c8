#pragma once

#include "dsp/pass_through_effect.h"

namespace vzor::dsp {

// Digital chorus, effect type 3 (seven values). Passes audio through until its
// processing is built.
class DigitalChorus final : public PassThroughEffect<7> {
private:
    double rateHz_ = 0.5;
    double depthSamples_ = 200.0;
    double baseDelaySamples_ = 350.0;
    double mix_ = 0.0;
    double feedback_ = 0.0;
    double width_ = 1.0;
    int voices_ = 2;
    double detune_ = 0.3;
    double highPassCoefficient_ = 0.0;
    double lowPassCoefficient_ = 1.0;
};

}  // namespace vzor::dsp
