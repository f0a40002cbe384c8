#include "dsp/arpeggiator.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace vzor::dsp {
namespace {

// An event at its sample position since the first block.
struct Heard {
    std::int64_t at;
    bool on;
    int note;
    int channel;
};

struct Settings {
    int mode = Arpeggiator::kUp;
    int range = 1;
    int rate = 3;  // 1/16
    double gate = 0.5;
    double swing = 0.5;
};

// Values as the slot's normalised parameters carry them.
void Apply(Arpeggiator& arp, const Settings& s) {
    arp.setParameter(0, s.mode / 5.0);
    arp.setParameter(1, (s.range - 1) / 3.0);
    arp.setParameter(2, s.rate / 11.0);
    arp.setParameter(3, (s.gate - 0.05) / 0.95);
    arp.setParameter(4, (s.swing - 0.5) / 0.25);
}

class Player {
public:
    explicit Player(const Settings& s = {}, double bpm = 120.0) {
        arp.prepare(48000.0);
        arp.setTempo(bpm);
        Apply(arp, s);
    }
    // One host block, generated as the plug-in does: in pieces of at most 64
    // frames, each with its own beat position.
    // tempoAt: a new tempo from that frame on (the host's automation inside
    // a block reaches the arpeggiator at the next piece).
    void Block(int frames, bool running = false, int tempoAt = -1, double tempo = 0.0) {
        for (int start = 0; start < frames; start += 64) {
            if (tempoAt >= 0 && start >= tempoAt && arp.tempo() != tempo) arp.setTempo(tempo);
            const double beatsPerSample = arp.tempo() / 60.0 / 48000.0;
            const int n = std::min(64, frames - start);
            ArpEvent out[Arpeggiator::kMaxEventsPerBlock];
            const int count = arp.generateBlockEvents(n, out, Arpeggiator::kMaxEventsPerBlock, beat, running);
            for (int i = 0; i < count; ++i) {
                EXPECT_GE(out[i].offset, 0);
                EXPECT_LT(out[i].offset, n);
                if (i > 0) {
                    EXPECT_GE(out[i].offset, out[i - 1].offset);
                }
                heard.push_back({clock + start + out[i].offset, out[i].isNoteOn != 0, out[i].note, out[i].channel});
            }
            EXPECT_LE(arp.pendingCount(), Arpeggiator::kMaxPending);
            beat += n * beatsPerSample;
        }
        clock += frames;
    }
    // The notes of the first `count` note-ons, rendering 512-frame blocks.
    std::vector<int> NoteOns(size_t count) {
        for (int guard = 0; OnsHeard().size() < count && guard < 10000; ++guard) Block(512);
        std::vector<int> notes = OnsHeard();
        notes.resize(std::min(notes.size(), count));
        return notes;
    }
    std::vector<int> OnsHeard() const {
        std::vector<int> notes;
        for (const Heard& h : heard) {
            if (h.on) notes.push_back(h.note);
        }
        return notes;
    }
    std::vector<std::int64_t> OnTimes() const {
        std::vector<std::int64_t> times;
        for (const Heard& h : heard) {
            if (h.on && (times.empty() || times.back() != h.at)) times.push_back(h.at);
        }
        return times;
    }

