#pragma once

#include "dsp/pass_through_effect.h"

namespace vzor::dsp {

// Flanger, effect type 6 (eight values). Passes audio through until its
// processing is built.
class Flanger final : public PassThroughEffect<8> {
private:
    double manualMs_ = 2.0;
    double manualSamples_ = 0.0;
    double depth_ = 0.0;
    double feedback_ = 0.0;
    bool stereo_ = false;  // Mono
    double mix_ = 0.0;
    int colour_ = 0;  // Normal
    bool throughZero_ = false;
    double lfoStep_ = 0.0;
    double highPassCoefficient_ = 0.0;
    double lowPassCoefficient_ = 1.0;
};

}  // namespace vzor::dsp
