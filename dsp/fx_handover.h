#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/effect_chain.h"

namespace vzor::dsp {

// Carries effect changes from the threads that set parameters (UI, host
// automation) to the audio thread, which owns the chain. A request stores the
// new value and then raises a per-slot sequence counter; at the start of each
// block the audio thread compares the counters with those it last saw and
// applies what changed. Any number of requests between two blocks collapse
// into one application of the latest values. Lock-free and allocation-free on
// both sides; requests may come from several threads at once.
class FxHandover {
public:
    static constexpr int kSlots = EffectChain::kSlotCount;
    static constexpr int kValues = EffectChain::kValuesPerSlot;

    FxHandover() = default;
    FxHandover(const FxHandover&) = delete;
    FxHandover& operator=(const FxHandover&) = delete;

    // Requesting side. The caller arms the output dip of a type change itself.
    void requestType(int slot, std::uint8_t type);
    void requestValue(int slot, int index, double value);
    void requestBypass(int slot, bool bypass);
    // Clears the current effect of every slot (before a stored block is applied).
    void requestResetCurrent();

    // The latest requested state, readable from any thread.
    std::uint8_t type(int slot) const;
    double value(int slot, int index) const;
    bool bypass(int slot) const;

    // Audio thread, at the start of a block: for each slot, a pending reset;
    // then either a type change (setType, resetCurrent, the slot's eight current
    // values) or the values that changed; then the bypass.
    void reconcile(EffectChain& chain);
    // The same for one slot, for a change made on the audio thread itself.
    void reconcileSlot(EffectChain& chain, int slot);

    // Reset context, never during a block: gives the chain every slot's type,
    // prepares and resets it, sets the bypass flags and then applies every
    // slot's eight values again, so that values set before the first reset,
    // and those derived from the sample rate, are in force afterwards.
    void prepareChain(EffectChain& chain, double sampleRate);

private:
    static_assert(std::atomic<double>::is_always_lock_free);
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

    struct Slot {
        // Written by the requesting threads.
        std::atomic<std::uint8_t> type{0};
        std::array<std::atomic<double>, kValues> values{};
        std::atomic<bool> bypass{false};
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
    void currentValues(const Slot& s, double out[kValues]) const;

    std::array<Slot, kSlots> slots_;
};

}  // namespace vzor::dsp
