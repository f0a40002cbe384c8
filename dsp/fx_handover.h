#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/effect_chain.h"

namespace vzor::dsp {

// Where the effect settings are kept (the plug-in's parameters). Read by the
// audio thread when it applies a change, so that it always applies the value
// in force then, never one a slower writer read before a faster one wrote.
class FxSource {
public:
    virtual ~FxSource() = default;
    virtual std::uint8_t type(int slot) const = 0;
    virtual double value(int slot, int index) const = 0;
    virtual bool bypass(int slot) const = 0;
};

// Carries effect changes from the threads that set parameters (UI, host
// automation) to the audio thread, which owns the chain. A request only
// raises a per-slot sequence counter, after the new value was stored in the
// source; at the start of each block the audio thread compares the counters
// with those it last saw and applies what changed, with the source's current
// values. Any number of requests between two blocks collapse into one
// application of the latest values, and two writers of one setting can never
// leave the chain on the older value. Lock-free and allocation-free on both
// sides; requests may come from several threads at once.
class FxHandover {
public:
    static constexpr int kSlots = EffectChain::kSlotCount;
    static constexpr int kValues = EffectChain::kValuesPerSlot;

    FxHandover() = default;
    FxHandover(const FxHandover&) = delete;
    FxHandover& operator=(const FxHandover&) = delete;

    // Requesting side, after the source holds the new value. The caller arms
    // the output dip of a type change itself. A bypass switched on is counted
    // as such, so that one that came and went before the block still clears
    // the effect.
    void requestType(int slot);
    void requestValue(int slot, int index);
    void requestBypass(int slot, bool bypassOn);
    // Clears the current effect of every slot (before a stored block is applied).
    void requestResetCurrent();

    // Audio thread, at the start of a block: for each slot, a pending reset;
    // then either a type change (setType, resetCurrent, the slot's eight current
    // values) or the values that changed; then the bypass. A type whose
    // storage the chain was not yet given (EffectChain::provideFor) stays
    // pending, with the values, until it is.
    void reconcile(EffectChain& chain, const FxSource& source);
    // The same for one slot, for a change made on the audio thread itself.
    void reconcileSlot(EffectChain& chain, const FxSource& source, int slot);

    // Reset context, never during a block: gives the chain every slot's type,
    // prepares and resets it, sets the bypass flags and then applies every
    // slot's eight values again, so that values set before the first reset,
    // and those derived from the sample rate, are in force afterwards.
    void prepareChain(EffectChain& chain, const FxSource& source, double sampleRate);

private:
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

    struct Slot {
        // Written by the requesting threads.
        std::atomic<std::uint32_t> typeSeq{0};
        std::array<std::atomic<std::uint32_t>, kValues> valueSeq{};
        std::atomic<std::uint32_t> bypassSeq{0};
        std::atomic<std::uint32_t> bypassOnSeq{0};  // a bypass that came and went still clears the effect
        std::atomic<std::uint32_t> resetSeq{0};
        // What the audio thread applied last; touched by it (or the reset context) only.
        std::uint32_t seenType = 0;
        std::array<std::uint32_t, kValues> seenValue{};
        std::uint32_t seenBypass = 0;
        std::uint32_t seenBypassOn = 0;
        std::uint32_t seenReset = 0;
    };

    static bool validSlot(int slot) { return slot >= 0 && slot < kSlots; }
    static void currentValues(const FxSource& source, int slot, double out[kValues]);

    std::array<Slot, kSlots> slots_;
};

}  // namespace vzor::dsp
