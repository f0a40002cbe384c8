/*
 * Drives a SingleVoiceEngine through its note, controller and parameter calls and judges it by
 * three kinds of evidence: the state of its voice slots, the register writes recorded in the
 * chips' traces, and the rendered samples. A test on writes first brings the engine to the wanted
 * state, then clears the traces, then makes the one change under test, so that what the trace
 * holds comes from that change. Table tests call Reset between cases; it restores the default
 * voice but keeps the polyphony, so a case that depends on the polyphony sets it again after the
 * Reset.
 */
#include "engine/single_voice_engine.h"

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resampler.h"

#include "chip/register_trace.h"

namespace vzor {
namespace {

// The engine can be neither copied nor moved, so the fixture holds it by pointer, and a test that
// wants a new one replaces the pointer instead of assigning to the object.
static_assert(!std::is_copy_constructible_v<SingleVoiceEngine>);
static_assert(!std::is_move_constructible_v<SingleVoiceEngine>);
static_assert(!std::is_copy_assignable_v<SingleVoiceEngine>);

using VoiceNotes = std::vector<std::pair<int, int>>;  // (voice, note)

// GoogleTest builds a new fixture for each test, so a test starts with a newly made engine and
// nothing carries over from the test before.
class Engine : public ::testing::Test {
 protected:
  std::unique_ptr<SingleVoiceEngine> engine = std::make_unique<SingleVoiceEngine>();
  std::vector<float> left, right;

  // Replaces the earlier block: after two calls the vectors hold the samples of the second one,
  // starting again at index 0.
  void Render(int n) {
    left.assign(n, 0.0f);
    right.assign(n, 0.0f);
    engine->Render(left.data(), right.data(), n);
  }
  // Lists voices in rising index order, so an expected list must be in that order too. A voice
  // held just by the pedal counts as busy and still shows its note.
  VoiceNotes Busy() const {
    VoiceNotes busy;
    for (int v = 0; v < engine->voice_count(); ++v) {
      if (engine->slot(v).Busy()) busy.emplace_back(v, engine->slot(v).note);
    }
    return busy;
  }
  // Key entries with at least one key bit on chip 0, channel 0.
  int KeyOnsOfVoice0() {
    int count = 0;
    const RegisterTrace& trace = engine->chip(0).trace();
    for (size_t i = 0; i < trace.size(); ++i) {
      // The entry for channel c is kTraceKeyEntry + c, so this comparison admits channel 0 alone;
      // a value of 0 is a key-off and is not counted.
      if (trace[i].reg == kTraceKeyEntry && trace[i].value != 0) ++count;
    }
    return count;
  }
  // Empties all four chips, whether or not the current polyphony uses them.
  void ClearTraces() {
    for (int c = 0; c < 4; ++c) engine->chip(c).trace().Clear();
  }
  // These two are members so that they can work on the fixture's engine; the tests that call them
  // put in a new engine before each call.
  void CheckChunkInvariance(int wave);
  void CheckAmLead(int wave, int speed);
};

TEST_F(Engine, PolyphonyChoosesTheChipCount) {
  // Pairs of polyphony and expected chips, at 8 voices a chip rounded up: 9 needs 2 chips, 17
  // needs 3. Below 1 one chip stays, above 32 four. The two extremes of int are there because
  // rounding up by adding 7 before clamping would overflow at 2147483647; the lowest int is
  // written as a difference because its digits alone do not fit in an int.
  const int cases[][2] = {{8, 1},    {9, 2}, {16, 2}, {17, 3},  {24, 3},
                          {25, 4},   {32, 4}, {1000, 4}, {1, 1}, {0, 1},
                          {-5, 1},   {2147483647, 4}, {-2147483647 - 1, 1}};
  for (const auto& c : cases) {
    engine->SetPolyphony(c[0]);
    EXPECT_EQ(engine->active_chips(), c[1]) << c[0];
  }
}

// Changing the polyphony frees the voices but must carry the settings over. The delay is checked
// twice because the ramp keeps its own: a voice value that survived without reaching the ramp
// would leave the next note with full LFO depth.
TEST_F(Engine, PolyphonyChangeKeepsTheVoiceControllersAndLfoDelay) {
  engine->SetVoiceParam(kLfoDelay, 99);
  engine->SetVoiceParam(kAlgorithm, 4);
  engine->SetMasterTune(30.0);
  engine->NoteOn(60, 100);
  engine->SetPolyphony(16);
  EXPECT_EQ(engine->voice()[kAlgorithm], 4);
  EXPECT_EQ(engine->master_tune(), 30.0);
  EXPECT_TRUE(Busy().empty());
  // The restored delay reaches the ramp: the next key-on fades the LFO in.
  EXPECT_EQ(engine->delay_ramp().delay(), 99);
  engine->NoteOn(60, 100);
  EXPECT_EQ(engine->delay_ramp().depth_scale(), 0);
}

enum Kind { kOn, kOff, kPedalDown, kPedalUp };
// The note means nothing for the two pedal events, which leave it at 0.
struct Event {
  Kind kind;
  int note = 0;
};

// A negative note in the busy list marks a voice that must be free; the test drops such entries
// before it compares.
struct AllocationCase {
  const char* what;
  int polyphony;
  std::vector<Event> events;
  VoiceNotes busy;
};

std::vector<Event> Ons(int first, int count) {
  std::vector<Event> events;
  for (int i = 0; i < count; ++i) events.push_back({kOn, first + i});
  return events;
}

std::vector<Event> Then(std::vector<Event> a, const std::vector<Event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What Ons with the same arguments leaves behind on an engine with enough voices and no earlier
// notes: voice i takes the i-th note.
VoiceNotes Filled(int first, int count) {
  VoiceNotes busy;
  for (int i = 0; i < count; ++i) busy.emplace_back(i, first + i);
  return busy;
}

// Changes an entry that is already in the list and adds none, so a voice missing from it stays
// missing. Passing a negative note turns the entry into a free voice.
VoiceNotes With(VoiceNotes busy, int voice, int note) {
  for (auto& [v, n] : busy) {
    if (v == voice) n = note;
  }
  return busy;
}

TEST_F(Engine, AllocatesTheOldestFreeVoiceElseStealsTheOldestBusy) {
  // Age goes by note-on, not by release. In the case of released voices, notes 60 to 67 sit in
  // voices 0 to 7; note 62 is let go first and frees voice 2, then 61 frees voice 1, yet 72 goes
  // to voice 1 because its note began earlier. Voice 2 stays free, written as note -2.
  const AllocationCase cases[] = {
      {"eight notes fill one chip in order", 8, Ons(60, 8), Filled(60, 8)},
      {"a ninth note steals the oldest note-on", 8, Then(Ons(60, 8), {{kOn, 72}}),
       With(Filled(60, 8), 0, 72)},
      {"a tenth steals the next oldest", 8, Then(Ons(60, 8), {{kOn, 72}, {kOn, 73}}),
       With(With(Filled(60, 8), 0, 72), 1, 73)},
      {"released voices come back oldest first", 8,
       Then(Ons(60, 8), {{kOff, 62}, {kOff, 61}, {kOn, 72}}),
       With(With(Filled(60, 8), 1, 72), 2, -2)},
      {"a voice held only by the pedal yields to a free one", 8,
       {{kPedalDown}, {kOn, 60}, {kOff, 60}, {kOn, 61}}, {{0, 60}, {1, 61}}},
      {"a pedal-held voice is stolen when nothing is free", 8,
       Then(Then({{kPedalDown}}, Ons(60, 8)), {{kOff, 60}, {kOn, 72}}), With(Filled(60, 8), 0, 72)},
      {"the same note twice takes two voices; a note-off releases the older", 8,
       {{kOn, 60}, {kOn, 60}, {kOff, 60}}, {{1, 60}}},
      {"pedal up frees only sustained voices", 8,
       {{kPedalDown}, {kOn, 60}, {kOn, 62}, {kOff, 60}, {kPedalUp}}, {{1, 62}}},
      {"a note-off of a note nobody holds does nothing", 8, {{kOn, 60}, {kOff, 61}}, {{0, 60}}},
      {"notes outside 0..127 are ignored", 8, {{kOn, 128}, {kOn, -1}}, {}},
      {"sixteen voices use the second chip", 16, Ons(40, 16), Filled(40, 16)},
      {"with sixteen voices the seventeenth steals voice 0", 16, Then(Ons(40, 16), {{kOn, 90}}),
       With(Filled(40, 16), 0, 90)},
      {"thirty-two voices fill all four chips; the next steals voice 0", 32,
       Then(Ons(40, 32), {{kOn, 100}}), With(Filled(40, 32), 0, 100)},
  };
  for (const AllocationCase& c : cases) {
    // A case may end with the pedal down, and the next must begin with it up: the case with the
    // same note twice expects its note-off to free a voice at once. Voice ages must start over
    // too, or the first note would not land in voice 0.
    engine->Reset();
    engine->SetPolyphony(c.polyphony);
    for (const Event& e : c.events) {
      switch (e.kind) {
        case kOn: engine->NoteOn(e.note, 100); break;
        case kOff: engine->NoteOff(e.note); break;
        case kPedalDown: engine->SetSustain(true); break;
        case kPedalUp: engine->SetSustain(false); break;
      }
    }
    VoiceNotes expected;
    for (auto [v, n] : c.busy) {
      // Voices marked free with a negative note are left out, as Busy() does not report them.
      if (n >= 0) expected.emplace_back(v, n);
    }
    EXPECT_EQ(Busy(), expected) << c.what;
  }
}

// Eight notes fill the eight voices, so note 72 has to take voice 0 while its key is still down.
// The trace must show value 0 first and then 15, all four key bits; with the key-off missing or
// late, the new note would not get a clean start.
TEST_F(Engine, StealingKeysTheVoiceOffBeforeTheNewKeyOn) {
  for (int n = 60; n < 68; ++n) engine->NoteOn(n, 100);
  ClearTraces();
  engine->NoteOn(72, 100);
  const RegisterTrace& trace = engine->chip(0).trace();
  std::vector<int> keys;
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].reg == kTraceKeyEntry) keys.push_back(trace[i].value);
  }
  EXPECT_EQ(keys, (std::vector<int>{0, 15}));
}

