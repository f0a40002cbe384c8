#pragma once

#include <vector>

#include "dsp/pass_through_effect.h"

namespace vzor::dsp {

// Two detuned voices over the input, effect type 11 (eight values). One of the
// two effects that own heap memory (the voices' lines, sized by prepare).
class PitchChorus final : public PassThroughEffect<8> {
private:
    double pitchACents_ = 9.0;
    double pitchBCents_ = -9.0;
    double ratioA_ = 1.0;
    double ratioB_ = 1.0;
    double delayAMs_ = 0.0;
    double delayBMs_ = 25.0;
    double delayASamples_ = 0.0;
    double delayBSamples_ = 0.0;
    double modulationDepth_ = 0.0;
    double rateHz_ = 0.5;
    double feedback_ = 0.0;
    double mix_ = 0.5;
    double lfoStep_ = 0.0;
    std::vector<double> lineA_;
    std::vector<double> lineB_;
};

}  // namespace vzor::dsp