    Arpeggiator arp;
    std::vector<Heard> heard;
    std::int64_t clock = 0;
    double beat = 0.0;
};

TEST(Arpeggiator, PatternsOfTheHeldNotes) {
    const struct {
        const char* what;
        int mode, range;
        std::vector<int> pressed;
        std::vector<int> expected;
    } cases[] = {
        {"up over two octaves", Arpeggiator::kUp, 2, {60, 64}, {60, 64, 72, 76, 60, 64}},
        {"down", Arpeggiator::kDown, 2, {60, 64}, {76, 72, 64, 60, 76}},
        {"up-down turns without repeating the ends", Arpeggiator::kUpDown, 2, {60, 64},
         {60, 64, 72, 76, 72, 64, 60, 64, 72}},
        {"up-down of one note", Arpeggiator::kUpDown, 1, {60}, {60, 60, 60}},
        {"played order", Arpeggiator::kPlayed, 1, {67, 60, 64}, {67, 60, 64, 67}},
        {"played order over octaves", Arpeggiator::kPlayed, 2, {67, 60}, {67, 60, 79, 72, 67}},
        {"the octave above 127 is skipped", Arpeggiator::kUp, 2, {120}, {120, 120, 120}},
        {"random, from the fixed seed", Arpeggiator::kRandom, 2, {60, 64, 67},
         {79, 79, 67, 76, 79, 67, 64, 79}},
    };
    for (const auto& c : cases) {
        Settings s;
        s.mode = c.mode;
        s.range = c.range;
        Player p(s);
        for (int note : c.pressed) p.arp.noteOn(note, 0.8, 0);
        EXPECT_EQ(p.NoteOns(c.expected.size()), c.expected) << c.what;
    }
}

TEST(Arpeggiator, ChordPlaysEveryHeldNoteAnOctaveHigherEachStep) {
    Settings s;
    s.mode = Arpeggiator::kChord;
    s.range = 3;
    Player p(s);
    p.arp.noteOn(64, 0.5, 2);
    p.arp.noteOn(60, 1.0, 3);
    while (p.OnTimes().size() < 4) p.Block(512);
    std::map<std::int64_t, std::vector<int>> steps;
    for (const Heard& h : p.heard) {
        if (h.on) steps[h.at].push_back(h.note);
    }
    const std::vector<std::vector<int>> expected = {{60, 64}, {72, 76}, {84, 88}, {60, 64}};
    size_t k = 0;
    for (const auto& [at, notes] : steps) {
        if (k < expected.size()) {
            EXPECT_EQ(notes, expected[k]) << "step " << k;
        }
        ++k;
    }
    for (const Heard& h : p.heard) {
        if (h.on) {
            EXPECT_EQ(h.channel, h.note % 12 == 0 ? 3 : 2);  // each note keeps its key's channel
        }
    }
}

// 120 bpm at 48000 Hz, 1/16: steps of 6000 samples, gate 0.5 ends each note
// after 3000. A key pressed during block 0 starts the pattern at block 1.
TEST(Arpeggiator, TimingOfStepsAndGate) {
    Player p;
    p.Block(512);
    p.arp.noteOn(60, 1.0, 0);
    while (p.heard.size() < 3) p.Block(512);
    ASSERT_GE(p.heard.size(), 3u);
    EXPECT_EQ(p.heard[0].at, 512);  // block 1, offset 0
    EXPECT_TRUE(p.heard[0].on);
    EXPECT_EQ(p.heard[1].at, 512 + 3000);  // block 6, offset 440
    EXPECT_FALSE(p.heard[1].on);
    EXPECT_EQ(p.heard[2].at, 512 + 6000);  // block 12, offset 368
    EXPECT_TRUE(p.heard[2].on);
}

// Every rate, free-running and straight at 120 bpm: a step is its note value
// (24000 samples a beat), "1/64" to "1/2".
TEST(Arpeggiator, RatesAreNoteValuesOfTheTempo) {
    const double steps[12] = {1500, 3000, 4000, 6000, 8000, 9000, 12000, 16000, 18000, 24000, 36000, 48000};
    for (int rate = 0; rate < 12; ++rate) {
        Settings s;
        s.rate = rate;
        Player p(s);
        p.arp.noteOn(60, 1.0, 0);
        while (p.OnTimes().size() < 3) p.Block(512);
        const std::vector<std::int64_t> t = p.OnTimes();
        // 1/16T and the like are not whole samples: a step lands on the sample
        // its time falls in.
        EXPECT_NEAR(static_cast<double>(t[1] - t[0]), steps[rate], 1.0) << "rate " << rate;
        EXPECT_NEAR(static_cast<double>(t[2] - t[0]), 2 * steps[rate], 1.0) << "rate " << rate;
    }
}

TEST(Arpeggiator, FreeRunningSwingAlternatesLongAndShortSteps) {
    Settings s;
    s.swing = 0.75;
    Player p(s);
    p.arp.noteOn(60, 1.0, 0);
    while (p.OnTimes().size() < 6) p.Block(512);
    const std::vector<std::int64_t> t = p.OnTimes();
    for (size_t i = 1; i < 6; ++i) EXPECT_EQ(t[i] - t[i - 1], i % 2 == 1 ? 9000 : 3000) << i;
}

// With the transport running the steps follow the host's grid: at 1/8 a
// pair of note values is one beat, so a step at beat 3.2 is followed by one
// at 3.5 and then 4.0 (24000 samples a beat at 120 bpm).
TEST(Arpeggiator, SyncedStepsFallOnTheHostsGrid) {
    Settings s;
    s.rate = 6;  // 1/8
    Player p(s);
    p.beat = 3.2;
    p.arp.noteOn(60, 1.0, 0);
    while (p.OnTimes().size() < 4) p.Block(512, true);
    const std::vector<std::int64_t> t = p.OnTimes();
    // Beat 3.2 has no exact binary form: a grid point may land a sample early
    // or late, never further.
    EXPECT_EQ(t[0], 0);
    EXPECT_NEAR(t[1], 7200, 1);           // beat 3.5
    EXPECT_NEAR(t[2], 7200 + 12000, 1);   // beat 4.0
    EXPECT_NEAR(t[3], 7200 + 24000, 1);   // beat 4.5
    // A step a hair before a grid point (the float error of the host's
    // position) is on it: the next follows a half beat later, not at once.
    // One that is a sample or more before it is not: the grid point comes
    // that sample later.
    struct Case {
        double beat;
        std::int64_t next;
    };
    for (const Case& c : {Case{4.0 - 1e-12, 12000}, Case{4.0 - 1e-7, 12000}, Case{4.0 - 1.0 / 24000.0, 1},
                          Case{4.0 - 3.0 / 24000.0, 3}, Case{3.5 - 1e-12, 12000}}) {
        Player q(s);
        q.beat = c.beat;
        q.arp.noteOn(60, 1.0, 0);
        while (q.OnTimes().size() < 2) q.Block(512, true);
        EXPECT_EQ(q.OnTimes()[1], c.next) << c.beat;
    }
}

// Gate 1 ties each note to the next step: its note-off comes at the next
// note-on's offset, after it, except that a note that repeats ends first.
TEST(Arpeggiator, TiedNotesEndAfterTheNextNoteStartsUnlessItRepeats) {
    Settings s;
    s.gate = 1.0;
    {
        Player p(s);
        p.arp.noteOn(60, 1.0, 0);
        p.arp.noteOn(64, 1.0, 0);
        while (p.OnTimes().size() < 3) p.Block(512);
        // on 60 | on 64, off 60 | on 60, off 64
        ASSERT_GE(p.heard.size(), 5u);
        EXPECT_TRUE(p.heard[1].on && p.heard[1].note == 64);
        EXPECT_TRUE(!p.heard[2].on && p.heard[2].note == 60 && p.heard[2].at == p.heard[1].at);
        EXPECT_TRUE(p.heard[3].on && p.heard[3].note == 60);
        EXPECT_TRUE(!p.heard[4].on && p.heard[4].note == 64 && p.heard[4].at == p.heard[3].at);
    }
    {
        Player p(s);
        p.arp.noteOn(60, 1.0, 0);
        while (p.OnTimes().size() < 2) p.Block(512);
        // on 60 | off 60, on 60
        ASSERT_EQ(p.heard.size(), 3u);
        EXPECT_TRUE(!p.heard[1].on && p.heard[1].note == 60);
        EXPECT_TRUE(p.heard[2].on && p.heard[2].note == 60 && p.heard[2].at == p.heard[1].at);
    }
    {
        // A tied chord over two octaves: the old chord's note-offs come after
        // the new chord's note-ons, in no order among themselves.
        s.mode = Arpeggiator::kChord;
        s.range = 2;
        Player p(s);
        for (int note : {60, 64, 67}) p.arp.noteOn(note, 1.0, 0);
        while (p.OnTimes().size() < 2) p.Block(512);
        ASSERT_EQ(p.heard.size(), 9u);
        std::set<int> ons, offs;
        for (size_t i = 3; i < 6; ++i) ons.insert(p.heard[i].on ? p.heard[i].note : -1);
        for (size_t i = 6; i < 9; ++i) offs.insert(p.heard[i].on ? -1 : p.heard[i].note);
        EXPECT_EQ(ons, (std::set<int>{72, 76, 79}));
        EXPECT_EQ(offs, (std::set<int>{60, 64, 67}));
    }
}

TEST(Arpeggiator, HoldLatchesReplacesAndLetsGo) {
    Player p;
    p.arp.setParameter(5, 1.0);
    p.arp.noteOn(60, 1.0, 0);
    p.arp.noteOn(64, 1.0, 0);
    p.arp.noteOff(60);
    p.arp.noteOff(64);
    EXPECT_EQ(p.NoteOns(4), (std::vector<int>{60, 64, 60, 64}));  // latched
    // A new key with none down replaces the latch and restarts the pattern.
    p.arp.noteOn(67, 1.0, 0);
    p.heard.clear();
    EXPECT_EQ(p.NoteOns(2), (std::vector<int>{67, 67}));
    // Hold off drops the released notes: 67 is still down and stays.
    p.arp.noteOn(72, 1.0, 0);
    p.arp.noteOff(72);
    p.arp.setParameter(5, 0.0);
    ASSERT_EQ(p.arp.heldCount(), 1);
    EXPECT_EQ(p.arp.heldNote(0), 67);
    // Releasing it now removes it, and the next step stops the pattern.
    p.arp.noteOff(67);
    for (int i = 0; i < 30; ++i) p.Block(512);
    EXPECT_FALSE(p.arp.running());
    EXPECT_EQ(p.arp.pendingCount(), 0);
}

// New chords that restart the pattern while the last ones' long gates still
// run fill the 32 pending note-offs: the oldest notes end at once to make
// room, so the new ones keep their ends.
TEST(Arpeggiator, AFullPendingListEndsTheOldestNotes) {
    Settings s;
    s.mode = Arpeggiator::kChord;
    s.rate = 11;  // 1/2: steps of 2 s at 60 bpm, gates of nearly as long
    s.gate = 0.99;
    Player p(s, 60.0);
    for (int chord = 0; chord < 3; ++chord) {
        for (int i = 0; i < 16; ++i) p.arp.noteOn(20 + 16 * chord + i, 1.0, 0);
        p.Block(512);
        for (int i = 0; i < 16; ++i) p.arp.noteOff(20 + 16 * chord + i);
    }
    EXPECT_EQ(p.arp.pendingCount(), Arpeggiator::kMaxPending);
    // The third chord's step ended the first chord, at its own offset.
    std::set<int> ended;
    for (const Heard& h : p.heard) {
        if (!h.on && h.at == 1024) ended.insert(h.note);
    }
    std::set<int> first;
    for (int i = 0; i < 16; ++i) first.insert(20 + i);
    EXPECT_EQ(ended, first);
    for (int i = 0; i < 400; ++i) p.Block(512);
    std::map<int, int> sounding;
    for (const Heard& h : p.heard) sounding[h.note] += h.on ? 1 : -1;
    for (const auto& [note, count] : sounding) EXPECT_EQ(count, 0) << "note " << note;
}

// The caller's array bounds what one call returns; the arpeggiator moves on.
TEST(Arpeggiator, ALongBlockKeepsOnlyTheFirstEvents) {
    Settings s;
    s.mode = Arpeggiator::kChord;
    s.rate = 0;  // 1/64
    Arpeggiator arp;
    arp.prepare(48000.0);
    arp.setTempo(999.0);
    Apply(arp, s);
    for (int i = 0; i < 16; ++i) arp.noteOn(40 + i, 1.0, 0);
    std::vector<ArpEvent> out(Arpeggiator::kMaxEventsPerBlock);
    EXPECT_EQ(arp.generateBlockEvents(8192, out.data(), static_cast<int>(out.size()), 0.0, false),
              Arpeggiator::kMaxEventsPerBlock);
    EXPECT_EQ(arp.generateBlockEvents(64, nullptr, 256, 0.0, false), 0);
    EXPECT_EQ(arp.generateBlockEvents(0, out.data(), 256, 0.0, false), 0);
    EXPECT_EQ(arp.generateBlockEvents(64, out.data(), 0, 0.0, false), 0);
}

// Random notes, settings, tempos (999 bpm among them, and changes inside a
// block) and blocks of up to 8192 frames: every note-on gets its note-off,
// and nothing is left sounding once the keys are up and the last gate has
// passed.
TEST(Arpeggiator, RandomPlayLeavesNoNoteSounding) {
    std::mt19937 random(12345);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto unit = [&] { return std::uniform_real_distribution<double>(0.0, 1.0)(random); };
    for (int run = 0; run < 6; ++run) {
        Player p;
        std::set<int> down;
        bool running = false;
        for (int block = 0; block < 400; ++block) {
            const int what = uniform(0, 9);
            if (what < 4) {
                const int note = uniform(30, 110);
                p.arp.noteOn(note, unit(), uniform(0, 15));
                down.insert(note);
            } else if (what < 7 && !down.empty()) {
                auto it = down.begin();
                std::advance(it, uniform(0, static_cast<int>(down.size()) - 1));
                p.arp.noteOff(*it);
                down.erase(it);
            } else if (what == 7) {
                // The ends count most: gate 1 ties, Hold latches.
                p.arp.setParameter(uniform(0, 5), uniform(0, 2) == 0 ? uniform(0, 1) : unit());
            } else if (what == 8) {
                if (uniform(0, 3) == 0) p.arp.setParameter(2, 0.0);  // 1/64
            } else {
                running = !running;
            }
            const int frames = uniform(0, 3) == 0 ? uniform(4096, 8192) : uniform(1, 1024);
            const double tempo = uniform(0, 4) == 0 ? 999.0 : 40.0 + 200.0 * unit();
            p.Block(frames, running, uniform(0, 2) == 0 ? uniform(0, frames - 1) : -1, tempo);
        }
        for (int note : down) p.arp.noteOff(note);
        p.arp.setParameter(5, 0.0);
        for (int i = 0; i < 40; ++i) p.Block(8192, running);
        std::map<int, int> sounding;
        for (const Heard& h : p.heard) {
            if (h.on) {
                ++sounding[h.note];
            } else {
                ASSERT_GT(sounding[h.note], 0) << "a note-off without its note-on";
                --sounding[h.note];
            }
        }
        for (const auto& [note, count] : sounding) EXPECT_EQ(count, 0) << "note " << note << ", run " << run;
        EXPECT_EQ(p.arp.pendingCount(), 0);
        EXPECT_FALSE(p.arp.running());
    }
}

TEST(Arpeggiator, ResetDropsEverythingAndCountsButKeepsTheRandomSequence) {
    Settings s;
    s.mode = Arpeggiator::kRandom;
    s.range = 4;
    Player first(s);
    for (int note : {60, 62, 64, 65, 67}) first.arp.noteOn(note, 1.0, 0);
    const std::vector<int> a = first.NoteOns(8);
    const int count = first.arp.resetCount();
    first.arp.reset();
    EXPECT_EQ(first.arp.resetCount(), count + 1);
    EXPECT_EQ(first.arp.heldCount(), 0);
    EXPECT_EQ(first.arp.pendingCount(), 0);
    EXPECT_FALSE(first.arp.running());
    for (int note : {60, 62, 64, 65, 67}) first.arp.noteOn(note, 1.0, 0);
    first.heard.clear();
    const std::vector<int> b = first.NoteOns(8);
    EXPECT_NE(a, b);  // the generator ran on
    Player second(s);
    for (int note : {60, 62, 64, 65, 67}) second.arp.noteOn(note, 1.0, 0);
    EXPECT_EQ(second.NoteOns(8), a);  // a new arpeggiator starts from the seed
}

}  // namespace
}  // namespace vzor::dsp
