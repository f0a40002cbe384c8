#pragma once

#include "dsp/pass_through_effect.h"

namespace vzor::dsp {

// Distortion, effect type 9 (four values). It keeps no state between samples,
// so its prepare and reset have nothing to do; the processing is not built yet.
class Distortion final : public PassThroughEffect<4> {
private:
    int algorithm_ = 1;  // Overdrive
    double drive_ = 2.0;
    double outputGain_ = 1.0;
    double mix_ = 1.0;
};

}  // namespace vzor::dsp
