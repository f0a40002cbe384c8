#pragma once
// Effect settings kept the way the plug-in keeps them (a value per setting,
// stored first) with the hand-over told of each change afterwards, for tests
// of the hand-over and the chain.

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/fx_handover.h"

namespace vzor::dsp {

class RequestingFx final : public FxSource {
public:
    static constexpr int kSlots = FxHandover::kSlots;
    static constexpr int kValues = FxHandover::kValues;

    // Like the plug-in, has the chain make the storage a type needs (off the
    // audio thread) before the type is handed over.
    void providesFor(EffectChain& chain) { chain_ = &chain; }

    void requestType(int slot, std::uint8_t t) {
        if (!valid(slot)) return;
        types_[static_cast<std::size_t>(slot)].store(t, std::memory_order_relaxed);
        if (chain_ != nullptr) chain_->provideFor(slot, t);
        handover_.requestType(slot);
    }
    void requestValue(int slot, int index, double v) {
        if (!valid(slot) || index < 0 || index >= kValues) return;
        values_[static_cast<std::size_t>(slot * kValues + index)].store(v, std::memory_order_relaxed);
        handover_.requestValue(slot, index);
    }
    void requestBypass(int slot, bool on) {
        if (!valid(slot)) return;
        bypass_[static_cast<std::size_t>(slot)].store(on, std::memory_order_relaxed);
        handover_.requestBypass(slot, on);
    }
    void requestResetCurrent() { handover_.requestResetCurrent(); }

    void reconcile(EffectChain& chain) { handover_.reconcile(chain, *this); }
    void reconcileSlot(EffectChain& chain, int slot) { handover_.reconcileSlot(chain, *this, slot); }
    void prepareChain(EffectChain& chain, double rate) { handover_.prepareChain(chain, *this, rate); }

    std::uint8_t type(int slot) const override {
        return valid(slot) ? types_[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed) : 0;
    }
    double value(int slot, int index) const override {
        if (!valid(slot) || index < 0 || index >= kValues) return 0.0;
        return values_[static_cast<std::size_t>(slot * kValues + index)].load(std::memory_order_relaxed);
    }
    bool bypass(int slot) const override {
        return valid(slot) && bypass_[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed);
    }

private:
    static bool valid(int slot) { return slot >= 0 && slot < kSlots; }

    FxHandover handover_;
    EffectChain* chain_ = nullptr;
    std::array<std::atomic<std::uint8_t>, kSlots> types_{};
    std::array<std::atomic<double>, kSlots * kValues> values_{};
    std::array<std::atomic<bool>, kSlots> bypass_{};
};

}  // namespace vzor::dsp
