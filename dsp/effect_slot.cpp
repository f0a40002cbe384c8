#include "dsp/effect_slot.h"

#include "dsp/effect_type.h"

namespace vzor::dsp {

EffectBase* EffectSlot::effectForType(std::uint8_t type) {
    switch (type) {
        case kEffectSynthChorus: return &synthChorus_;
        case kEffectStudioChorus: return &studioChorus_;
        case kEffectDigitalChorus: return &digitalChorus_;
        case kEffectDelay: return &delay_;
        case kEffectPhaser: return &phaser_;
        case kEffectFlanger: return &flanger_;
        case kEffectEq: return &eq_;
        case kEffectCompressor: return &compressor_;
        case kEffectDistortion: return &distortion_;
        case kEffectReverb: return &reverb_;
        case kEffectPitchChorus: return &pitchChorus_;
        case kEffectArpeggiator: return &arpeggiator_;
        default: return nullptr;
    }
}

void EffectSlot::resetCurrent() {
    if (current_ != nullptr) current_->reset();
}

void EffectSlot::select(std::uint8_t type) {
    if (type_ == kEffectReverb && type != kEffectReverb) reverbTank_.park(reverb_.detach());
    type_ = type;
    current_ = effectForType(type);
}

void EffectSlot::provideFor(std::uint8_t type, double rate) {
    if (type == kEffectReverb) {
        reverbTank_.provide(rate);
    } else {
        reverbTank_.discard();
    }
}

bool EffectSlot::readyFor(std::uint8_t type) {
    if (type != kEffectReverb || reverb_.hasTank()) return true;
    std::unique_ptr<Reverb::Tank> tank = reverbTank_.take();
    if (!tank) return false;
    if (tank->sampleRate != reverb_.sampleRate()) {  // made before the rate changed: made again off this thread
        reverbTank_.park(std::move(tank));
        return false;
    }
    reverb_.attach(std::move(tank));
    return true;
}

void EffectSlot::fitStorage(double rate) {
    if (type_ == kEffectReverb) {
        if (reverb_.hasTank()) return;
        reverbTank_.provide(rate);
        reverb_.attach(reverbTank_.take());
    } else {
        reverbTank_.park(reverb_.detach());
        reverbTank_.discard();
    }
}

}  // namespace vzor::dsp
