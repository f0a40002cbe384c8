#pragma once

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Two pitch-shifted voices over the mono input, effect type 11 (eight
// values): voice A feeds the left output, B the right. Each voice shifts by
// two read taps that sweep through a 2048-sample cycle half a cycle apart,
// each faded in and out by a sine window. The voices' lines are a LineBlock
// (see EffectBase); without them the input passes through. Audio thread,
// but prepare runs in the reset context.
class PitchChorus final : public EffectValues<8> {
public:
    void prepare(double sampleRate) override;
    void reset() override;
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;
    std::size_t lineDoubles(double sampleRate) const override;
    bool quiet() const override;
    void settle() override { SettleStates(a_.lastOutput, a_.feedbackLowpass, b_.lastOutput, b_.feedbackLowpass); }
    void skipSilence(int n) override;

    // The line length prepare gives at a rate: 2 ms of modulation, 500 ms of
    // delay and room for the taps.
    static int lineLengthFor(double sampleRate);
    int lineLength() const { return lineLength_; }
    double baseDelaySamples(int voice) const { return (voice == 0 ? a_ : b_).baseDelay; }
    double ratio(int voice) const { return (voice == 0 ? a_ : b_).ratio; }

private:
    struct Voice {
        double* line = nullptr;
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

    void layOutLines() override;
    void clearVoice(Voice& v);
    void clearVoices();
    void setBaseDelay(Voice& v, double ms);
    double processVoice(Voice& v, double x, double m);
    // The taps' sweep and the LFOs of one sample, as process moves them.
    static void advanceTaps(Voice& v);
    // n samples of advanceTaps.
    static void skipTaps(Voice& v, int n);
    void advanceLfos();
    double readCubic(const Voice& v, double delay) const;

    Voice a_;
    Voice b_;
    int lineLength_ = 0;  // of each voice's line at the rate in force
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
