#pragma once

#include <array>
#include <cstddef>

#include "dsp/effect_values.h"
#include "dsp/reverb_core.h"
#include "dsp/reverb_lines.h"

namespace vzor::dsp {

// Stereo reverb, effect type 10 (eight values): pre-delay, an input filter,
// one of three cores (hall, plate, room) with a 50 ms crossfade when the
// algorithm changes, a tone filter, width and an equal-power mix. A core
// only runs while it is heard or fading in. The pre-delay's and the cores'
// lines are a LineBlock (see EffectBase), each line as long as the rate needs
// (about 1.3 MB at 48 kHz); a reverb without them passes its input through.
// Audio thread, but prepare runs in the reset context.
class Reverb final : public EffectValues<8> {
public:
    enum Algorithm { kHall = 0, kPlate = 1, kRoom = 2 };
    static constexpr int kPreDelayLine = 65536;

    Reverb();

    void prepare(double sampleRate) override;
    // Clears only what can be read before it is written again; sounds the
    // same as clearWhole and costs a fraction of it.
    void reset() override;
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;
    void processBlock(double* left, double* right, int n) override;
    std::size_t lineDoubles(double sampleRate) const override;
    bool quiet() const override;
    void settle() override;
    void skipSilence(int n) override;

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
    template <typename F>
    void forEachCore(F&& f);
    void layOutLines() override;
    // Lays the lines out from base (none without it); the doubles they take.
    std::size_t layOutFrom(double* base);
    // Sets the pre-delay's reach and the cores' lengths for the rate.
    void setLengths(double rate);
    bool hasLines() const { return preDelay_.data != nullptr; }
    // Whether process runs the core: heard or fading in.
    bool runs(int algorithm) const {
        const auto k = static_cast<std::size_t>(algorithm);
        return current_[k] > 0.0 || target_[k] > 0.0;
    }

    ReverbLine<kPreDelayLine> preDelay_{};
    HallCore hall_;
    PlateCore plate_;
    RoomCore room_;
    std::size_t linesAtRate_ = 0;  // lineDoubles at sampleRate_, taken at prepare
    double preDelaySamples_ = 0.0;
    double inputFilter_ = 0.0;
    double inputCoefficient_ = 1.0;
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
