#pragma once

#include <array>

#include "dsp/effect_values.h"
#include "dsp/reverb_core.h"
#include "dsp/reverb_lines.h"

namespace vzor::dsp {

// Stereo reverb, effect type 10 (eight values): pre-delay, an input filter,
// one of three cores (hall, plate, room) with a 50 ms crossfade when the
// algorithm changes, a tone filter, width and an equal-power mix. A core
// only runs while it is heard or fading in. About 8 MB of lines, all inside
// the object: never put one on the stack. Audio thread.
class Reverb final : public EffectValues<8> {
public:
    enum Algorithm { kHall = 0, kPlate = 1, kRoom = 2 };
    static constexpr int kPreDelayLine = 65536;

    void prepare(double sampleRate) override;
    // Clears only what can be read before it is written again; sounds the
    // same as clearWhole and costs a fraction of it.
    void reset() override;
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;

    // The reset that zeroes every line whole.
    void clearWhole();

    int algorithm() const { return algorithm_; }
    double preDelaySamples() const { return preDelaySamples_; }
    double weight(int algorithm) const { return current_[static_cast<std::size_t>(algorithm % 3)]; }
    const ReverbCore& core(int algorithm) const;
    // Seconds the decay value gives: 0.3 to 10.
    static double decaySeconds(double v);

private:
    ReverbCore& coreOf(int algorithm);
    void clearOwnState();

    ReverbLine<kPreDelayLine> preDelay_{};
    double preDelaySamples_ = 0.0;
    double inputFilter_ = 0.0;
    double inputCoefficient_ = 1.0;
    HallCore hall_;
    PlateCore plate_;
    RoomCore room_;
    std::array<double, 3> current_{0.0, 1.0, 0.0};
    std::array<double, 3> target_{0.0, 1.0, 0.0};
    double weightStep_ = 1.0;
    int algorithm_ = kPlate;
    std::array<double, 2> outputFilters_{};
    double toneCoefficient_ = 1.0;
    double width_ = 1.0;
    double mix_ = 0.0;
    double dryGain_ = 1.0;
    double wetGain_ = 0.0;
};

}  // namespace vzor::dsp
