#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsp/arpeggiator.h"
#include "dsp/compressor.h"
#include "dsp/delay.h"
#include "dsp/digital_chorus.h"
#include "dsp/distortion.h"
#include "dsp/effect_base.h"
#include "dsp/eq3band.h"
#include "dsp/flanger.h"
#include "dsp/line_block.h"
#include "dsp/phaser.h"
#include "dsp/pitch_chorus.h"
#include "dsp/reverb.h"
#include "dsp/studio_chorus.h"
#include "dsp/synth_chorus.h"

namespace vzor::dsp {

class EffectChain;

// One slot of the chain. It holds one instance of every effect class for its
// whole life, so choosing a type moves a pointer and an instance that is not
// chosen keeps its values. Only the chosen effect holds lines (a LineBlock):
// the chain gives them when the type is applied and takes them back when the
// slot leaves it (see EffectChain). Audio thread, but for the two atomics
// the providing thread reads and fills.
class EffectSlot {
public:
    EffectSlot();
    ~EffectSlot() { delete provided_.load(std::memory_order_acquire); }
    EffectSlot(const EffectSlot&) = delete;  // current points into the slot itself
    EffectSlot& operator=(const EffectSlot&) = delete;

    // The instance for types 1 to 12; none for 0 and 13 to 15.
    EffectBase* effectForType(std::uint8_t type);
    void resetCurrent();

    // Whether a block made for the slot waits for the audio thread.
    bool linesProvided() const { return provided_.load(std::memory_order_acquire) != nullptr; }

    std::uint8_t type() const { return type_; }
    EffectBase* current() const { return current_; }

    DigitalChorus& digitalChorus() { return digitalChorus_; }
    SynthChorus& synthChorus() { return synthChorus_; }
    StudioChorus& studioChorus() { return studioChorus_; }
    Delay& delay() { return delay_; }
    Phaser& phaser() { return phaser_; }
    Flanger& flanger() { return flanger_; }
    EQ3Band& eq() { return eq_; }
    Compressor& compressor() { return compressor_; }
    Distortion& distortion() { return distortion_; }
    Reverb& reverb() { return reverb_; }
    PitchChorus& pitchChorus() { return pitchChorus_; }
    Arpeggiator& arpeggiator() { return arpeggiator_; }

private:
    friend class EffectChain;

    // Every instance, in member order.
    template <typename F>
    void forEachInstance(F&& f);

    std::uint8_t type_ = 0;
    EffectBase* current_ = nullptr;
    // Made off the audio thread for the chosen type; taken by the audio thread.
    std::atomic<LineBlock*> provided_{nullptr};
    // The doubles of the block the current effect holds (0 for none), for
    // the providing thread, which makes no block the slot already has.
    std::atomic<std::size_t> inUseDoubles_{0};
    // Audio thread: the block readyFor took, for the setType that follows.
    std::unique_ptr<LineBlock> pending_;
    DigitalChorus digitalChorus_;
    SynthChorus synthChorus_;
    StudioChorus studioChorus_;
    Delay delay_;
    Phaser phaser_;
    Flanger flanger_;
    EQ3Band eq_;
    Compressor compressor_;
    Distortion distortion_;
    Reverb reverb_;
    PitchChorus pitchChorus_;
    Arpeggiator arpeggiator_;
};

template <typename F>
void EffectSlot::forEachInstance(F&& f) {
    f(digitalChorus_);
    f(synthChorus_);
    f(studioChorus_);
    f(delay_);
    f(phaser_);
    f(flanger_);
    f(eq_);
    f(compressor_);
    f(distortion_);
    f(reverb_);
    f(pitchChorus_);
    f(arpeggiator_);
}

}  // namespace vzor::dsp
