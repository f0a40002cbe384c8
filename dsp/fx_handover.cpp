#include "dsp/fx_handover.h"

namespace vzor::dsp {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcquire = std::memory_order_acquire;
}  // namespace

void FxHandover::requestType(int slot, std::uint8_t type) {
    if (!validSlot(slot)) return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.type.store(type, kRelaxed);
    s.typeSeq.fetch_add(1, kRelease);
}

void FxHandover::requestValue(int slot, int index, double value) {
    if (!validSlot(slot) || index < 0 || index >= kValues) return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.values[static_cast<std::size_t>(index)].store(value, kRelaxed);
    s.valueSeq[static_cast<std::size_t>(index)].fetch_add(1, kRelease);
}

void FxHandover::requestBypass(int slot, bool bypass) {
    if (!validSlot(slot)) return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.bypass.store(bypass, kRelaxed);
    if (bypass) s.bypassOnSeq.fetch_add(1, kRelease);
    s.bypassSeq.fetch_add(1, kRelease);
}

void FxHandover::requestResetCurrent() {
    for (Slot& s : slots_) s.resetSeq.fetch_add(1, kRelease);
}

std::uint8_t FxHandover::type(int slot) const {
    return validSlot(slot) ? slots_[static_cast<std::size_t>(slot)].type.load(kAcquire) : 0;
}

double FxHandover::value(int slot, int index) const {
    if (!validSlot(slot) || index < 0 || index >= kValues) return 0.0;
    return slots_[static_cast<std::size_t>(slot)].values[static_cast<std::size_t>(index)].load(kAcquire);
}

bool FxHandover::bypass(int slot) const {
    return validSlot(slot) && slots_[static_cast<std::size_t>(slot)].bypass.load(kAcquire);
}

void FxHandover::currentValues(const Slot& s, double out[kValues]) const {
    for (int i = 0; i < kValues; ++i) out[i] = s.values[static_cast<std::size_t>(i)].load(kRelaxed);
}

void FxHandover::reconcile(EffectChain& chain) {
    for (int slot = 0; slot < kSlots; ++slot) reconcileSlot(chain, slot);
}

void FxHandover::reconcileSlot(EffectChain& chain, int slot) {
    if (!validSlot(slot)) return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];

    const std::uint32_t reset = s.resetSeq.load(kAcquire);
    if (reset != s.seenReset) {
        s.seenReset = reset;
        chain.slot(slot).resetCurrent();
    }

    // Each counter is read before the value it guards, so a value is never
    // older than the request that was counted; a newer one is applied now and
    // again, harmlessly, at the next block.
    std::array<std::uint32_t, kValues> valueSeq;
    for (int i = 0; i < kValues; ++i) valueSeq[static_cast<std::size_t>(i)] = s.valueSeq[static_cast<std::size_t>(i)].load(kAcquire);
    const std::uint32_t typeSeq = s.typeSeq.load(kAcquire);
    if (typeSeq != s.seenType) {
        s.seenType = typeSeq;
        s.seenValue = valueSeq;
        chain.setType(slot, s.type.load(kRelaxed));
        chain.slot(slot).resetCurrent();
        double values[kValues];
        currentValues(s, values);
        chain.setSlotParameters(slot, values);
    } else {
        for (int i = 0; i < kValues; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (valueSeq[k] == s.seenValue[k]) continue;
            s.seenValue[k] = valueSeq[k];
            chain.setParameter(slot, i, s.values[k].load(kRelaxed));
        }
    }

    const std::uint32_t bypassOn = s.bypassOnSeq.load(kAcquire);
    const std::uint32_t bypassSeq = s.bypassSeq.load(kAcquire);
    if (bypassOn != s.seenBypassOn) {
        s.seenBypassOn = bypassOn;
        chain.setBypass(slot, true);
    }
    if (bypassSeq != s.seenBypass) {
        s.seenBypass = bypassSeq;
        chain.setBypass(slot, s.bypass.load(kRelaxed));
    }
}

void FxHandover::prepareChain(EffectChain& chain, double sampleRate) {
    for (int slot = 0; slot < kSlots; ++slot) {
        Slot& s = slots_[static_cast<std::size_t>(slot)];
        s.seenReset = s.resetSeq.load(kAcquire);  // the full reset below covers it
        s.seenType = s.typeSeq.load(kAcquire);
        for (int i = 0; i < kValues; ++i) s.seenValue[static_cast<std::size_t>(i)] = s.valueSeq[static_cast<std::size_t>(i)].load(kAcquire);
        s.seenBypassOn = s.bypassOnSeq.load(kAcquire);
        s.seenBypass = s.bypassSeq.load(kAcquire);
        chain.setType(slot, s.type.load(kRelaxed));
    }
    chain.prepare(sampleRate);
    chain.reset();
    for (int slot = 0; slot < kSlots; ++slot) chain.setBypass(slot, bypass(slot));
    for (int slot = 0; slot < kSlots; ++slot) {
        double values[kValues];
        currentValues(slots_[static_cast<std::size_t>(slot)], values);
        chain.setSlotParameters(slot, values);
    }
}

}  // namespace vzor::dsp
