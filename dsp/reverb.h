#pragma once

#include <array>
#include <memory>

#include "dsp/effect_values.h"
#include "dsp/reverb_core.h"
#include "dsp/reverb_lines.h"

namespace vzor::dsp {

// Stereo reverb, effect type 10 (eight values): pre-delay, an input filter,
// one of three cores (hall, plate, room) with a 50 ms crossfade when the
// algorithm changes, a tone filter, width and an equal-power mix. A core
// only runs while it is heard or fading in. Its lines and cores, about 8 MB,
// live in a Tank that the reverb is given only while a slot holds it: a
// reverb without one passes its input through. Audio thread.
class Reverb final : public EffectValues<8> {
public:
    enum Algorithm { kHall = 0, kPlate = 1, kRoom = 2 };
    static constexpr int kPreDelayLine = 65536;

    // The pre-delay line and the three cores, made and prepared for a rate
    // off the audio thread (zeroing 8 MB there would cost milliseconds).
    struct Tank {
        explicit Tank(double rate);
        void prepare(double rate);

        double sampleRate = 48000.0;
        ReverbLine<kPreDelayLine> preDelay{};
        HallCore hall;
        PlateCore plate;
        RoomCore room;
    };

    // Audio thread: takes a tank (prepared for this reverb's rate) and gives
    // the cores the decay, damping and diffusion values given so far; hands
    // back the one it had. detach hands back the tank without taking one.
    std::unique_ptr<Tank> attach(std::unique_ptr<Tank> tank);
    std::unique_ptr<Tank> detach() { return std::move(tank_); }
    bool hasTank() const { return tank_ != nullptr; }

    void prepare(double sampleRate) override;
    // Clears only what can be read before it is written again; sounds the
    // same as clearWhole and costs a fraction of it.
    void reset() override;
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;
    void processBlock(double* left, double* right, int n) override;

    // The reset that zeroes every line whole.
    void clearWhole();

    int algorithm() const { return algorithm_; }
    double preDelaySamples() const { return preDelaySamples_; }
    double weight(int algorithm) const { return current_[static_cast<std::size_t>(algorithm % 3)]; }
    // Only with a tank.
    const ReverbCore& core(int algorithm) const;
    // Seconds the decay value gives: 0.3 to 10.
    static double decaySeconds(double v);

private:
    ReverbCore& coreOf(int algorithm);
    void clearOwnState();
    void applyCoreSettings();
    template <typename F>
    void forEachCore(F&& f);

    std::unique_ptr<Tank> tank_;
    // The values given for the cores, below 0 until one comes (each core
    // keeps its own construction value until then).
    double decaySeconds_ = -1.0;
    double damping_ = -1.0;
    double diffusion_ = -1.0;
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