// Switches the voice to mono before each test. Calling Reset inside such a test would undo this,
// since it brings back the default voice, which is poly. Mono notes play on voice 0, so that is
// the slot to look at.
class Mono : public Engine {
 protected:
  void SetUp() override { engine->SetVoiceParam(kPolyMono, 1); }
  int Sounding() const { return engine->slot(0).note; }
};

TEST_F(Mono, AscendingStackKeepsTheHighestKey) {
  engine->NoteOn(60, 100);  // C4
  engine->NoteOn(64, 90);   // E4 above: ascending, E4 sounds as a legato note
  EXPECT_EQ(Sounding(), 64);
  // A legato key changes the note but not how the voice was struck: the velocity stays at the
  // first key's 100, not 90, and key_on_note stays at 60.
  EXPECT_EQ(engine->slot(0).velocity, 100);
  EXPECT_EQ(engine->slot(0).key_on_note, 60);
  // The held keys are now 60, 62 and 64 in order of pitch. The new key takes its place below the
  // top and waits there until 64 is released.
  engine->NoteOn(62, 100);  // D4 below the top
  EXPECT_EQ(Sounding(), 64);
  ClearTraces();
  engine->NoteOff(64);  // the top goes: D4 sounds without a new key-on
  EXPECT_EQ(Sounding(), 62);
  EXPECT_EQ(engine->slot(0).pitch, 62.0);
  EXPECT_EQ(KeyOnsOfVoice0(), 0);
  EXPECT_TRUE(engine->slot(0).gate);
  engine->NoteOff(60);  // not the top: nothing changes
  EXPECT_EQ(Sounding(), 62);
  engine->NoteOff(62);  // the last key releases
  EXPECT_TRUE(Busy().empty());
  EXPECT_EQ(engine->mono_count(), 0);
  // Only voice 0 ever plays.
  for (int v = 1; v < 8; ++v) EXPECT_FALSE(engine->slot(v).started);
}

