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

EffectSlot::EffectSlot() {
    forEachInstance([](EffectBase& e) { e.linesFromSlot(); });
}

}  // namespace vzor::dsp
