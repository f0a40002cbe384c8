#pragma once

#include <array>

#include "dsp/effect_values.h"

namespace vzor::dsp {

// Three-band equaliser, effect type 7 ("EQ", six values): a low shelf and a
// high shelf, each three identical sections with a third of the band's gain
// for a steeper transition, around one peak of Q 1. Cut reaches -36 dB, boost
// +12 dB. Audio thread.
class EQ3Band final : public EffectValues<6> {
public:
    static constexpr int kSections = 7;

    void prepare(double sampleRate) override;
    void reset() override;
    void setParameter(int index, double value) override;
    void process(double& left, double& right) override;
    void processBlock(double* left, double* right, int n) override;
    bool quiet() const override;
    void settle() override;
    void skipSilence(int n) override { recordSamples(n); }

    // -36 dB to 0 over the lower half of the knob, 0 to +12 dB over the upper.
    static double gainFromNormalized(double v);
    double lowHz() const { return lowHz_; }
    double midHz() const { return midHz_; }
    double highHz() const { return highHz_; }
    // The frequency a section is designed at: held below 0.45 x the rate and above 10 Hz.
    double limitedFrequency(double hz) const;

private:
    struct Section {
        // Unity at construction: the signal passes until the first prepare.
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        struct Memory {
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        };
        std::array<Memory, 2> memory{};
    };

    void designPeak(Section& s, double f, double gainDb, double q) const;
    void designShelf(Section& s, bool high, double f, double gainDb) const;
    void designLow();
    void designMid();
    void designHigh();
    static double processSection(const Section& s, Section::Memory& m, double x);

    std::array<Section, kSections> sections_{};
    double lowGainDb_ = 0.0;
    double lowHz_ = 200.0;
    double midGainDb_ = 0.0;
    double midHz_ = 1000.0;
    double highGainDb_ = 0.0;
    double highHz_ = 5000.0;
};

}  // namespace vzor::dsp