TEST_F(Mono, DescendingStackKeepsTheLowestKey) {
  engine->NoteOn(64, 100);
  // The second key settles the direction: it lies below the first, so from here the lowest key
  // sounds. Key 62 then falls between 60 and 64 and takes over once 60 is gone, ahead of 64.
  engine->NoteOn(60, 100);  // below: descending
  EXPECT_EQ(Sounding(), 60);
  engine->NoteOn(62, 100);
  EXPECT_EQ(Sounding(), 60);
  engine->NoteOff(60);
  EXPECT_EQ(Sounding(), 62);
}

// The stack holds eight keys. With 60 to 67 held, key 80 pushes out 60 and leaves 61 at index 0,
// the bottom. Key 40 would itself be the new bottom, so it is the one left out, and the stack
// stays as it was.
TEST_F(Mono, NinthKeyDropsTheBottomOrIsNotStored) {
  for (int n = 60; n < 68; ++n) engine->NoteOn(n, 100);
  engine->NoteOn(80, 100);  // above all: the bottom key goes
  EXPECT_EQ(Sounding(), 80);
  EXPECT_EQ(engine->mono_count(), 8);
  EXPECT_EQ(engine->mono_key(0), 61);
  engine->NoteOn(40, 100);  // below all: not stored
  EXPECT_EQ(Sounding(), 80);
  EXPECT_EQ(engine->mono_key(0), 61);
  EXPECT_EQ(engine->mono_count(), 8);
}

TEST_F(Mono, LegatoNotesKeyOnceAndRestartNothing) {
  engine->NoteOn(60, 100);
  engine->NoteOn(67, 100);
  engine->NoteOn(72, 100);
  EXPECT_EQ(KeyOnsOfVoice0(), 1);
  // Released from the top down, the keys hand the voice to one another without keying it. The last
  // note-off empties the stack, and that makes 65 a fresh key. The trace is not cleared in
  // between, so the 2 counts key-ons from the start of the test.
  engine->NoteOff(72);
  engine->NoteOff(67);
  engine->NoteOff(60);
  engine->NoteOn(65, 100);  // a fresh key again
  EXPECT_EQ(KeyOnsOfVoice0(), 2);
  EXPECT_EQ(engine->slot(0).key_on_note, 65);
}

TEST_F(Mono, SustainedVoiceIsKeyedOffBeforeAFreshKey) {
  engine->SetSustain(true);
  engine->NoteOn(60, 100);
  engine->NoteOff(60);
  EXPECT_TRUE(engine->slot(0).sustained);
  ClearTraces();
  // No key is held any more, so 62 is fresh and not legato, although the pedal still keeps voice 0
  // sounding. The voice therefore needs the same key-off before key-on as a stolen one, and the
  // new key ends its sustained state.
  engine->NoteOn(62, 100);
  const RegisterTrace& trace = engine->chip(0).trace();
  std::vector<int> keys;
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].reg == kTraceKeyEntry) keys.push_back(trace[i].value);
  }
  EXPECT_EQ(keys, (std::vector<int>{0, 15}));
  EXPECT_EQ(Sounding(), 62);
  EXPECT_FALSE(engine->slot(0).sustained);
}

// Notes held in poly mode when the voice turns mono must still be released
// by their note-offs, even while mono keys are held.
TEST_F(Engine, PolyNotesHeldAcrossASwitchToMonoStillRelease) {
  engine->NoteOn(60, 100);
  engine->NoteOn(64, 100);
  // The switch itself releases nothing: voice 0 still holds 60 and voice 1 holds 64. Note 64 was
  // not pressed in mono, so its note-off has to be matched against the voices and not just the
  // mono keys.
  engine->SetVoiceParam(kPolyMono, 1);
  engine->NoteOn(67, 100);  // voice 0 becomes the mono voice
  engine->NoteOff(64);
  EXPECT_EQ(Busy(), (VoiceNotes{{0, 67}}));
  engine->NoteOff(30);  // held by nobody: nothing
  EXPECT_EQ(Busy(), (VoiceNotes{{0, 67}}));
}

TEST_F(Mono, PolyMonoChangeEmptiesTheStack) {
  engine->NoteOn(60, 100);
  engine->NoteOn(64, 100);
  engine->SetVoiceParam(kPolyMono, 0);
  EXPECT_EQ(engine->mono_count(), 0);
}

