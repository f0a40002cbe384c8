#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/effect_slot.h"

namespace vzor::dsp {

// Five effect slots, fx1 to fx5, run in order on every output sample. The
// chain (every slot holds every effect, about 60 kB without lines) lives
// inside the plug-in object; it is never built on a stack. It belongs to the
// audio thread: other threads reach it through FxHandover, and only
// provideFor. Slot arguments outside 0..4 do nothing.
//
// Lines. Only a chosen effect holds lines, a LineBlock made off the audio
// thread: provideFor makes the block a slot's new type needs before the type
// is handed over, and the audio thread hands it to the effect when it applies
// the type. A slot leaving an effect hands its block to the one it chooses
// when it is large enough (and gives it back otherwise), so switching among
// effects with lines mostly needs no new block. One spare block, as large as
// any effect needs at the rate, is made when the chain is prepared: a type
// whose block is not there yet (a switch by the host's automation inside the
// block, before any other thread ran) takes the spare and switches at once,
// so that no switch waits for another thread's clock, and provideFor makes a
// new spare. The spare's pages take memory only once written
// (LinePages::kOnFirstWrite): most instances never use it. Blocks the audio thread no longer needs are freed by provideFor.
class EffectChain {
public:
    static constexpr int kSlotCount = 5;
    static constexpr int kValuesPerSlot = 8;

    EffectChain();
    ~EffectChain();
    EffectChain(const EffectChain&) = delete;
    EffectChain& operator=(const EffectChain&) = delete;

    // Sets every slot's current effect from its stored type, gives it the
    // lines its type needs at the rate (and takes back what it does not
    // need), makes the spare for the rate, frees the blocks given back, then
    // prepares all twelve instances of every slot. Reset context; it may
    // allocate and free.
    void prepare(double sampleRate);
    // Any thread but the audio thread: frees the blocks the audio thread gave
    // back, makes the block the slot's type needs at the rate of the last
    // prepare unless the slot has one that serves, and makes the spare again
    // once it was taken. Allocates and frees; touches nothing the audio
    // thread uses but the blocks' places.
    void provideFor(int slot, std::uint8_t type);
    // Clears the processing state of every instance of every slot.
    void reset();
    void process(double& left, double& right);
    // n samples through the slots in order, slot after slot: the same as
    // process on each sample, since no slot's state depends on another's.
    // An effect that silence (+0) reaches while it is quiet (see
    // EffectBase::quiet) only moves its clocks until sound comes again or
    // anything about it changes; before that, silence goes through its
    // processSilence. silentIn: the caller knows the block is all +0 (it is
    // not scanned again). Returns whether what comes out is all +0.
    bool processBlock(double* left, double* right, int n, bool silentIn = false);

    // Audio thread: stores the type and points the slot at its instance,
    // handing over the lines (see above); resets nothing.
    void setType(int slot, std::uint8_t type);
    // Audio thread: whether the slot can take the type now (its lines are
    // there, or were provided, or the spare serves); false leaves the slot
    // as it is.
    bool readyFor(int slot, std::uint8_t type);
    // Whether the spare block is there (for tests and the plug-in's checks).
    bool spareReady() const { return spare_.load(std::memory_order_acquire) != nullptr; }
    // Blocks given back and not yet freed (for tests).
    int blocksGivenBack() const;
    // Whether the slot's effect skips the silence it is given (for tests).
    bool skipsSilence(int slot) const { return validSlot(slot) && silence_[static_cast<std::size_t>(slot)].skipping; }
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
    // More places than blocks can be out at once: one in use and one
    // provided per slot, and the spare.
    static constexpr int kGivenBackPlaces = 2 * kSlotCount + 2;

    // The doubles a type's lines take at the rate in force (0 for none).
    std::size_t needOf(std::uint8_t type) const;
    // Works out every type's need at a rate and stores it with the rate.
    void setRate(double rate);
    // Audio thread or reset context: the block goes to a place the
    // providing thread frees.
    void giveBack(std::unique_ptr<LineBlock> block);
    void freeGivenBack();
    // A place's block, kept when it holds `doubles` at the rate, else freed
    // and made again with such pages (none for 0 doubles, or out of memory).
    static void refill(std::atomic<LineBlock*>& place, double rate, std::size_t doubles,
                       LinePages pages = LinePages::kWritten);
    void fitLines(EffectSlot& s, double rate);
    void select(EffectSlot& s, std::uint8_t type);
    // Anything that may change what an effect holds or does ends its skip.
    void wake(int slot) { silence_[static_cast<std::size_t>(slot)] = {}; }
    void wakeAll() { silence_.fill({}); }

    // How long silence has reached a slot's effect and whether it skips:
    // quiet is asked after each stretch of checkEvery silent samples (a
    // quarter of the effect's lines, so the lines are scanned at most four
    // times over the time they take to empty).
    struct Silence {
        bool skipping = false;
        long long heard = 0;
        long long checkAt = 0;
    };

    std::array<EffectSlot, kSlotCount> slots_;
    std::array<std::uint8_t, kSlotCount> bypass_{};
    std::atomic<double> rate_{48000.0};  // of the last prepare, as the effects hold it
    std::array<std::atomic<std::size_t>, 16> need_{};
    std::atomic<std::size_t> spareNeed_{0};
    std::atomic<LineBlock*> spare_{nullptr};
    std::array<std::atomic<LineBlock*>, kGivenBackPlaces> givenBack_{};
    std::array<Silence, kSlotCount> silence_{};
    double tempo_ = 0.0;  // the last given
};

}  // namespace vzor::dsp
