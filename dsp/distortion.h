#pragma once

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Distortion, effect type 9 (four values): a drive of up to 36 dB into one of
// five transfer curves. It keeps no state between samples, so its prepare and
// reset have nothing to do. Audio thread.
class Distortion final : public EffectValues<4> {
public:
    enum Algorithm { kClip = 0, kOverdrive = 1, kWaveshaper = 2, kTube = 3, kTape = 4 };

    void prepare(double sampleRate) override { recordPrepare(sampleRate); }
    void reset() override { recordReset(); }
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;
    // Every curve takes +0 to +0 and nothing is kept between samples, so
    // silence passes as it is.
    bool quiet() const override { return true; }
    void skipSilence(int n) override { recordSamples(n); }

    double shape(double x) const;
    double drive() const { return drive_; }
    double outputGain() const { return outputGain_; }
    // -24 dB to 0 over the lower half of the knob, 0 to +12 dB over the upper.
    static double outputDbFromNormalized(double v);

private:
    int algorithm_ = kOverdrive;
    double drive_ = 2.0;
    double outputGain_ = 1.0;
    double mix_ = 1.0;
};

}  // namespace vzor::dsp