// Whether a note-on restarted the synced LFO (its positions written at
// once) and the delay ramp (countdown from the top), and whether the depth
// registers were rewritten.
TEST_F(Engine, FreshKeysRestartTheSyncedLfoAndTheDelayRamp) {
  const struct {
    const char* what;
    int poly_mono, wave, sync;
    // True when note 48 is already held as note 60 arrives. That makes 60 legato in mono; in poly
    // it is just an earlier note that has already restarted the ramp.
    bool legato;
    bool lfo_restarts, depth_written;
  } cases[] = {
      {"poly note, synced saw", 0, 0, 1, false, true, true},
      {"poly note, sync off", 0, 0, 0, false, false, true},
      {"poly note, synced noise never restarts", 0, 3, 1, false, false, true},
      {"second poly note: depth already 0, not rewritten", 0, 2, 1, true, true, false},
      {"fresh mono key", 1, 1, 1, false, true, true},
      {"legato mono key restarts nothing", 1, 1, 1, true, false, false},
  };
  for (const auto& c : cases) {
    engine->Reset();
    engine->SetVoiceParam(kPolyMono, c.poly_mono);
    engine->SetVoiceParam(kLfoWave, c.wave);
    engine->SetVoiceParam(kLfoSync, c.sync);
    engine->SetVoiceParam(kLfoSpeed, 99);
    engine->SetVoiceParam(kLfoDelay, 30);  // 336 a tick
    if (c.legato) engine->NoteOn(48, 100);
    // A tick is 584 samples, so 1000 samples hold one. After an earlier note the countdown is then
    // 16384 - 336 = 16048, still above 0 with the depth at 0. A second poly note puts the
    // countdown back but finds the depth unchanged, hence no depth write in that case.
    Render(1000);  // one tick of the ramp, many LFO steps
    const int countdown = engine->delay_ramp().countdown();
    ClearTraces();
    engine->NoteOn(60, 100);
    bool lfo_written = false, depth_written = false;
    const RegisterTrace& trace = engine->chip(0).trace();
    for (size_t i = 0; i < trace.size(); ++i) {
      lfo_written = lfo_written || trace[i].reg == kTraceLfoPm;
      depth_written = depth_written || trace[i].reg == 0x19;
    }
    EXPECT_EQ(lfo_written, c.lfo_restarts) << c.what;
    if (c.lfo_restarts) {
      // A restart puts the position at 255, and waves other than noise apply the complement, 255 -
      // 255 = 0.
      EXPECT_EQ(engine->lfo().position(), 255) << c.what;
      EXPECT_EQ(engine->lfo().applied_pm(), 0) << c.what;
    }
    EXPECT_EQ(depth_written, c.depth_written) << c.what;
    const bool mono_legato = c.poly_mono == 1 && c.legato;
    // A legato key must leave the countdown where it stood before the note, while the other cases
    // begin again from the top.
    EXPECT_EQ(engine->delay_ramp().countdown(), mono_legato ? countdown : 16384) << c.what;
  }
}

TEST_F(Engine, AllNotesOffKeysOffEveryActiveVoiceAndEmptiesTheMonoStack) {
  engine->SetPolyphony(16);
  engine->SetSustain(true);
  // Notes 40 to 51 take all of chip 0 and the first four voices of chip 1. The pedal stays down
  // throughout, so it must not hold back the release.
  for (int n = 40; n < 52; ++n) engine->NoteOn(n, 100);
  for (int n = 40; n < 44; ++n) engine->NoteOff(n);  // held by the pedal
  ClearTraces();
  engine->AllNotesOff();
  EXPECT_TRUE(Busy().empty());
  for (int v = 0; v < 16; ++v) EXPECT_EQ(engine->slot(v).note, -1) << v;
  for (int c = 0; c < 2; ++c) {
    // Both chips must show a key-off on all eight channels, also on the four of chip 1 that played
    // nothing. A set is used so that a channel keyed off twice counts once.
    std::set<int> keyed_off;
    const RegisterTrace& trace = engine->chip(c).trace();
    for (size_t i = 0; i < trace.size(); ++i) {
      if (trace[i].reg >= kTraceKeyEntry && trace[i].reg < kTraceKeyEntry + 8 &&
          trace[i].value == 0) {
        keyed_off.insert(trace[i].reg - kTraceKeyEntry);
      }
    }
    EXPECT_EQ(keyed_off.size(), 8u) << "chip " << c;
  }
  engine->SetSustain(false);
  engine->SetVoiceParam(kPolyMono, 1);
  engine->NoteOn(60, 100);
  engine->NoteOn(64, 100);
  engine->AllNotesOff();
  EXPECT_EQ(engine->mono_count(), 0);
  ClearTraces();
  // Had the stack kept 60 or 64, this key would pass for legato and would not key the voice.
  engine->NoteOn(62, 100);  // a fresh key again, not legato
  EXPECT_EQ(KeyOnsOfVoice0(), 1);
}

TEST_F(Engine, TransposeFoldsNotesIntoTheChipRange) {
  // Each row is transpose, note and expected result, where transpose 24 leaves note 60 alone. The
  // result differs from note + transpose - 24 by whole octaves, not necessarily by the fewest: 5
  // goes up one to 17, while 100 with transpose 48 makes 124 and comes down four to 76.
  const int cases[][3] = {{24, 5, 17}, {48, 100, 76}, {24, 60, 60}, {0, 10, 46}, {24, 120, 108}};
  for (const auto& c : cases) {
    engine->SetVoiceParam(kTranspose, c[0]);
    EXPECT_EQ(engine->FoldNote(c[1]), c[2]) << c[0] << " " << c[1];
  }
}

// Glide time in samples until the voice reaches its target.
int GlideSamples(SingleVoiceEngine& e, int from, int to) {
  // Needs a new or reset engine. The first note takes voice 0 and leaves its pitch as the starting
  // point; the second takes voice 1, which has been free for longer, so slot 1 is the one that
  // glides.
  e.NoteOn(from, 100);
  e.NoteOff(from);
  e.NoteOn(to, 100);
  // A fresh engine's control tick counter is at 0, so every glide starts
  // alike: from the last pitch, on a tick boundary, moving only on ticks.
  std::vector<float> l(1), r(1);
  int samples = 0;
  while (e.slot(1).pitch != e.slot(1).target) {
    // Rendering one sample at a time makes the count exact to the sample.
    e.Render(l.data(), r.data(), 1);
    ++samples;
    // Gives up after about ten seconds of sound, so that a glide that does not arrive fails the
    // test instead of hanging it.
    if (samples > 10 * 55930) return -1;
  }
  return samples;
}

TEST_F(Engine, PortamentoTime50GlidesAnOctaveIn47And42Ticks) {
  engine->SetVoiceParam(kPortamentoTime, 50);
  const int up = GlideSamples(*engine, 60, 72);
  // The time is a whole number of ticks because the pitch moves on ticks alone: 47 x 584 = 27448
  // samples. The same octave downwards takes five ticks fewer.
  EXPECT_EQ(up, 47 * 584);
  EXPECT_NEAR(up / Resampler::kChipRate * 1000.0, 490.8, 0.05);
  // Reset puts voice order and tick phase back to where GlideSamples needs them, but also clears
  // the portamento time, which must be set again.
  engine->Reset();
  engine->SetVoiceParam(kPortamentoTime, 50);
  const int down = GlideSamples(*engine, 72, 60);
  EXPECT_EQ(down, 42 * 584);
  EXPECT_NEAR(down / Resampler::kChipRate * 1000.0, 438.5, 0.05);
}

