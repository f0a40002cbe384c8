#pragma once

#include "dsp/pass_through_effect.h"

namespace vzor::dsp {

// Phaser, effect type 5 (eight values). Passes audio through until its
// processing is built.
class Phaser final : public PassThroughEffect<8> {
private:
    double depth_ = 0.5;
    double feedback_ = 0.0;
    int sections_ = 2;
    double centreHz_ = 700.0;
    bool stereo_ = false;  // Mono
    double mix_ = 0.0;
    double sharpness_ = 0.5;
    double lfoStep_ = 0.0;
    double highPassCoefficient_ = 0.0;
    double lowPassCoefficient_ = 1.0;
};

}  // namespace vzor::dsp
