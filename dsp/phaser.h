#pragma once

#include <array>

#include "dsp/effect_values.h"
#include "dsp/stereo_lfo.h"

namespace vzor::dsp {

// Phaser, effect type 5 (eight values): a chain of two to six second-order
// allpass sections whose centre a triangle LFO sweeps over up to three
// octaves either side, with a saturating, filtered feedback path. The
// sections' coefficients follow the LFO every sample. Audio thread.
class Phaser final : public EffectValues<8> {
public:
    static constexpr int kMaxSections = 6;

    void prepare(double sampleRate) override;
    void reset() override;
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;
    bool quiet() const override;
    void settle() override;
    void skipSilence(int n) override;

    // The coefficients of every section for a centre frequency and Q at a rate.
    struct Coefficients {
        double a1, a2;
    };
    static Coefficients allpassCoefficients(double frequencyHz, double sharpness, double sampleRate);

    int sections() const { return sections_; }
    double lfoStep() const { return lfo_.step; }
    double leftPhase() const { return lfo_.left; }
    double rightPhase() const { return lfo_.right; }

private:
    struct Section {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    struct Channel {
        std::array<Section, kMaxSections> sections{};
        double lastOutput = 0.0;
        FeedbackFilter feedback;
    };

    void clearState();
    double processAllpassChain(Channel& c, double x, const Coefficients& k) const;
    double processChannel(Channel& c, double input, double triangle);

    std::array<Channel, 2> channels_{};
    StereoTriangleLfo lfo_;
    double dcCoefficient_ = 0.0;
    double lowpassCoefficient_ = 1.0;
    double depth_ = 0.5;
    double feedback_ = 0.0;
    int sections_ = 2;
    double centreHz_ = 700.0;
    int stereo_ = 0;  // Mono
    double mix_ = 0.0;
    double sharpness_ = 0.5;
};

}  // namespace vzor::dsp