TEST_F(Engine, PortamentoTime99MovesOneStepPerTickBelowFourSemitones) {
  engine->SetVoiceParam(kPortamentoTime, 99);
  engine->NoteOn(60, 100);
  engine->NoteOff(60);
  engine->NoteOn(63, 100);
  Render(584);
  // Multiples of 1/256 are exact in a double, so eleven steps add up with no rounding error.
  EXPECT_DOUBLE_EQ(engine->slot(1).pitch, 60.0 + 1.0 / 256.0);
  Render(584 * 10);
  EXPECT_DOUBLE_EQ(engine->slot(1).pitch, 60.0 + 11.0 / 256.0);
}

TEST_F(Engine, PortamentoSwitchOffJumpsGlidingVoicesToTheirTargets) {
  engine->SetVoiceParam(kPortamentoTime, 80);
  engine->NoteOn(48, 100);
  engine->NoteOn(72, 100);  // starts from the last pitch, 48
  Render(584 * 3);
  ASSERT_NE(engine->slot(1).pitch, 72.0);
  // The switch acts on glides under way, not just on later notes: voice 1 has gone three ticks
  // from 48 and must now be at 72 without another render.
  engine->SetPortamentoSwitch(false);
  EXPECT_EQ(engine->slot(1).pitch, 72.0);
  engine->NoteOn(60, 100);  // the switch is off: no glide
  EXPECT_EQ(engine->slot(2).pitch, 60.0);
}

TEST_F(Engine, FingeredMonoPortamentoGlidesOnlyLegatoAndIgnoresTheSwitch) {
  engine->SetVoiceParam(kPolyMono, 1);
  engine->SetVoiceParam(kPortamentoMode, 1);
  engine->SetVoiceParam(kPortamentoTime, 60);
  engine->NoteOn(48, 100);
  EXPECT_EQ(engine->slot(0).pitch, 48.0);  // fresh key: no glide
  engine->NoteOn(60, 100);
  EXPECT_EQ(engine->slot(0).pitch, 48.0);  // legato: glides from 48
  EXPECT_EQ(engine->slot(0).target, 60.0);
  // In this mode the switch must not cut the glide short; otherwise the pitch would jump to 60
  // here, as it does in full time mode.
  engine->SetPortamentoSwitch(false);
  EXPECT_EQ(engine->slot(0).pitch, 48.0);
  Render(584 * 2);
  EXPECT_GT(engine->slot(0).pitch, 48.0);
}

// Releasing the sounding top key of a mono voice: the next key takes over
// at once or glides there, as the portamento mode and switch say.
TEST_F(Engine, MonoTopKeyReleaseJumpsOrGlidesToTheNextKey) {
  // The note and the target change at once in all the cases; the pitch right after the note-off
  // tells a jump, 60, from a glide that has yet to move, 67. No case may key the voice again.
  const struct {
    const char* what;
    int time, mode;
    bool switch_on, jumps;
  } cases[] = {
      {"no portamento time", 0, 0, true, true},
      {"full time, switch on", 40, 0, true, false},
      {"full time, switch off", 40, 0, false, true},
      {"fingered ignores the switch", 40, 1, false, false},
      {"fingered, switch on", 40, 1, true, false},
  };
  for (const auto& c : cases) {
    engine->Reset();
    engine->SetVoiceParam(kPolyMono, 1);
    engine->SetVoiceParam(kPortamentoMode, c.mode);
    engine->SetVoiceParam(kPortamentoTime, c.time);
    engine->SetPortamentoSwitch(c.switch_on);
    engine->NoteOn(60, 100);
    engine->NoteOn(67, 100);
    // If the first glide were still running, the pitch at the release would lie between the keys
    // and the check for a jump would mean nothing.
    Render(584 * 100);  // any glide up to 67 is over
    ASSERT_EQ(engine->slot(0).pitch, 67.0) << c.what;
    ClearTraces();
    engine->NoteOff(67);
    EXPECT_EQ(engine->slot(0).note, 60) << c.what;
    EXPECT_EQ(engine->slot(0).target, 60.0) << c.what;
    EXPECT_EQ(engine->slot(0).pitch, c.jumps ? 60.0 : 67.0) << c.what;
    EXPECT_EQ(KeyOnsOfVoice0(), 0) << c.what;
  }
  // Full time mode glides a fresh key too, from the last pitch.
  engine->Reset();
  engine->SetVoiceParam(kPolyMono, 1);
  engine->SetVoiceParam(kPortamentoTime, 40);
  engine->NoteOn(48, 100);
  engine->NoteOff(48);
  engine->NoteOn(60, 100);
  EXPECT_EQ(engine->slot(0).pitch, 48.0);
  EXPECT_EQ(engine->slot(0).target, 60.0);
}

TEST_F(Engine, SetVoiceParamIgnoresIndicesOutsideTheVoiceAndClampsValues) {
  const VoiceParams before = engine->voice();
  engine->SetVoiceParam(-1, 5);
  engine->SetVoiceParam(104, 5);
  EXPECT_EQ(engine->voice(), before);
  // Limits belong to the single value: the algorithm stops at 7, and a release rate has a lower
  // limit of 1, so 0 is raised.
  engine->SetVoiceParam(kAlgorithm, 99);
  EXPECT_EQ(engine->voice()[kAlgorithm], 7);
  engine->SetVoiceParam(OperatorParamIndex(1, kOpReleaseRate), 0);
  EXPECT_EQ(engine->voice()[OperatorParamIndex(1, kOpReleaseRate)], 1);
}

