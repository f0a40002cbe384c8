#pragma once

#include <vector>

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Two pitch-shifted voices over the mono input, effect type 11 (eight
// values): voice A feeds the left output, B the right. Each voice shifts by
// two read taps that sweep through a 2048-sample cycle half a cycle apart,
// each faded in and out by a sine window. One of the two effects that own
// heap memory: the voices' lines, sized by prepare (never by the audio
// thread). Audio thread, but prepare runs in the reset context.
class PitchChorus final : public EffectValues<8> {
public:
    void prepare(double sampleRate) override;
    void reset() override;
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;

    // The line length prepare gives at a rate: 2 ms of modulation, 500 ms of
    // delay and room for the taps.
    static int lineLengthFor(double sampleRate);
    int lineLength() const { return static_cast<int>(a_.line.size()); }
    double baseDelaySamples(int voice) const { return (voice == 0 ? a_ : b_).baseDelay; }
    double ratio(int voice) const { return (voice == 0 ? a_ : b_).ratio; }

private:
    struct Voice {
        std::vector<double> line;
        int writeIndex = 0;
        double tapPhase1 = 0.0;
        double tapPhase2 = 0.5;
        double tapDelay1 = 0.0;
        double tapDelay2 = 0.0;
        double ratio = 1.0;
        double baseDelay = 0.0;
        double lfoPhase = 0.0;
        double lastOutput = 0.0;
        double feedbackLowpass = 0.0;
    };

    void clearVoice(Voice& v);
    void clearVoices();
    void setBaseDelay(Voice& v, double ms);
    double processVoice(Voice& v, double x, double m);
    double readCubic(const Voice& v, double delay) const;

    Voice a_;
    Voice b_;
    double pitchACents_ = 9.0;
    double pitchBCents_ = -9.0;
    double delayAMs_ = 0.0;
    double delayBMs_ = 25.0;
    double depth_ = 0.0;
    double rateHz_ = 0.5;
    double feedback_ = 0.0;
    double mix_ = 0.5;
    double lfoStep_ = 0.0;
    double modulationDepth_ = 0.0;
    double feedbackCoefficient_ = 0.0;
};

}  // namespace vzor::dsp
