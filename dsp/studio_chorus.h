#pragma once

#include "dsp/pass_through_effect.h"

namespace vzor::dsp {

// Studio chorus, effect type 2 (two values). Passes audio through until its
// processing is built.
class StudioChorus final : public PassThroughEffect<2> {
private:
    int modeIndex_ = 0;  // mode 1
    double width_ = 1.0;
    double delaySamples_ = 360.0;
    double depthSamples_ = 96.0;
    double wetLevel_ = 0.31622776601683794;
    double highPassCoefficient_ = 0.99;
    double lowPassCoefficient_ = 0.5;
};

}  // namespace vzor::dsp