TEST_F(Engine, ResetRestoresTheDefaultVoiceAndSilence) {
  engine->SetVoiceParam(kAlgorithm, 7);
  engine->SetPolyphony(16);
  engine->NoteOn(60, 100);
  engine->SetMasterTune(10.0);
  engine->Reset();
  VoiceParams defaults{};
  DefaultVoiceParams(defaults);
  EXPECT_EQ(engine->voice(), defaults);
  EXPECT_EQ(engine->active_chips(), 2);  // polyphony is the plug-in's to re-apply
  EXPECT_TRUE(Busy().empty());
  EXPECT_EQ(engine->master_tune(), 0.0);
  // The note was still held when Reset came, so exact zeros show that it left no tail in the chips
  // or in the stages after them.
  Render(2000);
  for (float s : left) ASSERT_EQ(s, 0.0f);
}

// Runs end at chunk boundaries only; the LFO, its delay ramp and portamento
// must not notice where the host cut the blocks.
TEST_F(Engine, RandomChunksRenderTheSameSamplesAsOneCall) {
  for (const int wave : {2, 3}) {  // triangle, and the noise wave's own step path
    SCOPED_TRACE(wave);
    // The engine used for comparison is newly made as well, so both have to start from the same
    // state.
    engine = std::make_unique<SingleVoiceEngine>();
    CheckChunkInvariance(wave);
  }
}

void Engine::CheckChunkInvariance(int wave) {
  // Both engines get exactly this setup. The pitch and amplitude depths, their sensitivities and
  // the AM enable of operator 1 are all set so that LFO timing shows in the samples, and not just
  // in registers.
  auto play = [wave](SingleVoiceEngine& e) {
    e.SetVoiceParam(kLfoSpeed, 70);
    e.SetVoiceParam(kLfoWave, wave);
    // Delay 20: 496 a tick, so the first note's countdown ends after 34
    // ticks and its ramp reaches full depth 33 ticks later, before the
    // middle note restarts it.
    e.SetVoiceParam(kLfoDelay, 20);
    e.SetVoiceParam(kLfoPitchModDepth, 60);
    e.SetVoiceParam(kLfoAmpModDepth, 80);
    e.SetVoiceParam(kPitchModSensitivity, 5);
    e.SetVoiceParam(kAmpModSensitivity, 3);
    e.SetVoiceParam(OperatorParamIndex(1, kOpAmplitudeModEnable), 1);
    e.SetVoiceParam(kLfoSync, 1);
    e.SetVoiceParam(kPortamentoTime, 40);
    // The wheel makes the LFO heard while the delay still holds it back.
    e.SetVoiceParam(kModWheelAmplitude, 40);
    e.SetModWheel(0.5);
    // Comes before the notes, because a change of polyphony frees the voices.
    e.SetPolyphony(16);
    e.NoteOn(50, 100);
    e.NoteOn(62, 90);
  };
  constexpr int kTotal = 60000;
  SingleVoiceEngine& whole = *engine;
  auto chunked = std::make_unique<SingleVoiceEngine>();
  play(whole);
  play(*chunked);
  std::vector<float> wl(kTotal), wr(kTotal), cl(kTotal), cr(kTotal);
  // A note in the middle, at the same sample in both.
  constexpr int kMiddle = 45000;
  whole.Render(wl.data(), wr.data(), kMiddle);
  whole.NoteOn(70, 100);
  whole.Render(wl.data() + kMiddle, wr.data() + kMiddle, kTotal - kMiddle);
  // The fixed seed gives the same sizes in each run, so a failure can be repeated. Sizes from 1 to
  // 700 fall on both sides of the 584-sample tick.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> size(1, 700);
  bool noted = false;
  for (int done = 0; done < kTotal;) {
    int n = std::min(size(random), kTotal - done);
    // Cuts the chunk that would pass the middle so that it ends exactly there. With done at 44800
    // and n at 500, for example, n becomes 200.
    if (!noted && done + n > kMiddle) n = kMiddle - done;
    if (!noted && done == kMiddle) {
      chunked->NoteOn(70, 100);
      noted = true;
      // Goes round again without advancing, to draw a new size; noted is set by now, so this
      // branch is not entered twice.
      continue;
    }
    chunked->Render(cl.data() + done, cr.data() + done, n);
    done += n;
  }
  ASSERT_TRUE(noted);
  // The first sample that differs, kTotal when none does.
  const auto first_difference = [](const std::vector<float>& a, const std::vector<float>& b) {
    // Both vectors have the same length, which this form of std::mismatch needs. Reporting an
    // index instead of plain equality makes a failure show where the two renders part.
    return std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
  };
  EXPECT_EQ(first_difference(wl, cl), kTotal);
  EXPECT_EQ(first_difference(wr, cr), kTotal);
  // The test is only worth something if the signal moves.
  EXPECT_NE(*std::max_element(wl.begin(), wl.end()), 0.0f);
}

void Engine::CheckAmLead(int wave, int speed) {
  engine->SetVoiceParam(kLfoWave, wave);
  engine->SetVoiceParam(kLfoSpeed, speed);
  engine->SetVoiceParam(kLfoPitchModDepth, 50);
  // The parameter calls above write positions of their own, which must not be counted as steps.
  ClearTraces();
  // Room for 40 steps of 16 samples. The check below asks for 30 changes and not 40, since the
  // noise wave can step to the position it already has, and that leaves no change to record.
  Render(16 * 40);
  const RegisterTrace& trace = engine->chip(0).trace();
  std::vector<uint64_t> am_changes, pm_changes;
  // Applied when the wave was set: 0 (the complement of 255), or the noise
  // wave's own 255.
  int am = wave == 3 ? 255 : 0, pm = am;
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].reg == kTraceLfoAm) {
      // The trace may repeat a position, so a sample is noted when the value differs from the last
      // one seen.
      if (trace[i].value != am) am_changes.push_back(trace[i].sample);
      am = trace[i].value;
    } else if (trace[i].reg == kTraceLfoPm) {
      if (trace[i].value != pm) pm_changes.push_back(trace[i].sample);
      pm = trace[i].value;
    }
  }
  ASSERT_GE(pm_changes.size(), 30u);
  // The changes are paired by index below, so one missing or extra entry would shift all later
  // pairs.
  ASSERT_EQ(am_changes.size(), pm_changes.size());
  for (size_t i = 0; i < pm_changes.size(); ++i) {
    EXPECT_EQ(pm_changes[i] % 16, 0u);
    // A step at sample 32, for instance, must show its AM value at 27 and its PM value at 32.
    EXPECT_EQ(am_changes[i] + 5, pm_changes[i]) << i;
  }
}

