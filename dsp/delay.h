#pragma once

#include <vector>

#include "dsp/pass_through_effect.h"

namespace vzor::dsp {

// Tempo-synced or free stereo delay, effect type 4 (eight values). One of the
// two effects that own heap memory: its lines are sized by prepare, and a
// delay without lines passes its input through.
class Delay final : public PassThroughEffect<8> {
public:
    void setTempo(double bpm) override {
        if (bpm > 0.0) tempo_ = bpm;
    }
    double tempo() const { return tempo_; }

private:
    double tempo_ = 120.0;
    bool sync_ = true;
    int noteIndex_ = 3;  // 1/16
    double freeTimeMs_ = 350.0;
    bool pingPong_ = false;  // Mono
    double feedback_ = 0.0;
    double dry_ = 1.0;
    double wet_ = 0.0;
    double width_ = 1.0;
    double toneCoefficient_ = 1.0;
    std::vector<double> lineLeft_;
    std::vector<double> lineRight_;
};

}  // namespace vzor::dsp
