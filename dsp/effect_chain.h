#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/effect_slot.h"

namespace vzor::dsp {

// Five effect slots, fx1 to fx5, run in order on every output sample. The
// chain (every slot holds every effect, about 2.7 MB without reverb lines)
// lives inside the plug-in object; it is never built on a stack. It belongs
// to the audio thread: other threads reach it through FxHandover, and only
// provideFor. Slot arguments outside 0..4 do nothing.
class EffectChain {
public:
    static constexpr int kSlotCount = 5;
    static constexpr int kValuesPerSlot = 8;

    EffectChain() = default;
    EffectChain(const EffectChain&) = delete;
    EffectChain& operator=(const EffectChain&) = delete;

    // Sets every slot's current effect from its stored type, gives each slot
    // the storage its type needs (and frees what it does not), then prepares
    // all twelve instances of every slot. Reset context; it may allocate.
    void prepare(double sampleRate);
    // Any thread but the audio thread: makes what the slot's type needs at
    // the rate of the last prepare, before the type is handed over, and frees
    // what the slot left. Allocates and frees; touches nothing the audio
    // thread uses.
    void provideFor(int slot, std::uint8_t type);
    // Clears the processing state of every instance of every slot.
    void reset();
    void process(double& left, double& right);
    // n samples through the slots in order, slot after slot: the same as
    // process on each sample, since no slot's state depends on another's.
    void processBlock(double* left, double* right, int n);

    // Stores the type and points the slot at its instance; resets nothing.
    // A reverb left behind parks its lines.
    void setType(int slot, std::uint8_t type);
    // Audio thread: whether the slot can take the type now (its storage is
    // there or was provided); false leaves the slot as it is.
    bool readyFor(int slot, std::uint8_t type);
    void setParameter(int slot, int index, double value);
    void setSlotParameters(int slot, const double values[kValuesPerSlot]);
    // Entering bypass clears the current effect (a delay's tail stops);
    // leaving it resets nothing.
    void setBypass(int slot, bool bypass);
    void setTempo(double bpm);
    void resetCurrent();
    // The arpeggiator of the lowest slot that is not bypassed and whose stored
    // type is 12, or none.
    Arpeggiator* activeArpeggiator();

    EffectSlot& slot(int index) { return slots_[static_cast<std::size_t>(index)]; }
    const EffectSlot& slot(int index) const { return slots_[static_cast<std::size_t>(index)]; }
    std::uint8_t type(int slot) const { return validSlot(slot) ? slots_[static_cast<std::size_t>(slot)].type() : 0; }
    bool bypassed(int slot) const { return validSlot(slot) && bypass_[static_cast<std::size_t>(slot)] != 0; }

    static bool validSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

private:
    std::array<EffectSlot, kSlotCount> slots_;
    std::array<std::uint8_t, kSlotCount> bypass_{};
    std::atomic<double> rate_{48000.0};  // of the last prepare, as the effects hold it
};

}  // namespace vzor::dsp
