#pragma once

#include <array>

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Studio chorus, effect type 2 (two values): two voices modulated in opposite
// directions by one triangle, each with a compander around its line (the
// signal is compressed before the line and expanded after it with the same
// envelope), four fixed modes. The dry signal always passes at full level.
// The lines are a LineBlock (see EffectBase); without them the input passes
// through. Audio thread.
class StudioChorus final : public EffectValues<2> {
public:
    static constexpr int kLineLength = 4096;

    void prepare(double sampleRate) override;
    void reset() override;
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;
    void processBlock(double* left, double* right, int n) override;
    std::size_t lineDoubles(double) const override { return 2 * kLineLength; }

    double delaySamples() const { return delaySamples_; }
    double depthSamples() const { return depthSamples_; }
    double wetLevel() const { return wetLevel_; }

private:
    struct Voice {
        FixedLine<kLineLength> samples;
        int writeIndex = 0;
        double dcInput = 0.0;
        double dcOutput = 0.0;
        double inputLowpass = 0.0;
        double outputLowpass = 0.0;
        double envelope = 0.0;
        void clear() {
            samples.fill(0.0);
            writeIndex = 0;
            dcInput = dcOutput = inputLowpass = outputLowpass = envelope = 0.0;
        }
    };

    void layOutLines() override { layOutFixedLines<kLineLength>(lineStorage(sampleRate_), voices_[0].samples, voices_[1].samples); }
    void applyMode();
    double processVoice(Voice& voice, double x, double d);

    std::array<Voice, 2> voices_{};
    double delaySamples_ = 360.0;
    double depthSamples_ = 96.0;
    double lfoStep_ = 0.0;
    double lfoPhase_ = 0.0;
    int mode_ = 0;  // mode 1
    double wetLevel_ = 0.31622776601683794;
    double width_ = 1.0;
    double dcCoefficient_ = 0.99;
    double lowpassCoefficient_ = 0.5;
    double attackCoefficient_ = 0.0;
    double releaseCoefficient_ = 0.0;
};

}  // namespace vzor::dsp
