/*
 * Turns held notes into a timed stream of note-ons and note-offs, block by block. noteOn and
 * noteOff keep held_ sorted by pitch, and the first note of a chord asks for a restart.
 * generateBlockEvents then jumps from one due moment to the next, ending notes whose gate has run
 * out and calling advanceStep when a step is due. advanceStep picks the notes with
 * collectStepNotes, times the step with stepLength and records each note's end in pending_. Times
 * are kept as samples remaining, so a note may end in a later block than it began.
 */
#include "dsp/arpeggiator.h"

#include <algorithm>
#include <cmath>

#include "dsp/effect_math.h"

namespace vzor::dsp {

namespace {

// Stands for "nothing due": it lies beyond any block length, so a pass that finds only this ends
// the block.
constexpr double kNever = 1e300;
constexpr double kDue = 0.000000001;  // a remaining time this small has run out

}  // namespace

// A beat is a quarter note here: 0.25 is 1/16, 1/6 its triplet and 0.375 its dotted form.
const std::array<double, 12> Arpeggiator::SyncNoteBeats = {
    0.0625, 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 1.5, 2.0};

void Arpeggiator::EventSink::send(int offset, bool on, int note, int channel, double velocity) {
    if (count >= max) return;
    ArpEvent& e = out[count++];
    e.offset = offset;
    e.isNoteOn = on ? 1 : 0;
    e.note = static_cast<std::uint8_t>(std::min(note, 127));
    e.channel = on ? static_cast<std::uint8_t>(channel) : 0;
    e.velocity = on ? velocity : 0.0;
}

void Arpeggiator::prepare(double sampleRate) {
    sampleRate_ = effectSampleRate(sampleRate);
    reset();
}

// Clears notes and timing only; the parameters, the tempo and the random state stay.
void Arpeggiator::reset() {
    heldCount_ = 0;
    pressCounter_ = 0;
    keysDownBits_[0] = keysDownBits_[1] = 0;
    keysDown_ = 0;
    running_ = false;
    restartPending_ = false;
    stepIndex_ = 0;
    stepCounter_ = 0;
    samplesToNextStep_ = 0.0;
    // Pending note-offs are dropped unsent: the render releases what the
    // arpeggiator left sounding when it sees the new reset count.
    pendingCount_ = 0;
    resetCount_.fetch_add(1, std::memory_order_acq_rel);
}

void Arpeggiator::setParameter(int index, double value) {
    const double v = clampUnit(value);
    switch (index) {
        case 0: mode_ = choice(v, 5); break;
        case 1: range_ = choice(v, 3) + 1; break;
        case 2: rateIndex_ = choice(v, 11); break;
        case 3: gate_ = 0.05 + 0.95 * v; break;
        // The share of a pair of steps that the first one takes: 0.5 is even, 0.75 the strongest
        // swing.
        case 4: swing_ = 0.5 + 0.25 * v; break;
        case 5: {
            const bool on = v >= 0.5;
            if (hold_ && !on) {
                // Letting go of the latch drops the notes whose keys are up.
                for (int i = heldCount_ - 1; i >= 0; --i) {
                    // The walk runs downward, so the entries that a removal moves have been
                    // checked already.
                    if (held_[static_cast<std::size_t>(i)].keyDown != 0) continue;
                    std::copy(held_.begin() + i + 1, held_.begin() + heldCount_, held_.begin() + i);
                    --heldCount_;
                }
                sortPlayedOrder();
            }
            hold_ = on;
            break;
        }
        default: break;
    }
}

void Arpeggiator::setTempo(double bpm) {
    if (bpm > 0.0) tempo_ = bpm;  // NaN and 0 keep the last tempo
}

void Arpeggiator::noteOn(int note, double velocity, int channel) {
    if (note < 0 || note > 127) return;
    velocity = clampUnit(velocity);
    channel = std::clamp(channel, 0, 15);
    // Under hold the keys that are down decide, not the latched notes: the first key after all
    // were released begins a new chord.
    const int before = hold_ ? keysDown_ : heldCount_;
    const int count0 = heldCount_;
    std::uint64_t& word = keysDownBits_[note >> 6];
    // Note 69, for example, is bit 5 of word 1. The bit test keeps a repeated note-on from
    // counting its key twice.
    const std::uint64_t bit = std::uint64_t{1} << (note & 63);
    if ((word & bit) == 0) {
        word |= bit;
        ++keysDown_;
    }
    // A new chord replaces the latched one.
    if (hold_ && before == 0) heldCount_ = 0;
    int at = 0;
    while (at < heldCount_ && held_[static_cast<std::size_t>(at)].note < note) ++at;
    if (at < heldCount_ && held_[static_cast<std::size_t>(at)].note == note) {
        // A note that is already listed keeps its place by pitch, but its new stamp moves it to
        // the end of the played order.
        HeldNote& h = held_[static_cast<std::size_t>(at)];
        h.velocity = static_cast<float>(velocity);
        h.channel = static_cast<std::uint8_t>(channel);
        h.stamp = pressCounter_++;
        h.keyDown = 1;
        sortPlayedOrder();
    } else if (heldCount_ < kMaxHeld) {
        // Opens a gap at the sorted position. With all kMaxHeld places taken the note is not
        // listed, though its key still counts as down.
        std::copy_backward(held_.begin() + at, held_.begin() + heldCount_, held_.begin() + heldCount_ + 1);
        held_[static_cast<std::size_t>(at)] = {static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(channel),
                                               static_cast<float>(velocity), pressCounter_++, 1};
        ++heldCount_;
        sortPlayedOrder();
    }
    // count0 matters under hold, when the list can be empty while a key is still down, such as one
    // pressed when the list was full.
    if (before == 0 || count0 == 0) restartPending_ = true;
}

void Arpeggiator::noteOff(int note) {
    if (note < 0 || note > 127) return;
    std::uint64_t& word = keysDownBits_[note >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (note & 63);
    if ((word & bit) != 0) {
        word &= ~bit;
        keysDown_ = std::max(keysDown_ - 1, 0);
    }
    int at = 0;
    while (at < heldCount_ && held_[static_cast<std::size_t>(at)].note != note) ++at;
    if (at == heldCount_) return;
    if (hold_) {
        // The note keeps playing while latched; the cleared flag lets setParameter drop it once
        // hold is switched off.
        held_[static_cast<std::size_t>(at)].keyDown = 0;
        return;
    }
    std::copy(held_.begin() + at + 1, held_.begin() + heldCount_, held_.begin() + at);
    --heldCount_;
    sortPlayedOrder();
}

// Must run after every change to held_, because playedOrder_ stores indices that shift with it.
// Pressing 64 and then 60 gives held_ {60, 64} and playedOrder_ {1, 0}.
void Arpeggiator::sortPlayedOrder() {
    for (int i = 0; i < heldCount_; ++i) playedOrder_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // Insertion sort: stable, and at most 16 entries.
    for (int i = 1; i < heldCount_; ++i) {
        const std::uint8_t x = playedOrder_[static_cast<std::size_t>(i)];
        int j = i;
        while (j > 0 && held_[playedOrder_[static_cast<std::size_t>(j - 1)]].stamp > held_[x].stamp) {
            playedOrder_[static_cast<std::size_t>(j)] = playedOrder_[static_cast<std::size_t>(j - 1)];
            --j;
        }
        playedOrder_[static_cast<std::size_t>(j)] = x;
    }
}

// The number of steps before the pattern repeats. Three notes over one octave give 4 in up-down
// mode (positions 0, 1, 2, 1); a chord takes one step per octave.
int Arpeggiator::stepCount() const {
    if (heldCount_ == 0) return 0;
    if (mode_ == kChord) return range_;
    const int t = heldCount_ * range_;
    if (mode_ == kUpDown) return t < 2 ? 1 : 2 * t - 2;
    return t;
}

// Returns how many notes the step plays; 0 means that its pitch lies above 127. In random mode
// each call also moves randomState_ on.
int Arpeggiator::collectStepNotes(int step, StepNote* notes) {
    const int n = heldCount_;
    if (n == 0) return 0;
    int count = 0;
    if (mode_ == kChord) {
        const int octave = step % std::max(1, range_);
        for (int i = 0; i < n; ++i) {
            const HeldNote& h = held_[static_cast<std::size_t>(i)];
            const int note = h.note + 12 * octave;
            if (note < 128) notes[count++] = {note, h.channel, h.velocity};
        }
        return count;
    }
    const int t = n * range_;
    int s = step % t;
    switch (mode_) {
        case kUpDown:
            // Up through all t positions, then down without repeating the ends.
            s = step % std::max(1, 2 * t - 2);
            if (s >= t) s = 2 * t - s - 2;
            break;
        case kRandom: {
            // A xorshift generator: a state that is not zero never becomes zero, so the seed must
            // not be 0.
            std::uint32_t x = randomState_;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            randomState_ = x;
            s = static_cast<int>(x % static_cast<std::uint32_t>(t));
            break;
        }
        default: break;
    }
    // Positions pass through all held notes before the next octave: with n = 3, position 4 is the
    // second note, one octave up. Down mode mirrors both parts.
    int octave = s / n;
    int i = s % n;
    if (mode_ == kDown) {
        octave = range_ - 1 - octave;
        i = n - 1 - i;
    } else if (mode_ == kPlayed) {
        i = playedOrder_[static_cast<std::size_t>(i)];
    }
    i = std::clamp(i, 0, n - 1);
    const HeldNote& h = held_[static_cast<std::size_t>(i)];
    const int note = h.note + 12 * octave;
    if (note >= 128) return 0;
    notes[0] = {note, h.channel, h.velocity};
    return 1;
}

double Arpeggiator::stepLength(double beat, bool transportRunning) const {
    const double beats = SyncNoteBeats[static_cast<std::size_t>(std::clamp(rateIndex_, 0, 11))];
    const double samplesPerBeat = sampleRate_ * 60.0 / bpm();
    if (!transportRunning) {
        // At 48000 Hz, 120 bpm and 1/16, a swing of 0.75 gives steps of 9000 and 3000 samples in
        // turn; 0.5 gives 6000 each.
        const double s = (stepCounter_ & 1) != 0 ? 1.0 - swing_ : swing_;
        return 2.0 * s * beats * samplesPerBeat;
    }
    // On the host's grid: steps fall on the start of each pair of note values
    // and at the swing point within it.
    // A beat position a hair before a pair's start (host positions and sums
    // of beats are rarely exact) counts as that start, as one a hair after
    // the swing point counts as past it: else a step of one sample follows.
    const double pair = 2.0 * beats;
    const double f = std::floor((beat + 0.000001) / pair);
    // For straight 1/16 at beat 0.3, the pair is 0.5 long and its swing point 0.25 has passed, so
    // the next step falls on 0.5. The shorter first step brings the pattern onto the grid.
    double next = f * pair + swing_ * pair;
    if (next <= beat + 0.000001) next = (f + 1.0) * pair;
    const double length = (next - beat) * samplesPerBeat;
    // A beat position that is not a number fails this comparison too and gets the plain note
    // length.
    return length > 0.0 ? length : beats * samplesPerBeat;
}

// The last entry fills the gap, so the list has no lasting order; loops that remove entries must
// allow for the move, and age is what tells the oldest.
void Arpeggiator::removePending(int i) {
    pending_[static_cast<std::size_t>(i)] = pending_[static_cast<std::size_t>(pendingCount_ - 1)];
    --pendingCount_;
}

void Arpeggiator::addPending(int note, bool tied, double remaining, int offset, EventSink& sink) {
    if (pendingCount_ == kMaxPending) {
        // A full list would leave the new note without its end: the oldest
        // note ends now instead and gives up its place.
        int oldest = 0;
        for (int i = 1; i < pendingCount_; ++i) {
            if (pending_[static_cast<std::size_t>(i)].age < pending_[static_cast<std::size_t>(oldest)].age) oldest = i;
        }
        sink.send(offset, false, pending_[static_cast<std::size_t>(oldest)].note, 0, 0.0);
        removePending(oldest);
    }
    pending_[static_cast<std::size_t>(pendingCount_++)] = {static_cast<std::uint8_t>(std::min(note, 127)),
                                                           static_cast<std::uint8_t>(tied ? 1 : 0),
                                                           tied ? 0.0 : remaining, pendingAge_++};
}

void Arpeggiator::advanceStep(int offset, double beat, bool transportRunning, EventSink& sink) {
    const int cycle = stepCount();
    // The tied notes of the last step end here. The list is walked upward and
    // an index is looked at again once the last entry has moved into it.
    std::uint8_t tied[kMaxPending];
    bool done[kMaxPending] = {};
    int tiedCount = 0;
    for (int i = 0; i < pendingCount_;) {
        if (pending_[static_cast<std::size_t>(i)].tied != 0) {
            // The note-offs wait until the new notes are known, since that decides whether each
            // goes before or after the note-ons.
            tied[tiedCount++] = pending_[static_cast<std::size_t>(i)].note;
            removePending(i);
        } else {
            ++i;
        }
    }
    if (cycle < 1) {
        // With nothing held the pattern stops until a noteOn asks for a restart; untied notes
        // still end by their own gate time.
        for (int k = 0; k < tiedCount; ++k) sink.send(offset, false, tied[k], 0, 0.0);
        running_ = false;
        return;
    }
    StepNote notes[kMaxHeld];
    int count = 0;
    // Steps whose pitch is out of range are skipped, for at most one cycle; if none can play, this
    // step is a rest.
    for (int k = 0; k < cycle && count == 0; ++k) {
        count = collectStepNotes(stepIndex_, notes);
        stepIndex_ = (stepIndex_ + 1) % cycle;
    }
    const double length = stepLength(beat, transportRunning);
    // Raised only after stepLength has read it, so the first step after a restart is the even one,
    // which swing lengthens.
    ++stepCounter_;
    samplesToNextStep_ = std::max(1.0, length);
    // Reached with a gate parameter of about 0.9947 or more; such notes last until the next step
    // and overlap it.
    const bool tiedNow = gate_ >= 0.995;
    const double gateLength = std::max(1.0, gate_ * samplesToNextStep_);
    // A note that plays again ends before it starts again.
    for (int k = 0; k < tiedCount; ++k) {
        for (int j = 0; j < count; ++j) {
            if (notes[j].note == tied[k]) {
                sink.send(offset, false, tied[k], 0, 0.0);
                done[k] = true;
                break;
            }
        }
    }
    for (int j = 0; j < count; ++j) {
        // The same pitch can still be sounding here, for instance after a restart, which leaves
        // pending_ as it is. Ending it first keeps its old note-off from cutting the new note
        // short.
        for (int i = pendingCount_ - 1; i >= 0; --i) {
            const PendingOff& p = pending_[static_cast<std::size_t>(i)];
            if (p.tied == 0 && p.note == notes[j].note) {
                sink.send(offset, false, p.note, 0, 0.0);
                removePending(i);
            }
        }
        sink.send(offset, true, notes[j].note, notes[j].channel, notes[j].velocity);
        addPending(notes[j].note, tiedNow, gateLength, offset, sink);
    }
    // Tied notes end after the new notes start, so that they overlap.
    for (int k = 0; k < tiedCount; ++k) {
        if (!done[k]) sink.send(offset, false, tied[k], 0, 0.0);
    }
}

// The step clock stands still while the pattern is stopped, but note ends go on counting down.
void Arpeggiator::elapse(double samples) {
    if (running_) samplesToNextStep_ -= samples;
    for (int i = 0; i < pendingCount_; ++i) {
        PendingOff& p = pending_[static_cast<std::size_t>(i)];
        if (p.tied == 0) p.remaining -= samples;
    }
}

int Arpeggiator::generateBlockEvents(int nFrames, ArpEvent* out, int maxEvents, double beatPosition,
                                     bool transportRunning) {
    if (out == nullptr || maxEvents < 1 || nFrames < 1) return 0;
    EventSink sink{out, maxEvents, 0};
    if (restartPending_) {
        running_ = true;
        restartPending_ = false;
        stepIndex_ = 0;
        stepCounter_ = 0;
        // Makes the first step due at once, at offset 0 of this block.
        samplesToNextStep_ = 0.0;
    }
    const double beatsPerSample = bpm() / 60.0 / sampleRate_;
    double pos = 0.0;
    for (int pass = 0; pass < nFrames + 136; ++pass) {
        double nextOff = kNever;
        for (int i = 0; i < pendingCount_; ++i) {
            const PendingOff& p = pending_[static_cast<std::size_t>(i)];
            if (p.tied == 0) nextOff = std::min(nextOff, p.remaining);
        }
        const double nextStep = running_ ? samplesToNextStep_ : kNever;
        const double dt = std::min(nextOff, nextStep);
        const double t = pos + dt;
        // An event exactly at nFrames belongs to the next block: its remaining time becomes 0 and
        // it is sent there at offset 0.
        if (t >= nFrames) {
            elapse(nFrames - pos);
            return sink.count;
        }
        elapse(dt);
        // Only the offset sent out is cut to a whole sample; pos and the remaining times keep
        // their fractions, so rounding does not add up over the steps.
        const int o = std::clamp(static_cast<int>(t), 0, nFrames - 1);
        bool sentOff = false;
        // Note ends come before the step at the same moment, so a note whose gate is over does not
        // overlap the new one.
        for (int i = pendingCount_ - 1; i >= 0; --i) {
            const PendingOff& p = pending_[static_cast<std::size_t>(i)];
            if (p.tied == 0 && p.remaining <= kDue) {
                sink.send(o, false, p.note, 0, 0.0);
                removePending(i);
                sentOff = true;
            }
        }
        if (running_ && samplesToNextStep_ <= kDue) {
            advanceStep(o, beatPosition + t * beatsPerSample, transportRunning, sink);
        } else if (!sentOff) {
            return sink.count;
        }
        pos = t;
    }
    return sink.count;
}

}  // namespace vzor::dsp
