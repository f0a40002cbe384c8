#pragma once

#include <array>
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
// nothing. The render hands it the notes the player holds and plays the
// events it generates for each block, in time with the host's tempo.
//
// Audio thread: noteOn, noteOff, generateBlockEvents, and setParameter (the
// chain's hand-over applies values there). prepare and reset also run from
// the chain's preparation, never during a block. Nothing allocates.
class Arpeggiator final : public EffectBase {
public:
    static constexpr int kParameterCount = 6;
    static constexpr int kMaxEventsPerBlock = 256;
    static constexpr int kMaxHeld = 16;
    static constexpr int kMaxPending = 32;

    enum Mode { kUp = 0, kDown, kUpDown, kRandom, kPlayed, kChord };

    void prepare(double sampleRate) override;
    void reset() override;
    void setParameter(int index, double value) override;
    void setTempo(double bpm) override;
    void process(double&, double&) override {}
    void processBlock(double*, double*, int) override {}
    bool quiet() const override { return true; }

    // velocity 0..1 and channel 0..15 are clamped; notes outside 0..127 ignored.
    void noteOn(int note, double velocity, int channel);
    void noteOff(int note);
    // The block's events in time order, at most maxEvents (the rest are
    // dropped, the state moves on as if they were sent). beatPosition: the
    // host's position in beats at the block's first sample.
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
    int heldCount() const { return heldCount_; }
    int heldNote(int i) const { return held_[static_cast<std::size_t>(i & 15)].note; }
    int pendingCount() const { return pendingCount_; }
    bool running() const { return running_; }

    // The length of each note value in beats, "1/64" to "1/2".
    static const std::array<double, 12> SyncNoteBeats;

private:
    struct HeldNote {
        std::uint8_t note = 0;
        std::uint8_t channel = 0;
        float velocity = 0.0f;
        std::uint32_t stamp = 0;
        std::uint8_t keyDown = 0;
    };
    struct PendingOff {
        std::uint8_t note = 0;
        std::uint8_t tied = 0;   // ends at the next step, not after a time
        double remaining = 0.0;  // samples until due (untied only)
        std::uint32_t age = 0;   // order of recording, to find the oldest
    };
    struct StepNote {
        int note = 0;
        int channel = 0;
        double velocity = 0.0;
    };
    // The caller's event array; events beyond its size are dropped.
    struct EventSink {
        ArpEvent* out;
        int max;
        int count;
        void send(int offset, bool on, int note, int channel, double velocity);
    };

    void sortPlayedOrder();
    int stepCount() const;
    int collectStepNotes(int step, StepNote* notes);
    double stepLength(double beat, bool transportRunning) const;
    double bpm() const { return tempo_ > 0.0 ? tempo_ : 120.0; }
    void advanceStep(int offset, double beat, bool transportRunning, EventSink& sink);
    void elapse(double samples);
    void removePending(int i);
    void addPending(int note, bool tied, double remaining, int offset, EventSink& sink);

    int mode_ = kUp;
    int range_ = 1;
    int rateIndex_ = 3;  // 1/16
    double gate_ = 0.5;
    double swing_ = 0.5;
    bool hold_ = false;
    double sampleRate_ = 48000.0;
    double tempo_ = 120.0;
    std::array<HeldNote, kMaxHeld> held_{};
    int heldCount_ = 0;
    std::array<std::uint8_t, kMaxHeld> playedOrder_{};  // indices into held_ by press order
    std::uint32_t pressCounter_ = 0;
    std::uint64_t keysDownBits_[2] = {0, 0};
    int keysDown_ = 0;
    bool running_ = false;
    bool restartPending_ = false;
    int stepIndex_ = 0;
    int stepCounter_ = 0;  // its parity swings the free-running steps
    double samplesToNextStep_ = 0.0;
    std::array<PendingOff, kMaxPending> pending_{};
    int pendingCount_ = 0;
    std::uint32_t pendingAge_ = 0;
    std::uint32_t randomState_ = 0x243F6A88u;  // seeded once; runs on across resets
    std::atomic<std::int32_t> resetCount_{0};
};

}  // namespace vzor::dsp
