#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/effect_base.h"

namespace vzor::dsp {

// One note event of the arpeggiator at its sample offset in the block.
struct ArpEvent {
    std::int32_t offset = 0;
    std::uint8_t isNoteOn = 0;
    std::uint8_t note = 0;
    std::uint8_t channel = 0;  // always 0 for a note-off
    double velocity = 0.0;
};

// Effect type 12. It sits in a slot so that it is chosen, bypassed and given
// its values like an effect, but it makes no sound of its own: process does
// nothing. The pattern generator is not built yet; for now it takes its
// values, the tempo and resets, and generates no events.
class Arpeggiator final : public EffectBase {
public:
    static constexpr int kParameterCount = 6;
    static constexpr int kMaxEventsPerBlock = 256;

    void prepare(double sampleRate) override;
    void reset() override;
    void setParameter(int index, double value) override;
    void setTempo(double bpm) override;
    void process(double&, double&) override {}

    void noteOn(int note, double velocity, int channel);
    void noteOff(int note);
    int generateBlockEvents(int nFrames, ArpEvent* out, int maxEvents, double beatPosition, bool transportRunning);

    // Raised by every prepare and reset, wherever they run; the render compares
    // it with the value it saw last to release what the arpeggiator left sounding.
    std::int32_t resetCount() const { return resetCount_.load(std::memory_order_acquire); }

    int mode() const { return mode_; }
    int range() const { return range_; }
    int rateIndex() const { return rateIndex_; }
    double gate() const { return gate_; }
    double swing() const { return swing_; }
    bool hold() const { return hold_; }
    double tempo() const { return tempo_; }
    double sampleRate() const { return sampleRate_; }

private:
    int mode_ = 0;  // Up
    int range_ = 1;
    int rateIndex_ = 3;  // 1/16
    double gate_ = 0.5;
    double swing_ = 0.5;
    bool hold_ = false;
    double sampleRate_ = 48000.0;
    double tempo_ = 120.0;
    std::uint32_t randomState_ = 0x243F6A88u;
    std::atomic<std::int32_t> resetCount_{0};
};

}  // namespace vzor::dsp
