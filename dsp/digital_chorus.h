#pragma once

#include <array>

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Digital chorus, effect type 3 (seven values): one to four sine-swept voices
// on a stereo pair of lines, their rates spread around the set rate by the
// detune, with a saturating, filtered feedback path. The lines are a
// LineBlock (see EffectBase); without them the input passes through. Audio
// thread.
class DigitalChorus final : public EffectValues<7> {
public:
    static constexpr int kLineLength = 8192;
    static constexpr int kMaxVoices = 4;

    void prepare(double sampleRate) override;
    void reset() override;
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;
    std::size_t lineDoubles(double) const override { return 2 * kLineLength; }
    bool quiet() const override;
    void settle() override {
        for (Channel& c : channels_) SettleStates(c.feedback.dcInput, c.feedback.dcOutput, c.feedback.lowpass);
    }
    void skipSilence(int n) override;

    double baseDelaySamples() const { return baseDelaySamples_; }
    double depthSamples() const { return depthSamples_; }
    int voices() const { return voices_; }
    double lfoStep(int voice) const { return lfoSteps_[static_cast<std::size_t>(voice & 3)]; }

private:
    struct Channel {
        FixedLine<kLineLength> samples;
        FeedbackFilter feedback;
    };

    void layOutLines() override { layOutFixedLines<kLineLength>(lineStorage(sampleRate_), channels_[0].samples, channels_[1].samples); }
    void updateVoiceRates();
    void clearState();

    std::array<Channel, 2> channels_{};
    int writeIndex_ = 0;
    double dcCoefficient_ = 0.0;
    double lowpassCoefficient_ = 1.0;
    std::array<double, kMaxVoices> lfoPhases_{};
    std::array<double, kMaxVoices> lfoSteps_{};
    double rateHz_ = 0.5;
    double depthSamples_ = 200.0;
    double baseDelaySamples_ = 350.0;
    double mix_ = 0.0;
    double feedback_ = 0.0;
    double width_ = 1.0;
    int voices_ = 2;
    double detune_ = 0.3;
};

}  // namespace vzor::dsp
