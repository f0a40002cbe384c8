#pragma once

#include "dsp/pass_through_effect.h"

namespace vzor::dsp {

// Stereo reverb, effect type 10 (eight values). Passes audio through until its
// algorithms are built.
class Reverb final : public PassThroughEffect<8> {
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
