/*
 * Models a chain of five slots, each owning one arpeggiator, while the slots' types and bypass
 * flags sit in arrays of the chain itself. Callers set type and bypass by slot number, then ask
 * the chain for the arpeggiator in force. Preparing or resetting the chain raises every
 * arpeggiator's reset count, so a reader that keeps the last count can tell that a reset happened
 * in between.
 */
#pragma once
// Stand-in for the effect chain and the arpeggiator until the effects issue
// lands: slots keep their type and bypass so that the render can choose the
// active arpeggiator, but every effect passes the sound unchanged and the
// arpeggiator plays nothing. Drop this file when dsp/effect_chain.h exists.

#include <array>
#include <atomic>
#include <cstdint>

namespace vzor::dsp {

struct ArpEvent {
  int32_t offset = 0;
  uint8_t isNoteOn = 0;
  uint8_t note = 0;
  uint8_t channel = 0;
  double velocity = 0.0;
};

class Arpeggiator {
public:
  // The release half of this increment pairs with the acquire load in resetCount().
  void reset() { resetCount_.fetch_add(1, std::memory_order_acq_rel); }
  void noteOn(int note, double velocity, int channel) { (void)note, (void)velocity, (void)channel; }
  void noteOff(int note) { (void)note; }
  // Leaves out unwritten; the returned count of 0 tells the caller that no entry is valid.
  int generateBlockEvents(int nFrames, ArpEvent* out, int maxEvents, double beatPosition, bool transportRunning) {
    (void)nFrames, (void)out, (void)maxEvents, (void)beatPosition, (void)transportRunning;
    return 0;
  }
  int32_t resetCount() const { return resetCount_.load(std::memory_order_acquire); }

private:
  std::atomic<int32_t> resetCount_{0};
};

class EffectSlot {
public:
  void resetCurrent() {}
  Arpeggiator& arpeggiator() { return arpeggiator_; }

private:
  Arpeggiator arpeggiator_;
};

class EffectChain {
public:
  static constexpr int kSlotCount = 5;
  static constexpr int kValuesPerSlot = 8;

  void prepare(double sampleRate) {
    (void)sampleRate;
    for (auto& s : slots_) s.arpeggiator().reset();
  }
  void reset() {
    for (auto& s : slots_) s.arpeggiator().reset();
  }
  void process(double& left, double& right) { (void)left, (void)right; }
  void setType(int slot, uint8_t type) {
    if (validSlot(slot)) types_[static_cast<size_t>(slot)] = type;
  }
  void setParameter(int slot, int index, double value) { (void)slot, (void)index, (void)value; }
  void setSlotParameters(int slot, const double values[kValuesPerSlot]) { (void)slot, (void)values; }
  void setBypass(int slot, bool bypass) {
    if (validSlot(slot)) bypass_[static_cast<size_t>(slot)] = bypass ? 1 : 0;
  }
  void setTempo(double bpm) { (void)bpm; }
  void resetCurrent() {}
  // The lowest slot that is not bypassed and has type 12 wins: with type 12 in slots 1 and 3 and
  // slot 1 bypassed, slot 3 answers. The pointer refers into this chain and must not outlive it;
  // null means no slot qualifies.
  Arpeggiator* activeArpeggiator() {
    for (int s = 0; s < kSlotCount; ++s) {
      if (!bypass_[static_cast<size_t>(s)] && types_[static_cast<size_t>(s)] == 12) {
        return &slots_[static_cast<size_t>(s)].arpeggiator();
      }
    }
    return nullptr;
  }
  // Unlike the setters, this does not check the index: it must be 0 to 4.
  EffectSlot& slot(int index) { return slots_[static_cast<size_t>(index)]; }
  uint8_t type(int slot) const { return types_[static_cast<size_t>(slot)]; }
  bool bypassed(int slot) const { return validSlot(slot) && bypass_[static_cast<size_t>(slot)] != 0; }
  static bool validSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

private:
  std::array<EffectSlot, kSlotCount> slots_;
  // Zeroed at construction, so no arpeggiator is active until a slot is given type 12.
  std::array<uint8_t, kSlotCount> types_{};
  std::array<uint8_t, kSlotCount> bypass_{};
};

}  // namespace vzor::dsp
