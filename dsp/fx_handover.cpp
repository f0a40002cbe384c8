#include "dsp/fx_handover.h"

namespace vzor::dsp {

namespace {
constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcquire = std::memory_order_acquire;
}  // namespace

void FxHandover::requestType(int slot) {
    if (validSlot(slot)) slots_[static_cast<std::size_t>(slot)].typeSeq.fetch_add(1, kRelease);
}

void FxHandover::requestValue(int slot, int index) {
    if (!validSlot(slot) || index < 0 || index >= kValues) return;
    slots_[static_cast<std::size_t>(slot)].valueSeq[static_cast<std::size_t>(index)].fetch_add(1, kRelease);
}

void FxHandover::requestBypass(int slot, bool bypassOn) {
    if (!validSlot(slot)) return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    if (bypassOn) s.bypassOnSeq.fetch_add(1, kRelease);
    s.bypassSeq.fetch_add(1, kRelease);
}

void FxHandover::requestResetCurrent() {
    for (Slot& s : slots_) s.resetSeq.fetch_add(1, kRelease);
}

void FxHandover::currentValues(const FxSource& source, int slot, double out[kValues]) {
    for (int i = 0; i < kValues; ++i) out[i] = source.value(slot, i);
}

void FxHandover::reconcile(EffectChain& chain, const FxSource& source) {
    for (int slot = 0; slot < kSlots; ++slot) reconcileSlot(chain, source, slot);
}

void FxHandover::reconcileSlot(EffectChain& chain, const FxSource& source, int slot) {
    if (!validSlot(slot)) return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];

    const std::uint32_t reset = s.resetSeq.load(kAcquire);
    if (reset != s.seenReset) {
        s.seenReset = reset;
        chain.slot(slot).resetCurrent();
    }

    // Each counter is read before the value it guards, so a value is never
    // older than the request that was counted; a newer one is applied now and
    // again, harmlessly, at the next block. A writer that stores its value
    // after this read raises the counter after it too: the next block
    // applies it.
    std::array<std::uint32_t, kValues> valueSeq;
    for (int i = 0; i < kValues; ++i) valueSeq[static_cast<std::size_t>(i)] = s.valueSeq[static_cast<std::size_t>(i)].load(kAcquire);
    const std::uint32_t typeSeq = s.typeSeq.load(kAcquire);
    if (typeSeq != s.seenType) {
        // A type whose storage is still being made off this thread waits for
        // it: the slot plays its old effect on, which takes none of the new
        // type's values, and a later block applies the type.
        const std::uint8_t type = source.type(slot);
        if (chain.readyFor(slot, type)) {
            s.seenType = typeSeq;
            s.seenValue = valueSeq;
            chain.setType(slot, type);
            chain.slot(slot).resetCurrent();
            double values[kValues];
            currentValues(source, slot, values);
            chain.setSlotParameters(slot, values);
        }
    } else {
        for (int i = 0; i < kValues; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (valueSeq[k] == s.seenValue[k]) continue;
            s.seenValue[k] = valueSeq[k];
            chain.setParameter(slot, i, source.value(slot, i));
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
        chain.setBypass(slot, source.bypass(slot));
    }
}

void FxHandover::prepareChain(EffectChain& chain, const FxSource& source, double sampleRate) {
    for (int slot = 0; slot < kSlots; ++slot) {
        Slot& s = slots_[static_cast<std::size_t>(slot)];
        s.seenReset = s.resetSeq.load(kAcquire);  // the full reset below covers it
        s.seenType = s.typeSeq.load(kAcquire);
        for (int i = 0; i < kValues; ++i) s.seenValue[static_cast<std::size_t>(i)] = s.valueSeq[static_cast<std::size_t>(i)].load(kAcquire);
        s.seenBypassOn = s.bypassOnSeq.load(kAcquire);
        s.seenBypass = s.bypassSeq.load(kAcquire);
        chain.setType(slot, source.type(slot));
    }
    chain.prepare(sampleRate);
    chain.reset();
    for (int slot = 0; slot < kSlots; ++slot) chain.setBypass(slot, source.bypass(slot));
    for (int slot = 0; slot < kSlots; ++slot) {
        double values[kValues];
        currentValues(source, slot, values);
        chain.setSlotParameters(slot, values);
    }
}

}  // namespace vzor::dsp
