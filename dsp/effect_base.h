#pragma once

#include <cmath>

namespace vzor::dsp {

// Common face of every effect a slot can hold. Instances live inside the slots
// for the whole life of the plug-in object and are never deleted through this
// base while it runs; the virtual destructor only keeps the hierarchy honest.
class EffectBase {
public:
    virtual ~EffectBase() = default;

    // Stores the rate (0 or below means 48000), sizes and clears what depends on it.
    virtual void prepare(double sampleRate) = 0;
    // Clears the processing state and keeps the parameters.
    virtual void reset() = 0;
    // value is normalised; each class clamps it to 0..1 and ignores indices it lacks.
    virtual void setParameter(int index, double value) = 0;
    // Host tempo in beats per minute; only tempo-synced effects care.
    virtual void setTempo(double bpm) { (void)bpm; }
    // One stereo sample, in place.
    virtual void process(double& left, double& right) = 0;
    // n stereo samples in place, each as process takes it.
    virtual void processBlock(double* left, double* right, int n) {
        for (int i = 0; i < n; ++i) process(left[i], right[i]);
    }

protected:
    EffectBase() = default;
    EffectBase(const EffectBase&) = default;
    EffectBase& operator=(const EffectBase&) = default;
};

// The loop of processBlock for an effect whose process the compiler can see:
// called on the effect's own type, each sample's process is inlined there
// and its state stays in registers between samples.
template <class Effect>
void processEach(Effect& effect, double* left, double* right, int n) {
    for (int i = 0; i < n; ++i) effect.Effect::process(left[i], right[i]);
}

// The highest rate the effects size their lines and coefficients for.
inline constexpr double kMaxEffectSampleRate = 768000.0;

// The rate an effect runs at: hosts that have not told us yet give 0, and a
// rate that is no number at all (NaN, infinite) counts as not told. Rates
// above 768 kHz are held there, so no line length can overflow or ask for
// more memory than the effects are built for.
inline double effectSampleRate(double sampleRate) {
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) return 48000.0;
    return sampleRate < kMaxEffectSampleRate ? sampleRate : kMaxEffectSampleRate;
}

}  // namespace vzor::dsp
