#pragma once

#include <cmath>
#include <cstddef>
#include <memory>

#include "common/silence.h"
#include "dsp/line_block.h"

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

    // Lines. An effect with delay lines keeps them in a LineBlock of
    // lineDoubles at its rate. On its own it makes the block when it is
    // prepared; inside a slot (linesFromSlot) it is given one when the slot
    // chooses it and hands it back when the slot leaves it, so that only
    // chosen effects hold lines. Without lines it passes its input through.
    virtual std::size_t lineDoubles(double sampleRate) const {
        (void)sampleRate;
        return 0;
    }
    // Audio thread: takes a block (for this rate, zeroed or cleared by the
    // reset that follows) and hands back the one it had.
    std::unique_ptr<LineBlock> attachLines(std::unique_ptr<LineBlock> block) {
        lines_.swap(block);
        freshLines_ = lines_ != nullptr && !lines_->handedOut;
        if (lines_ != nullptr) lines_->handedOut = true;
        layOutLines();
        freshLines_ = false;
        return block;
    }
    std::unique_ptr<LineBlock> detachLines() { return attachLines(nullptr); }
    const LineBlock* lines() const { return lines_.get(); }
    // Reset context, once: prepare no longer makes lines; the slot gives them.
    void linesFromSlot() { linesFromSlot_ = true; }

    // Silence. quiet: whether the effect holds no sound at all (its lines
    // and states all +0, bit for bit, and no fade running), so that silence
    // in (+0) gives +0 out and leaves it quiet; false where that is not
    // worked out. skipSilence: n samples of silence through a quiet effect,
    // moving only what process moves whatever it hears (LFO phases, write
    // indices, the count of samples): the next sound finds the effect as
    // process would have left it.
    virtual bool quiet() const { return false; }
    virtual void skipSilence(int n) { (void)n; }
    // n samples of silence (+0 in) through an effect that may not be quiet
    // yet: the chain hands silence to this, not to processBlock. An effect
    // whose output on silence is +0 whatever its state may override it to
    // move only its state, as processBlock would, and leave the samples.
    virtual void processSilence(double* left, double* right, int n) { processBlock(left, right, n); }
    // After a stretch of silence, before quiet is asked: filter states too
    // small to move any more are settled to +0 (SettleState).
    virtual void settle() {}

protected:
    EffectBase() = default;
    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;

    // Points the lines into the block, or at none without one (or with one
    // too small for the rate).
    virtual void layOutLines() {}
    // While layOutLines runs for a block attached: whether no effect held the
    // block before, so that its doubles are all +0.
    bool freshLines() const { return freshLines_; }
    // prepare's part for the lines at the rate now in force: an effect on its
    // own makes a block unless it has one that fits; then the lines are laid out.
    void prepareLines(double sampleRate) {
        const std::size_t doubles = lineDoubles(sampleRate);
        if (!linesFromSlot_ && doubles > 0 && !(lines_ && lines_->fits(sampleRate, doubles))) {
            lines_ = std::make_unique<LineBlock>(sampleRate, doubles);
        }
        layOutLines();
    }
    // Whether the lines laid out for the rate hold only +0 (none: true).
    bool linesSilent(double sampleRate) const {
        return lineStorage(sampleRate) == nullptr || AllZeroBits(lines_->data.get(), static_cast<int>(lineDoubles(sampleRate)));
    }
    // The block's doubles when it holds the lines of this rate, else none.
    double* lineStorage(double sampleRate) const {
        return lines_ && lines_->fits(sampleRate, lineDoubles(sampleRate)) ? lines_->data.get() : nullptr;
    }

private:
    std::unique_ptr<LineBlock> lines_;
    bool linesFromSlot_ = false;
    bool freshLines_ = false;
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
