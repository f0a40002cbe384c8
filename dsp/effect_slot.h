#pragma once

#include <cstdint>

#include "dsp/arpeggiator.h"
#include "dsp/compressor.h"
#include "dsp/delay.h"
#include "dsp/digital_chorus.h"
#include "dsp/distortion.h"
#include "dsp/effect_base.h"
#include "dsp/eq3band.h"
#include "dsp/flanger.h"
#include "dsp/parked_storage.h"
#include "dsp/phaser.h"
#include "dsp/pitch_chorus.h"
#include "dsp/reverb.h"
#include "dsp/studio_chorus.h"
#include "dsp/synth_chorus.h"

namespace vzor::dsp {

class EffectChain;

// One slot of the chain. It holds one instance of every effect class for its
// whole life, so choosing a type moves a pointer and an instance that is not
// chosen keeps its values. Only the reverb's lines (8 MB, the bulk of a slot)
// are there while the slot holds a reverb: made off the audio thread when the
// type is chosen (provideFor), taken by the audio thread when it applies the
// type, parked when it leaves it and freed off the audio thread again.
class EffectSlot {
public:
    EffectSlot() = default;
    EffectSlot(const EffectSlot&) = delete;  // current points into the slot itself
    EffectSlot& operator=(const EffectSlot&) = delete;

    // The instance for types 1 to 12; none for 0 and 13 to 15.
    EffectBase* effectForType(std::uint8_t type);
    void resetCurrent();

    // Off the audio thread: makes what the type needs at the rate that is not
    // there yet, and frees parked storage that it does not need.
    void provideFor(std::uint8_t type, double rate);
    // Audio thread: whether the type can run now, taking the storage it needs
    // when it was provided for the reverb's rate.
    bool readyFor(std::uint8_t type);
    // Whether reverb storage is parked, in use by none.
    bool reverbTankParked() const { return reverbTank_.parked(); }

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

    // Leaving the reverb parks its tank.
    void select(std::uint8_t type);
    // Reset context: the reverb gets a tank when the type is a reverb and
    // loses it otherwise.
    void fitStorage(double rate);
    // Every instance, in member order.
    template <typename F>
    void forEachInstance(F&& f);

    std::uint8_t type_ = 0;
    EffectBase* current_ = nullptr;
    ParkedStorage<Reverb::Tank> reverbTank_;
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
