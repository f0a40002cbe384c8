// The Performance engine: the division of the voices, loading, LFO routing,
// note routing, the effects, pitch and the chunk-independent render.
#include "performance/performance_engine.h"

#include <cmath>
#include <random>

#include "engine/register_bytes.h"
#include "engine/voice_formulas.h"
#include "performance_engine_test.h"

namespace vzor {
namespace {

using perftest::Busy;
using perftest::ClearTraces;
using perftest::EngineWith;
using perftest::KeyOns;
using perftest::Render;
using perftest::StateWith;
using perftest::Writes;

// Voices are handed out as contiguous runs in part order. Requests of 2, 0, 3 and 1 give part 0
// voices 0-1 (0x03), part 2 voices 2-4 (0x1C) and part 7 voice 5 (0x20). Parts that ask for none
// take no place, and a voice past the sixth has owner -1.
TEST(PerformanceEngineLoad, DividesVoicesInPartOrder) {
  auto s = StateWith({2, 0, 3, 0, 0, 0, 0, 1});
  auto e = EngineWith(*s, 2);
  EXPECT_EQ(e->partMasks[0], 0x03u);
  EXPECT_EQ(e->partMasks[2], 0x1Cu);
  EXPECT_EQ(e->partMasks[7], 0x20u);
  EXPECT_EQ(e->assignedVoices, 6);
  EXPECT_EQ(e->voiceOwner[4], 2);
  EXPECT_EQ(e->voiceOwner[6], -1);
  EXPECT_EQ(e->assignFailed, 0);

  // More notes than active voices: the Performance loads, nothing sounds.
  auto big = StateWith({10, 8});
  // 10 + 8 asks for 18 voices, while two chips of eight channels have 16. The division is all or
  // nothing: part 0's ten would have fitted, yet its mask is zero too.
  auto f = EngineWith(*big, 2);
  EXPECT_EQ(f->assignFailed, 1);
  EXPECT_EQ(f->assignedVoices, 0);
  for (uint32_t m : f->partMasks) EXPECT_EQ(m, 0u);
  EXPECT_EQ(f->NoteOn(0, 60, 100), 0);
}

// The total number of notes does not settle the unit: {5} and {3, 2} both ask for five voices but
// get different units. The shorter one, 1460 / 3, is five sixths of 584, and the comparison is
// exact, so the engine must arrive at the same double.
TEST(PerformanceEngineLoad, DelayUnitFollowsTheNotes) {
  struct Case {
    std::initializer_list<int> notes;
    double unit;
  };
  const Case cases[] = {{{5}, 1460.0 / 3.0}, {{4}, 1460.0 / 3.0}, {{3, 2}, 584.0},
                        {{6}, 584.0},        {{1, 1, 1, 1, 1, 1}, 584.0}, {{2, 2}, 1460.0 / 3.0}};
  for (const Case& c : cases) {
    auto s = StateWith(c.notes);
    EXPECT_EQ(EngineWith(*s)->delayUnit, c.unit);
  }
}

// A load has to check the whole state before it writes anything. The engine first gets a sounding
// note and 300 rendered samples, so a reset of running voices or counters would also show up in
// the byte comparison.
TEST(PerformanceEngineLoad, RefusedLoadsChangeNothing) {
  auto good = StateWith({4, 4});
  good->effect.bytes[kDelayTime] = 9;
  auto e = EngineWith(*good);
  e->NoteOn(0, 60, 100);
  Render(*e, 300);
  std::vector<unsigned char> before(sizeof(PerformanceEngine));
  std::memcpy(before.data(), static_cast<const void*>(e.get()), before.size());

  auto noOctave = StateWith({2, 3});
  noOctave->pced.parts[1].microTune = 1;
  noOctave->pced.microTuneTable = 0;
  // These two values are acceptable in themselves and differ from the loaded state, so a load that
  // copied fields before finding the tuning problem would fail the memcmp.
  noOctave->effect.bytes[kDelayTime] = 50;
  noOctave->controllerReceiveMode = 5;
  auto badPan = StateWith({2});
  badPan->pan[3] = -101;
  // This request is refused outright, unlike 10 + 8 on two chips, which loads and sets
  // assignFailed.
  auto badParts = StateWith({20, 20});
  for (const PerformanceState* bad : {noOctave.get(), badPan.get(), badParts.get()}) {
    EXPECT_FALSE(e->LoadPerformance(*bad));
    EXPECT_EQ(std::memcmp(before.data(), static_cast<const void*>(e.get()), before.size()), 0);
  }

  // The refusal depends on the combination: a part uses micro tuning while table 0, the octave
  // table, is selected but absent from the state. Choosing another table cures it, and so does
  // keeping table 0 and supplying the table with Reset.
  noOctave->pced.microTuneTable = 7;
  EXPECT_TRUE(e->LoadPerformance(*noOctave));
  noOctave->pced.microTuneTable = 0;
  noOctave->tuning.Reset(kOctaveTable);
  EXPECT_TRUE(e->LoadPerformance(*noOctave));
}

// The engine is built by hand here so that the traces can be cleared between SetChipCount and the
// load. What they hold afterwards was written by LoadPerformance.
TEST(PerformanceEngineLoad, LeavesEveryActiveOperatorSilentAndRoutesLfoSensitivity) {
  auto s = StateWith({2, 1, 1});
  s->pced.parts[1].lfoSelect = 2;
  s->partVoices[1][kPitchModSensitivity] = 5;
  s->partVoices[1][kAmpModSensitivity] = 2;
  s->partVoices[0][kLfoWave] = 2;
  s->partVoices[0][kLfoSync] = 1;
  s->partVoices[1][kLfoWave] = 1;
  s->partVoices[0][kLfoSpeed] = 40;
  s->partVoices[1][kLfoSpeed] = 70;
  auto e = std::make_unique<PerformanceEngine>();
  e->SetChipCount(2);
  for (OpzChip& c : e->bank.chips) c.trace().Clear();
  ASSERT_TRUE(e->LoadPerformance(*s));
  for (int c = 0; c < 2; ++c) {
    for (int ch = 0; ch < 8; ++ch) {
      for (int op = 1; op <= 4; ++op) {
        // 127 is the greatest attenuation. The loop covers all 64 operators of both chips,
        // including those of channels that no part received.
        EXPECT_EQ(e->bank.chips[c].shadow(OperatorRegister(0x60, op, ch)), 127) << c << ch << op;
      }
    }
  }
  EXPECT_EQ(e->lfoOwnerPart[0], 0);
  EXPECT_EQ(e->lfoOwnerPart[1], 1);
  // Both LFOs share this register: part 0's wave 2 sits in bits 0-1, part 1's wave 1 in bits 2-3
  // and part 0's sync in bit 4, which makes 0x16.
  EXPECT_EQ(e->bank.chips[0].shadow(0x1B), 2 | 1 << 2 | 1 << 4);
  // The rates are read from the second chip although the three parts fit on the first, so the LFO
  // settings must reach both chips.
  EXPECT_EQ(e->bank.chips[1].shadow(0x18), LfoRateByte(40));
  EXPECT_EQ(e->bank.chips[1].shadow(0x16), LfoRateByte(70));
  // Part 1 (voice 2) follows LFO 2, part 2 (voice 3) selects vibrato.
  const std::vector<int> part1 = Writes(*e, 0, 0x38 + 2);
  // The order matters and the shadow would show just the last byte, so the trace is read. 0x00 and
  // 0x84 clear the sensitivity to the first and second LFO; then pitch 5 and amplitude 2 give
  // 0x52, and adding 0x84 marks them for the second LFO: 0xD6.
  const std::vector<int> expected1 = {0x00, 0x84, (5 << 4 | 2) + 0x84};
  ASSERT_GE(part1.size(), 3u);
  EXPECT_EQ(std::vector<int>(part1.end() - 3, part1.end()), expected1);
  const std::vector<int> part2 = Writes(*e, 0, 0x38 + 3);
  ASSERT_GE(part2.size(), 2u);
  EXPECT_EQ(std::vector<int>(part2.end() - 2, part2.end()), (std::vector<int>{0x00, 0x84}));
}

// The chip LFOs go to the first two parts that have voices, here 0 and 2 because part 1 is empty.
// Those two get no LFO of their own even with lfoOwn set; parts 3 and 4 do, and part 4 does so
// despite its lfoSelect of 1.
TEST(PerformanceEngineLfo, OwnLfosFromTheThirdPartWithVoices) {
  auto s = StateWith({1, 0, 1, 1, 1});
  for (bool& own : s->lfoOwn) own = true;
  s->pced.parts[4].lfoSelect = 1;
  auto e = EngineWith(*s);
  EXPECT_FALSE(e->PartHasOwnLfo(0));
  EXPECT_FALSE(e->PartHasOwnLfo(2));
  EXPECT_TRUE(e->PartHasOwnLfo(3));
  EXPECT_TRUE(e->PartHasOwnLfo(4));
  EXPECT_EQ(e->PartChipLfo(0), 0);
  EXPECT_EQ(e->PartChipLfo(2), 1);
  EXPECT_EQ(e->PartChipLfo(3), -1);

  auto one = StateWith({0, 3});
  // With a single part in use there is no owner for the second LFO, so selecting it yields -1.
  one->pced.parts[1].lfoSelect = 2;
  auto f = EngineWith(*one);
  EXPECT_EQ(f->PartChipLfo(1), -1);
  // The selection is changed in the engine's own copy without a new load, so PartChipLfo must look
  // it up at the time of the call.
  f->pced.parts[1].lfoSelect = 1;
  EXPECT_EQ(f->PartChipLfo(1), 0);
}

// --- Routing.

TEST(PerformanceEngineRouting, KeyRangesWrapAndChannelsFollowMultiTimbral) {
  auto s = StateWith({2, 2});
  // A low note above the high note means the range wraps: part 0 takes 100-127 and 0-20, both ends
  // included. The result is a bit mask with bit p for part p.
  s->pced.parts[0].lowNote = 100;
  s->pced.parts[0].highNote = 20;
  s->pced.parts[1].receiveChannel = 3;
  auto e = EngineWith(*s);
  struct Case {
    int channel, note, mask;
  };
  const Case cases[] = {{0, 0, 1}, {0, 20, 1}, {0, 21, 0}, {0, 99, 0}, {0, 100, 1}, {0, 127, 1},
                        {3, 60, 2}, {3, 10, 2}, {5, 10, 0}, {16, 10, 0}};
  for (const Case& c : cases) EXPECT_EQ(e->PartsForNote(c.channel, c.note), c.mask) << c.note;
  // Without multi-timbral reception the channel no longer matters but the key range still does:
  // note 10 reaches both parts, while note 60 falls in the gap of part 0 and reaches part 1 alone.
  s->multiTimbral = false;
  e = EngineWith(*s);
  EXPECT_EQ(e->PartsForNote(5, 10), 3);
  EXPECT_EQ(e->PartsForNote(9, 60), 2);
}

TEST(PerformanceEngineRouting, ReceptionModesChooseTheControllerChannels) {
  auto s = StateWith({1, 1, 1});
  s->pced.parts[1].receiveChannel = 4;
  // A receive channel of 16 accepts any channel, which is why this part moves in every case except
  // mode 0.
  s->pced.parts[2].receiveChannel = 16;
  struct Case {
    uint32_t mode;
    int channel;
    std::array<bool, 3> moved;
  };
  // Mode 0 blocks the message and mode 1 follows each part's own channel. Under mode 6, channel 4
  // moves all three parts, whereas channel 7 moves just the part set to 16.
  const Case cases[] = {{0, 0, {false, false, false}}, {1, 0, {true, false, true}},
                        {1, 4, {false, true, true}},   {6, 4, {true, true, true}},
                        {6, 7, {false, false, true}},  {2, 0, {true, true, true}}};
  for (const Case& c : cases) {
    // Bend and controllers have separate modes. The one not under test is held at 1, so an engine
    // that consulted the wrong mode would move the wrong parts in the cases whose mode is not 1.
    for (bool bend : {false, true}) {
      (bend ? s->pitchBendReceiveMode : s->controllerReceiveMode) = c.mode;
      (bend ? s->controllerReceiveMode : s->pitchBendReceiveMode) = 1;
      auto e = EngineWith(*s);
      if (bend) {
        // Data bytes 0, 0 are the lowest bend, not the centre, so a part that receives the message
        // ends up with a nonzero bend.
        e->HandleMidi(static_cast<uint8_t>(0xE0 | c.channel), 0, 0);
      } else {
        e->HandleMidi(static_cast<uint8_t>(0xB0 | c.channel), 1, 127);
      }
      for (int p = 0; p < 3; ++p) {
        const bool moved = bend ? e->parts[p].pitchBend != 0.0 : e->parts[p].modWheel != 0.0;
        EXPECT_EQ(moved, c.moved[p]) << "mode " << c.mode << " ch " << c.channel << " part " << p
                                     << (bend ? " bend" : " wheel");
      }
    }
  }
}

TEST(PerformanceEngineRouting, AlternateAssignmentWalksTheVoices) {
  auto s = StateWith({2, 1});
  s->pced.assignMode = 1;
  auto e = EngineWith(*s);
  // NoteOn returns the mask of the parts that took the note. Each key goes to one voice in turn:
  // two for part 0, one for part 1, then round again.
  const int expected[] = {1, 1, 2, 1, 1, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e->NoteOn(0, 60 + i, 100), expected[i]) << i;
  // CC 10 is ignored in alternate mode.
  e->HandleMidi(0xB0, 10, 0);
  // Value 0 would otherwise select output 1, so the unchanged 3 shows that the message had no
  // effect.
  EXPECT_EQ(e->outputAssign[0], 3);
}

// The second key fixes the priority. Going up from 60 to 64 makes the highest key win, so 62 stays
// silent; going down to 55 makes the lowest win, so 58 does. The part has two voices, but mono
// uses just the first.
TEST(PerformanceEngineRouting, MonoPartsKeepTheDirectionOfTheSecondKey) {
  struct Case {
    std::vector<int> keys;
    std::vector<int> sounding;
  };
  const Case cases[] = {{{60, 64, 62}, {60, 64, 64}}, {{60, 55, 58}, {60, 55, 55}}};
  for (const Case& c : cases) {
    auto s = StateWith({2});
    s->partVoices[0][kPolyMono] = 1;
    auto e = EngineWith(*s);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      e->NoteOn(0, c.keys[i], 100);
      EXPECT_EQ(e->voices[0].note, c.sounding[i]);
    }
    EXPECT_EQ(e->voices[1].note, -1);
  }
  auto s = StateWith({1});
  s->partVoices[0][kPolyMono] = 1;
  auto e = EngineWith(*s);
  for (int k = 60; k <= 65; ++k) e->NoteOn(0, k, 100);
  // The list of held keys has room for five. The sixth key pushes out the oldest, 60, so the list
  // now starts at 61.
  EXPECT_EQ(e->parts[0].monoCount, 5);
  EXPECT_EQ(e->parts[0].monoKeys[0], 61);
  EXPECT_EQ(e->voices[0].note, 65);
  // Letting go of the top key glides back to the next one without a new key-on.
  ClearTraces(*e);
  e->NoteOff(0, 65);
  EXPECT_EQ(e->voices[0].note, 64);
  EXPECT_TRUE(KeyOns(*e).empty());
}

TEST(PerformanceEngineRouting, PolyNoteOffSustainAndAllNotesOff) {
  auto s = StateWith({3, 2});
  s->pced.parts[1].receiveChannel = 1;
  auto e = EngineWith(*s);
  e->NoteOn(0, 60, 100);
  e->NoteOn(0, 60, 90);
  e->NoteOn(0, 62, 90);
  EXPECT_EQ(Busy(*e), 3);
  // One note-off releases both voices that hold 60, so the count drops from three to one.
  e->NoteOff(0, 60);
  EXPECT_EQ(Busy(*e), 1);

  e->HandleMidi(0xB0, 64, 127);
  e->NoteOff(0, 62);
  EXPECT_EQ(Busy(*e), 1);
  // With the pedal down the voice still counts as busy and is only marked; the pedal's release
  // then frees the marked voices.
  EXPECT_EQ(e->voices[2].sustained, 1);
  e->HandleMidi(0xB0, 64, 0);
  EXPECT_EQ(Busy(*e), 0);

  e->NoteOn(0, 50, 100);
  e->NoteOn(1, 50, 100);
  EXPECT_EQ(Busy(*e), 2);
  e->HandleMidi(0xB1, 123, 0);
  EXPECT_EQ(Busy(*e), 1);
  // Voice 3 is the first voice of part 1, which listens on channel 1. The note of part 0 on
  // channel 0 must survive this all-notes-off.
  EXPECT_EQ(e->voices[3].Busy(), false);
}

TEST(PerformanceEngineRouting, OutputAssignController) {
  auto s = StateWith({1});
  auto e = EngineWith(*s);
  // The controller range is cut into thirds: 0-42 gives output 1, 43-85 both outputs (3) and
  // 86-127 output 2. Bit 0 of the output goes to bit 0 of register 0x30, bit 1 to bit 7 of
  // register 0x20.
  const std::pair<int, int> cases[] = {{0, 1}, {42, 1}, {43, 3}, {85, 3}, {86, 2}, {127, 2}};
  for (auto [value, output] : cases) {
    EXPECT_TRUE(e->HandleMidi(0xB0, 10, static_cast<uint8_t>(value)));
    EXPECT_EQ(e->outputAssign[0], output) << value;
    EXPECT_EQ(e->bank.chips[0].shadow(0x30) & 1, output & 1);
    EXPECT_EQ(e->bank.chips[0].shadow(0x20) >> 7, output >> 1);
  }
}

TEST(PerformanceEngineRouting, ChordSustainReleasesMarkedMonoKeys) {
  auto s = StateWith({1});
  s->partVoices[0][kPolyMono] = 1;
  s->pced.effectSelect = 3;
  // Key 60 uses row 0, as 60 % 12 is 0. A chord byte is an interval plus 24, so 24 and 28 put keys
  // 60 and 64 on the mono list.
  s->effect.bytes[kChordBytesOffset + 0] = 24;
  s->effect.bytes[kChordBytesOffset + 1] = 28;
  auto e = EngineWith(*s);
  e->HandleMidi(0xB0, 64, 127);
  e->NoteOn(0, 60, 100);
  // The second chord note starts a few samples after the first, so some audio has to be rendered
  // before both keys are held.
  Render(*e, 64);
  EXPECT_EQ(e->parts[0].monoCount, 2);
  e->NoteOff(0, 60);
  EXPECT_EQ(e->parts[0].monoCount, 2);
  EXPECT_EQ(e->voices[0].sustained, 1);
  e->HandleMidi(0xB0, 64, 0);
  EXPECT_EQ(e->parts[0].monoCount, 0);
  EXPECT_EQ(Busy(*e), 0);
}

// --- Effects.

TEST(PerformanceEngineDelay, RepeatsStartAtTheirDelayUnits) {
  struct Case {
    std::initializer_list<int> notes;
    std::vector<uint64_t> at;
  };
  // With delay time 10 the first repeat comes after 10 units and each later one 11 units after the
  // last: 10, 21 and 32 units of 584 samples. With four notes the unit is 1460 / 3, so 10 units
  // are 4866.67 samples, which rounds up to 4867, and 21 units are exactly 10220.
  const Case cases[] = {{{8}, {0, 5840, 12264, 18688}}, {{4}, {0, 4867, 10220}}};
  for (const Case& c : cases) {
    auto s = StateWith(c.notes);
    s->pced.effectSelect = 1;
    s->effect.bytes[kDelayTime] = 10;
    s->effect.bytes[kDelayFeedback] = 7;
    auto e = EngineWith(*s);
    ClearTraces(*e);
    e->NoteOn(0, 60, 127);
    for (int i = 0; i < 40; ++i) Render(*e, 500);
    const std::vector<perftest::KeyOn> ons = KeyOns(*e);
    // The shorter unit fits a further repeat into the 20000 rendered samples, so the list may be
    // longer than the expected starts.
    ASSERT_GE(ons.size(), c.at.size());
    for (size_t i = 0; i < c.at.size(); ++i) EXPECT_EQ(ons[i].sample, c.at[i]) << i;
  }
}

TEST(PerformanceEngineDelay, AttenuationVelocityAndPitchOfTheRepeats) {
  auto s = StateWith({8});
  s->pced.effectSelect = 1;
  s->effect.bytes[kDelayFeedback] = 7;
  s->effect.bytes[kDelayLevel] = 99;
  s->effect.bytes[kDelayPitchShift] = 36;
  auto e = EngineWith(*s);
  e->NoteOn(0, 100, 127);
  std::vector<int> velocities, attenuations, notes;
  uint64_t lastStamp = e->noteStamp;
  // Rendering sample by sample catches each repeat as it starts. Looking at the voices at the end
  // would not do, since the key and nine repeats share eight voices and later ones overwrite
  // earlier ones.
  for (int i = 0; i < 12 * 584; ++i) {
    Render(*e, 1);
    if (e->noteStamp == lastStamp) continue;
    lastStamp = e->noteStamp;
    for (int v = 0; v < 32; ++v) {
      if (e->voices[v].stamp != lastStamp) continue;
      velocities.push_back(e->voices[v].velocity);
      attenuations.push_back(e->delayAttenuation[v]);
      notes.push_back(e->voices[v].note);
    }
  }
  EXPECT_EQ(velocities, (std::vector<int>{127, 103, 84, 70, 57, 44, 34, 26, 20}));
  // The attenuation begins at 1 and grows by 14 per repeat, reaching 1 + 8 * 14 = 113 at the
  // ninth.
  EXPECT_EQ(attenuations, (std::vector<int>{1, 15, 29, 43, 57, 71, 85, 99, 113}));
  ASSERT_GE(notes.size(), 2u);
  // A shift byte of 36 means twelve semitones up, yet from key 100 the repeats are expected at 100
  // again, not at 112.
  EXPECT_EQ(notes[0], 100);
  EXPECT_EQ(notes[1], 100);
}

TEST(PerformanceEngineDelay, ReleasesMirrorTheStarts) {
  auto s = StateWith({8});
  s->pced.effectSelect = 1;
  s->effect.bytes[kDelayFeedback] = 4;  // five repeats
  s->effect.bytes[kDelayPitchShift] = 25;
  auto e = EngineWith(*s);
  e->NoteOn(0, 60, 127);
  // The five repeats start at samples 0, 584 and so on up to 2336, so the extra sample takes in
  // the start of the last one.
  Render(*e, 4 * 584 + 1);
  EXPECT_EQ(Busy(*e), 6);  // the key and repeats 61..65
  e->NoteOff(0, 60);
  EXPECT_EQ(Busy(*e), 5);
  Render(*e, 1);
  EXPECT_EQ(Busy(*e), 4);
  for (int busy = 3; busy >= 0; --busy) {
    // Repeat k began k units after the key and lasts as long as the key.
    Render(*e, 582);
    // Each pass renders 582 + 1 + 1 = 584 samples. The first stops just before sample 2920, which
    // is 5 * 584; the next sample releases a repeat, so this pins the release to the exact sample.
    EXPECT_EQ(Busy(*e), busy + 1);
    Render(*e, 1);
    EXPECT_EQ(Busy(*e), busy);
    Render(*e, 1);
  }
  EXPECT_EQ(e->delayedNotes[0].active, 0);
}

TEST(PerformanceEngineDelay, FeedbackAndLevelLimitTheRepeats) {
  struct Case {
    int feedback, level, repeats;
  };
  const Case cases[] = {{0, 99, 1}, {0, 6, 0}, {0, 0, 0}, {7, 99, 9}};
  for (const Case& c : cases) {
    auto s = StateWith({8});
    s->pced.effectSelect = 1;
    s->effect.bytes[kDelayFeedback] = static_cast<uint8_t>(c.feedback);
    s->effect.bytes[kDelayLevel] = static_cast<uint8_t>(c.level);
    auto e = EngineWith(*s);
    ClearTraces(*e);
    e->NoteOn(0, 60, 127);
    for (int i = 0; i < 20; ++i) Render(*e, 584);
    // Key-ons are counted, not busy voices, because ten notes do not fit in eight voices. The
    // extra 1 is the key itself. At level 6 even the single repeat of feedback 0 is dropped.
    EXPECT_EQ(static_cast<int>(KeyOns(*e).size()), 1 + c.repeats) << c.feedback << "/" << c.level;
  }
}

TEST(PerformanceEngineChord, StrumsTheRowOfTheKey) {
  auto s = StateWith({4});
  s->pced.effectSelect = 3;
  // Each of the twelve key names has a row of four bytes; key 62 uses row 2, at offset 8. The
  // bytes 24, 28 and 31 stand for +0, +4 and +7, and 49 means no note.
  const int row = kChordBytesOffset + (62 % 12) * 4;
  s->effect.bytes[row] = 24;
  s->effect.bytes[row + 1] = 28;
  s->effect.bytes[row + 2] = 31;
  s->effect.bytes[row + 3] = 49;
  auto e = EngineWith(*s);
  Render(*e, 10);
  ClearTraces(*e);
  EXPECT_EQ(e->NoteOn(0, 62, 100), 1);
  Render(*e, 100);
  const std::vector<perftest::KeyOn> ons = KeyOns(*e);
  ASSERT_EQ(ons.size(), 3u);
  const int notes[] = {62, 66, 69};
  for (int i = 0; i < 3; ++i) {
    // Samples are counted from the engine's start, so after the 10 rendered earlier the notes fall
    // at 10, 33 and 56.
    EXPECT_EQ(ons[i].sample, 10u + 23u * static_cast<unsigned>(i));
    EXPECT_EQ(e->voices[ons[i].voice].note, notes[i]);
  }
  // The chord belongs to the key that was played, so releasing 62 also ends 66 and 69.
  e->NoteOff(0, 62);
  EXPECT_EQ(Busy(*e), 0);
}

TEST(PerformanceEnginePan, LfoPanMovesTheLevelsAndCompensationNeedsBothOutputs) {
  auto s = StateWith({1, 1});
  s->pced.effectSelect = 2;
  s->effect.bytes[kPanSelect] = 0;
  s->effect.bytes[kPanRange] = 99;
  s->partVoices[0][kLfoSpeed] = 60;
  s->pced.parts[0].output = 1;
  s->pced.parts[1].output = 1;
  s->pan[0] = -100;
  s->pan[1] = -100;
  auto e = EngineWith(*s);
  // Both parts play on output 1 here, and -1 reports that no compensation applies.
  EXPECT_EQ(e->PanCompensation(0), -1);
  std::vector<int> gains;
  for (int i = 0; i < 8; ++i) {
    gains.push_back(e->PanGain(0));
    Render(*e, 584 * 4);
  }
  EXPECT_NE(*std::min_element(gains.begin(), gains.end()), *std::max_element(gains.begin(), gains.end()));

  s->pced.parts[1].output = 2;
  s->pan[1] = 100;
  s->pced.parts[1].volume = 50;
  auto f = EngineWith(*s);
  // With volume 50 this is 8250 >> 6 = 128, so the expected value is 127.
  EXPECT_EQ(f->PanCompensation(0), 255 - (50 * 165 >> 6));
  // Velocity pan reads the first held note.
  f->effectData.bytes[kPanSelect] = 1;
  f->NoteOn(0, 60, 1);
  const int soft = f->PanGain(0);
  // The first note has to go before the second is played, or it would remain the first held note
  // and its velocity would still set the gain.
  f->NoteOff(0, 60);
  f->NoteOn(0, 60, 127);
  EXPECT_NE(f->PanGain(0), soft);
}

// --- Pitch.

TEST(PerformanceEnginePitch, VibratoValue) {
  struct Case {
    int phase, depth, value;
  };
  // The phase runs through 65536 steps as a triangle: up from -64 through 0 to 63 at the half,
  // then back down.
  const Case cases[] = {{0, 255, -64}, {16384, 255, 0}, {32768, 255, 63}, {49152, 255, -1}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(PerformanceEngine::VibratoValue(c.phase, c.depth), c.value);
}

TEST(PerformanceEnginePitch, PortamentoGlidesOneStepPerControlTick) {
  struct Case {
    int from, to, ticks;
  };
  // An octave up takes 47 control ticks and an octave down 42, so the size of the steps is not the
  // same in both directions.
  const Case cases[] = {{60, 72, 47}, {72, 60, 42}};
  for (const Case& c : cases) {
    auto s = StateWith({2});
    s->partVoices[0][kPortamentoTime] = 50;
    auto e = EngineWith(*s);
    e->NoteOn(0, c.from, 100);
    e->NoteOff(0, c.from);
    Render(*e, 584);
    const int v = 1;  // the other voice is the older free one
    e->NoteOn(0, c.to, 100);
    ASSERT_EQ(e->voices[v].note, c.to);
    int ticks = 0;
    // The loop waits for exact equality, so the glide must land on its target and not just come
    // near it. The limit of 200 ends the test if it never does.
    while (e->voices[v].pitch != e->voices[v].target && ticks < 200) {
      ClearTraces(*e);
      Render(*e, 584);
      ++ticks;
      EXPECT_EQ(Writes(*e, 0, 0x28 + v).size(), 1u);
    }
    EXPECT_EQ(ticks, c.ticks);
  }
}

TEST(PerformanceEnginePitch, PortamentoSwitchSnapsPolyButNotFingeredMono) {
  for (bool mono : {false, true}) {
    auto s = StateWith({2});
    s->partVoices[0][kPortamentoTime] = 80;
    s->partVoices[0][kPolyMono] = mono ? 1 : 0;
    s->partVoices[0][kPortamentoMode] = mono ? 1 : 0;
    auto e = EngineWith(*s);
    e->NoteOn(0, 40, 100);
    e->NoteOn(0, 80, 100);
    const int v = mono ? 0 : 1;
    ASSERT_NE(e->voices[v].pitch, e->voices[v].target);
    // Controller 65 at 0 turns portamento off. No audio is rendered before the check, so the poly
    // voice must jump to its target within this call, while the mono voice in mode 1 keeps
    // gliding.
    e->HandleMidi(0xB0, 65, 0);
    EXPECT_EQ(e->voices[v].pitch == e->voices[v].target, !mono);
  }
}

TEST(PerformanceEnginePitch, BendMasterTuneAndMicroTuning) {
  auto s = StateWith({1});
  s->pced.parts[0].microTune = 1;
  s->pced.microTuneTable = 10;  // a quarter tone up
  auto e = EngineWith(*s);
  e->NoteOn(0, 60, 100);
  // The fraction of a semitone is held above bit 1 of register 0x30 in 64 steps, so a quarter tone
  // reads 32.
  EXPECT_EQ(e->bank.chips[0].shadow(0x30) >> 2, 32);
  const KeyCode key = PitchToKeyCode(VoicePitch(e->parts[0].voice, e->TunedPitch(0, 60), 0.0, 0.0, 0.0, 0, 7));
  EXPECT_EQ(e->bank.chips[0].shadow(0x28), key.code);

  e->HandleMidi(0xE0, 127, 63);
  // The upper data byte alone decides: (63 - 64) / 64. A full 14-bit reading of the two bytes
  // would be just one step of 8192 below the centre.
  EXPECT_EQ(e->parts[0].pitchBend, -1.0 / 64.0);
  e->HandleMidi(0xE0, 0, 64);
  e->masterTune = 25.0;
  // Setting masterTune does not touch the chips by itself. RepitchAll rewrites the held note: 25
  // cents are 16 of 64 steps, and 32 + 16 = 48.
  e->RepitchAll();
  EXPECT_EQ(e->bank.chips[0].shadow(0x30) >> 2, 48);

  s->pced.microTuneTable = 0;
  s->tuning.Reset(kOctaveTable);
  // Entry 0 serves every C. It is set to 5 / 64 above key 60, and key 72 an octave higher must
  // show the same offset.
  ASSERT_TRUE(s->tuning.SetEntry(kOctaveTable, 0, 60 * 64 + 5));
  e = EngineWith(*s);
  e->NoteOn(0, 72, 100);
  EXPECT_EQ(e->TunedPitch(0, 72), 72 + 5 / 64.0);
  EXPECT_EQ(e->bank.chips[0].shadow(0x30) >> 2, 5);
}

// --- Render.

// Everything that splits a render run at once: delay repeats, chord strums
// (from a second engine), vibrato, pan LFO, own LFOs and a glide.
std::vector<float> RenderBusy(bool chunked, int effect) {
  auto s = StateWith({4, 4, 4, 4, 4, 4, 4, 4});
  s->pced.effectSelect = static_cast<uint8_t>(effect);
  s->effect.bytes[kDelayTime] = 3;
  s->effect.bytes[kDelayFeedback] = 5;
  s->effect.bytes[kPanRange] = 99;
  // Each of the twelve rows gets +0, +4 and +8 and an empty fourth slot, so whichever key is
  // played strums three notes.
  for (int i = 0; i < 48; ++i) s->effect.bytes[kChordBytesOffset + i] = static_cast<uint8_t>(i % 4 == 3 ? 49 : 24 + 4 * (i % 4));
  for (int p = 0; p < 8; ++p) {
    VoiceParams& v = s->partVoices[p];
    v[kLfoSpeed] = 50 + 5 * p;
    v[kLfoWave] = p % 4;
    v[kLfoSync] = p % 2;
    v[kLfoDelay] = p * 9;
    v[kLfoPitchModDepth] = 60;
    v[kLfoAmpModDepth] = 40;
    v[kPitchModSensitivity] = 6;
    v[kAmpModSensitivity] = 2;
    v[kPortamentoTime] = 40;
    s->pced.parts[p].receiveChannel = static_cast<uint8_t>(p % 2);
    s->pced.parts[p].lowNote = static_cast<uint8_t>(p * 12);
  }
  // Parts 0 and 1 take the two chip LFOs, so parts 2 and 3 are the first that can run their own.
  s->lfoOwn[2] = s->lfoOwn[3] = true;
  auto e = EngineWith(*s);
  std::mt19937 rng(7);
  // The pieces range from one sample to more than a control tick of 584, so borders fall both
  // inside ticks and across them. The fixed seed repeats the same split on every run.
  std::uniform_int_distribution<int> piece(1, 700);
  std::vector<float> out;
  for (int step = 0; step < 12; ++step) {
    e->NoteOn(step % 2, 30 + step * 7, 60 + step * 5);
    // Every third step releases the key struck two steps earlier; step and step - 2 have the same
    // parity, so the channel matches.
    if (step % 3 == 2) e->NoteOff(step % 2, 30 + (step - 2) * 7);
    const int n = 3000;
    std::vector<float> l(n), r(n);
    if (chunked) {
      for (int done = 0; done < n;) {
        const int c = std::min(piece(rng), n - done);
        e->Render(l.data() + done, r.data() + done, c);
        done += c;
      }
    } else {
      e->Render(l.data(), r.data(), n);
    }
    out.insert(out.end(), l.begin(), l.end());
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

TEST(PerformanceEngineRender, ChunksDoNotChangeTheSamples) {
  for (int effect : {1, 2, 3}) {
    const std::vector<float> whole = RenderBusy(false, effect);
    // The samples must match bit for bit in value, with no tolerance, so an event moved by one
    // sample or a sum taken in another order can fail here.
    EXPECT_EQ(whole, RenderBusy(true, effect)) << effect;
    float peak = 0.0f;
    for (float x : whole) peak = std::max(peak, std::fabs(x));
    // Two silent renders would also be equal, so the peak confirms that there was sound to
    // compare.
    EXPECT_GT(peak, 0.01f);
  }
}

}  // namespace
}  // namespace vzor