// The AM position of an LFO step reaches the chips 5 samples before the PM
// position, which changes at the step itself. For the noise wave the AM
// position is the one the coming step will draw from the noise register,
// worked out ahead of it.
TEST_F(Engine, LfoAmPositionLeadsThePmPositionByFiveSamples) {
  // Speed 60, rate 231, and the noise wave's speed 87, 87 x 660 >> 8 = 224:
  // both steps of 2^(18 - 14) = 16 samples.
  const int cases[][2] = {{0, 60}, {3, 87}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    // A new engine begins counting samples at 0, and that is what puts the steps on multiples of
    // 16.
    engine = std::make_unique<SingleVoiceEngine>();
    CheckAmLead(c[0], c[1]);
  }
}

}  // namespace
}  // namespace vzor

namespace vzor {
namespace {

using Registers = std::set<int>;

// Takes a start and a count, not an end: Range(0x60, 32) covers 0x60 to 0x7F.
Registers Range(int first, int count) {
  Registers r;
  for (int i = 0; i < count; ++i) r.insert(first + i);
  return r;
}

// Used where one value touches several blocks of registers; overlaps merge, as these are sets.
Registers Union(std::initializer_list<Registers> parts) {
  Registers r;
  for (const Registers& p : parts) r.insert(p.begin(), p.end());
  return r;
}

// Registers (and key entries) of chip 0 written since the last clear.
Registers Written(OpzChip& chip) {
  Registers written;
  const RegisterTrace& trace = chip.trace();
  for (size_t i = 0; i < trace.size(); ++i) {
    // LFO positions are recorded from kTraceLfoAm upwards and are left out, so the expected sets
    // hold chip registers and key entries. As a set, the result says what was written, not how
    // often or in what order.
    if (trace[i].reg < kTraceLfoAm) written.insert(trace[i].reg);
  }
  return written;
}

// The match is exact: a register missing from the writes fails the case, and so does one written
// needlessly.
struct RefreshCase {
  const char* what;
  int index;
  int value;
  Registers expected;
};

// One engine of 8 voices with voice 2 held (note 60) and voices 0 and 1
// released, their tails still sounding: what each voice value writes.
// Levels go to every voice, pitch to every started one (released voices
// too), operator registers to every voice.
TEST_F(Engine, EachVoiceValueRewritesItsRegisters) {
  const Registers all_levels = Range(0x60, 32);
  // Two registers for each of voices 0, 1 and 2; the five voices that have not played are absent.
  const Registers started_pitch = {0x28, 0x29, 0x2A, 0x30, 0x31, 0x32};
  // An operator value fills a block of eight registers, one per voice. The blocks of a group
  // follow the operators in the order 4, 2, 3, 1, at offsets 0, 8, 16 and 24. So attack of
  // operator 2 is at 0x80 + 8 = 0x88, and decay 1 of operator 3 at 0xA0 + 16 = 0xB0.
  const RefreshCase cases[] = {
      {"operator 2 detune", OperatorParamIndex(2, kOpDetune), 5, Range(0x48, 8)},
      {"operator 1 coarse", OperatorParamIndex(1, kOpFrequency), 9, Union({Range(0x58, 8), Range(0xD8, 8)})},
      {"operator 3 fixed", OperatorParamIndex(3, kOpFixedFrequency), 1, Union({Range(0x50, 8), Range(0x90, 8)})},
      {"operator 3 fixed range", OperatorParamIndex(3, kOpFixedFrequencyRange), 4, Range(0x50, 8)},
      {"operator 4 waveform", OperatorParamIndex(4, kOpWaveform), 3, Range(0x100, 8)},
      {"operator 4 fine", OperatorParamIndex(4, kOpFrequencyFine), 3, Range(0x100, 8)},
      {"operator 1 EG shift", OperatorParamIndex(1, kOpEgShift), 2, Range(0x138, 8)},
      {"operator 2 attack", OperatorParamIndex(2, kOpAttackRate), 7, Range(0x88, 8)},
      {"operator 2 rate scaling", OperatorParamIndex(2, kOpRateScaling), 2, Range(0x88, 8)},
      {"operator 3 decay 1 rate", OperatorParamIndex(3, kOpDecay1Rate), 7, Range(0xB0, 8)},
      {"operator 3 AM enable", OperatorParamIndex(3, kOpAmplitudeModEnable), 1, Range(0xB0, 8)},
      {"operator 4 decay 1 level", OperatorParamIndex(4, kOpDecay1Level), 7, Range(0xE0, 8)},
      {"operator 4 release", OperatorParamIndex(4, kOpReleaseRate), 7, Range(0xE0, 8)},
      {"operator 1 decay 2 rate", OperatorParamIndex(1, kOpDecay2Rate), 7, Range(0xD8, 8)},
      {"operator 1 output level", OperatorParamIndex(1, kOpOutputLevel), 50, all_levels},
      {"operator 2 velocity", OperatorParamIndex(2, kOpKeyVelocitySensitivity), 3, all_levels},
      {"operator 3 level scaling", OperatorParamIndex(3, kOpLevelScaling), 30, all_levels},
      {"operator 4 EG bias", OperatorParamIndex(4, kOpEgBiasSensitivity), 3, all_levels},
      {"operator 3 on/off keys the held voice again", OperatorParamIndex(3, kOpEnable), 0,
       {kTraceKeyEntry + 2}},
      {"algorithm", kAlgorithm, 3, Union({Range(0x20, 8), all_levels})},
      {"feedback", kFeedback, 3, Range(0x20, 8)},
      {"LFO wave", kLfoWave, 1, {0x19, 0x1B}},
      {"LFO sync", kLfoSync, 1, {0x19, 0x1B}},
      {"LFO speed", kLfoSpeed, 30, {0x18}},
      {"LFO delay", kLfoDelay, 30, {0x19}},
      {"LFO pitch depth", kLfoPitchModDepth, 30, {0x19}},
      {"LFO amp depth", kLfoAmpModDepth, 30, {0x19}},
      {"pitch sensitivity", kPitchModSensitivity, 3, Range(0x38, 8)},
      {"amp sensitivity", kAmpModSensitivity, 3, Range(0x38, 8)},
      {"mod wheel pitch", kModWheelPitch, 30, {0x19}},
      {"foot amplitude", kFootAmplitude, 30, {0x19}},
      {"breath pitch", kBreathPitch, 30, {0x19}},
      {"breath pitch bias", kBreathPitchBias, 80, started_pitch},
      {"bend range", kPitchBendRange, 7, started_pitch},
      {"transpose", kTranspose, 30, started_pitch},
      {"breath EG bias", kBreathEgBias, 30, all_levels},
      {"foot volume", kFootVolume, 30, all_levels},
      {"reverb rate", kReverbRate, 4, Range(0x120, 32)},
      {"poly/mono", kPolyMono, 1, {}},
      {"portamento mode", kPortamentoMode, 1, {}},
      {"portamento time", kPortamentoTime, 30, {}},
      {"portamento foot switch", kPortamentoFootSwitch, 1, {}},
      {"sustain", kSustain, 1, {}},
      {"chorus", kChorus, 1, {}},
      {"an unchanged value writes nothing", kFeedback, 0, {}},
      {"an unchanged LFO speed writes nothing", kLfoSpeed, 0, {}},
      {"an unchanged LFO wave writes nothing", kLfoWave, 0, {}},
  };
  for (const RefreshCase& c : cases) {
    // Restores the default values as well, on which the cases with an unchanged value rely: they
    // set what the default voice already has and expect no write.
    engine->Reset();
    engine->NoteOn(40, 100);
    engine->NoteOn(50, 100);
    engine->NoteOn(60, 100);
    engine->NoteOff(40);
    engine->NoteOff(50);
    ClearTraces();
    engine->SetVoiceParam(c.index, c.value);
    EXPECT_EQ(Written(engine->chip(0)), c.expected) << c.what;
  }
}

TEST_F(Engine, ControllersRefreshWhatDependsOnThem) {
  const Registers all_levels = Range(0x60, 32);
  // Voices 0 and 1 are released but started: their tails follow too.
  const Registers started_levels = Union({Range(0x60, 3), Range(0x68, 3), Range(0x70, 3), Range(0x78, 3)});
  const Registers started_pitch = {0x28, 0x29, 0x2A, 0x30, 0x31, 0x32};
  // A lambda without captures converts to a plain function pointer, so one table can hold calls to
  // different setters. A bend of -0.0 counts as unchanged because it compares equal to 0.0.
  struct ControllerCase {
    const char* what;
    void (*change)(SingleVoiceEngine&);
    Registers expected;
  } cases[] = {
      {"pitch bend", [](SingleVoiceEngine& e) { e.SetPitchBend(0.5); }, started_pitch},
      {"master tune", [](SingleVoiceEngine& e) { e.SetMasterTune(20.0); }, started_pitch},
      {"mod wheel", [](SingleVoiceEngine& e) { e.SetModWheel(0.5); }, {0x19}},
      {"foot", [](SingleVoiceEngine& e) { e.SetFoot(0.5); }, Union({{0x19}, all_levels})},
      {"breath", [](SingleVoiceEngine& e) { e.SetBreath(0.5); },
       Union({{0x19}, started_pitch, started_levels})},
      {"volume", [](SingleVoiceEngine& e) { e.SetVolume(0.5); }, all_levels},
      {"unchanged volume", [](SingleVoiceEngine& e) { e.SetVolume(1.0); }, {}},
      {"unchanged bend", [](SingleVoiceEngine& e) { e.SetPitchBend(-0.0); }, {}},
      {"pedal down", [](SingleVoiceEngine& e) { e.SetSustain(true); }, {}},
  };
  for (const ControllerCase& c : cases) {
    engine->Reset();
    engine->NoteOn(40, 100);
    engine->NoteOn(50, 100);
    engine->NoteOn(60, 100);
    engine->NoteOff(40);
    engine->NoteOff(50);
    ClearTraces();
    c.change(*engine);
    EXPECT_EQ(Written(engine->chip(0)), c.expected) << c.what;
  }
}

TEST_F(Engine, LfoDepthIsWrittenAsAmThenPmWithBit7) {
  ClearTraces();
  engine->SetVoiceParam(kLfoPitchModDepth, 99);
  engine->SetVoiceParam(kLfoAmpModDepth, 99);
  const RegisterTrace& trace = engine->chip(0).trace();
  std::vector<std::pair<int, int>> writes;
  // Order and repeats matter here, so the writes are kept as a list and not a set. One register
  // takes both depths, and bit 7 marks the PM one. Either change sends the pair again, which is
  // why two calls make four writes and the first pair carries an AM depth of 0.
  for (size_t i = 0; i < trace.size(); ++i) writes.emplace_back(trace[i].reg, trace[i].value);
  // Depth 99 scaled is 255, times the full depth scale >> 8: 254. PMD is
  // 254 >> 1; AMD is the curve's 127 at 254.
  const std::vector<std::pair<int, int>> expected = {{0x19, 0}, {0x19, 0x80 | 127},
                                                     {0x19, 127}, {0x19, 0x80 | 127}};
  EXPECT_EQ(writes, expected);
}

}  // namespace
}  // namespace vzor
