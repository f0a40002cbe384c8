#include "dsp/effect_chain.h"

#include "dsp/effect_type.h"

namespace vzor::dsp {

void EffectChain::prepare(double sampleRate) {
    const double rate = effectSampleRate(sampleRate);
    rate_.store(rate, std::memory_order_release);
    for (EffectSlot& s : slots_) {
        s.select(s.type_);
        s.fitStorage(rate);
        s.forEachInstance([sampleRate](EffectBase& e) { e.prepare(sampleRate); });
    }
}

void EffectChain::provideFor(int slot, std::uint8_t type) {
    if (!validSlot(slot)) return;
    slots_[static_cast<std::size_t>(slot)].provideFor(type, rate_.load(std::memory_order_acquire));
}

bool EffectChain::readyFor(int slot, std::uint8_t type) {
    return validSlot(slot) && slots_[static_cast<std::size_t>(slot)].readyFor(type);
}

void EffectChain::reset() {
    for (EffectSlot& s : slots_) s.forEachInstance([](EffectBase& e) { e.reset(); });
}

void EffectChain::process(double& left, double& right) {
    for (int i = 0; i < kSlotCount; ++i) {
        EffectBase* e = slots_[static_cast<std::size_t>(i)].current_;
        if (e != nullptr && bypass_[static_cast<std::size_t>(i)] == 0) e->process(left, right);
    }
}

void EffectChain::processBlock(double* left, double* right, int n) {
    for (int i = 0; i < kSlotCount; ++i) {
        EffectBase* e = slots_[static_cast<std::size_t>(i)].current_;
        if (e != nullptr && bypass_[static_cast<std::size_t>(i)] == 0) e->processBlock(left, right, n);
    }
}

void EffectChain::setType(int slot, std::uint8_t type) {
    if (!validSlot(slot)) return;
    slots_[static_cast<std::size_t>(slot)].select(type);
}

void EffectChain::setParameter(int slot, int index, double value) {
    if (!validSlot(slot) || index < 0 || index >= kValuesPerSlot) return;
    if (EffectBase* e = slots_[static_cast<std::size_t>(slot)].current_) e->setParameter(index, value);
}

void EffectChain::setSlotParameters(int slot, const double values[kValuesPerSlot]) {
    if (!validSlot(slot)) return;
    if (EffectBase* e = slots_[static_cast<std::size_t>(slot)].current_) {
        for (int i = 0; i < kValuesPerSlot; ++i) e->setParameter(i, values[i]);
    }
}

void EffectChain::setBypass(int slot, bool bypass) {
    if (!validSlot(slot)) return;
    const auto i = static_cast<std::size_t>(slot);
    if (bypass && bypass_[i] == 0) slots_[i].resetCurrent();
    bypass_[i] = bypass ? 1 : 0;
}

void EffectChain::setTempo(double bpm) {
    for (EffectSlot& s : slots_) {
        if (s.current_ != nullptr) s.current_->setTempo(bpm);
    }
}

void EffectChain::resetCurrent() {
    for (EffectSlot& s : slots_) s.resetCurrent();
}

Arpeggiator* EffectChain::activeArpeggiator() {
    for (int i = 0; i < kSlotCount; ++i) {
        EffectSlot& s = slots_[static_cast<std::size_t>(i)];
        if (bypass_[static_cast<std::size_t>(i)] == 0 && s.type_ == kEffectArpeggiator) return &s.arpeggiator_;
    }
    return nullptr;
}

}  // namespace vzor::dsp
