#pragma once

#include <array>

#include "dsp/effect_values.h"
#include "dsp/stereo_lfo.h"

namespace vzor::dsp {

// Flanger, effect type 6 (eight values): a short delay swept by a triangle
// LFO up to two octaves either side of the manual time, with a saturating,
// filtered feedback path, an inverted colour and a through-zero mode in which
// the dry path is itself delayed by the manual time, so the swept tap passes
// through it. The lines are a LineBlock (see EffectBase); without them the
// input passes through. Audio thread.
class Flanger final : public EffectValues<8> {
public:
    static constexpr int kLineLength = 16384;

    void prepare(double sampleRate) override;
    void reset() override;
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;
    std::size_t lineDoubles(double) const override { return 2 * kLineLength; }
    bool quiet() const override;
    void settle() override {
        for (Channel& c : channels_) SettleStates(c.lastWet, c.feedback.dcInput, c.feedback.dcOutput, c.feedback.lowpass);
    }
    void skipSilence(int n) override;

    double manualDelaySamples() const { return manualDelay_; }
    double lfoStep() const { return lfo_.step; }
    double leftPhase() const { return lfo_.left; }
    double rightPhase() const { return lfo_.right; }

private:
    struct Channel {
        FixedLine<kLineLength> samples;
        double lastWet = 0.0;
        FeedbackFilter feedback;
    };

    void layOutLines() override { layOutFixedLines<kLineLength>(lineStorage(sampleRate_), channels_[0].samples, channels_[1].samples); }
    void clearState();
    double processChannel(Channel& c, double input, double triangle);

    std::array<Channel, 2> channels_{};
    int writeIndex_ = 0;
    double dcCoefficient_ = 0.0;
    double lowpassCoefficient_ = 1.0;
    StereoTriangleLfo lfo_;
    double manualMs_ = 2.0;
    double depth_ = 0.0;
    double feedback_ = 0.0;
    int stereo_ = 0;  // Mono
    double mix_ = 0.0;
    double colour_ = 1.0;  // Normal
    int throughZero_ = 0;
    double manualDelay_ = 0.0;
};

}  // namespace vzor::dsp
