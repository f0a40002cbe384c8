/*
 * Checks the rules of a whole Performance state: its defaults, its valid ranges, how pan and
 * output combine, how note counts shrink for the hardware, and how effect data and part voices
 * become bytes. The validity tests start from a default state, which is itself valid, and change
 * it, so a refusal comes from that change. The same parts check serves two note limits: 32 for a
 * full state and 8 for what the hardware projection returns.
 */
#include "performance/performance_state.h"

#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace vzor {
namespace {

// Fills the parts from the first one on; parts past the end of the list keep their default of 0
// notes. The list may hold at most eight counts, one for each part.
PcedRecord WithNotes(std::initializer_list<int> notes) {
  PcedRecord r;
  int i = 0;
  for (int n : notes) r.parts[i++].maxNotes = static_cast<uint8_t>(n);
  return r;
}

// A fresh state must pass the validity check. Its parts are silent and both loadable tuning tables
// are absent, which is why the tuning cases below call Reset first.
TEST(PerformanceState, Defaults) {
  const PerformanceState s;
  EXPECT_TRUE(PerformanceState::IsValid(s));
  EXPECT_EQ(std::string(s.pced.name, 10), "VZOR PERF ");
  for (const PerformancePart& p : s.pced.parts) {
    EXPECT_EQ(p.maxNotes, 0);
    EXPECT_EQ(p.highNote, 127);
    EXPECT_EQ(p.detune, 7);
    EXPECT_EQ(p.noteShift, 24);
    EXPECT_EQ(p.volume, 99);
    EXPECT_EQ(p.output, 3);
    EXPECT_EQ(p.lfoSelect, 3);
  }
  VoiceParams init;
  InitVoiceParams(init);
  for (const VoiceParams& v : s.partVoices) EXPECT_EQ(v, init);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(s.programTable[i], i);
  EXPECT_TRUE(s.multiTimbral);
  EXPECT_EQ(s.controllerReceiveMode, 1u);
  EXPECT_EQ(s.pitchBendReceiveMode, 1u);
  EXPECT_FALSE(s.tuning.IsPresent(0) || s.tuning.IsPresent(1));
  const uint8_t effectDefault[7] = {0, 24, 0, 99, 0, 0, 0};
  EXPECT_EQ(std::memcmp(s.effect.bytes.data(), effectDefault, 7), 0);
  for (int i = 7; i < 55; ++i) EXPECT_EQ(s.effect.bytes[static_cast<size_t>(i)], 49);
}

// Each case changes a default state; expected validity.
TEST(PerformanceState, ValidityRule) {
  using Edit = void (*)(PerformanceState&);
  struct Case { const char* what; Edit edit; bool valid; };
  // A tuning selection counts only for a part that has notes and microTune set: table 0 then needs
  // Reset(0), table 1 needs Reset(1), and preset 12 needs neither. Eight parts of 4 notes make 32
  // and pass; raising the last to 5 makes 33 and fails.
  const Case cases[] = {
      {"32 in total", [](PerformanceState& s) { for (auto& p : s.pced.parts) p.maxNotes = 4; }, true},
      {"33 in total", [](PerformanceState& s) { for (auto& p : s.pced.parts) p.maxNotes = 4; s.pced.parts[7].maxNotes = 5; }, false},
      {"33 in one part", [](PerformanceState& s) { s.pced.parts[2].maxNotes = 33; }, false},
      {"32 in one part", [](PerformanceState& s) { s.pced.parts[2].maxNotes = 32; }, true},
      {"octave tune without table", [](PerformanceState& s) { s.pced.parts[0].maxNotes = 1; s.pced.parts[0].microTune = 1; }, false},
      {"octave tune with table", [](PerformanceState& s) { s.pced.parts[0].maxNotes = 1; s.pced.parts[0].microTune = 1; s.tuning.Reset(0); }, true},
      {"full tune without table", [](PerformanceState& s) { s.pced.microTuneTable = 1; s.pced.parts[0].maxNotes = 1; s.pced.parts[0].microTune = 1; s.tuning.Reset(0); }, false},
      {"full tune with table", [](PerformanceState& s) { s.pced.microTuneTable = 1; s.pced.parts[0].maxNotes = 1; s.pced.parts[0].microTune = 1; s.tuning.Reset(1); }, true},
      {"preset tune", [](PerformanceState& s) { s.pced.microTuneTable = 12; s.pced.parts[0].maxNotes = 1; s.pced.parts[0].microTune = 1; }, true},
      {"silent part does not count", [](PerformanceState& s) { s.pced.parts[0].microTune = 1; }, true},
      {"name 127", [](PerformanceState& s) { s.pced.name[9] = 127; }, true},
      {"name 31", [](PerformanceState& s) { s.pced.name[0] = 31; }, false},
      {"name 128", [](PerformanceState& s) { s.pced.name[0] = static_cast<char>(128); }, false},
      {"controller mode 17", [](PerformanceState& s) { s.controllerReceiveMode = 17; }, true},
      {"controller mode 18", [](PerformanceState& s) { s.controllerReceiveMode = 18; }, false},
      {"bend mode 18", [](PerformanceState& s) { s.pitchBendReceiveMode = 18; }, false},
      {"pan -100", [](PerformanceState& s) { s.pan[3] = -100; }, true},
      {"pan -101", [](PerformanceState& s) { s.pan[3] = -101; }, false},
      {"pan 101", [](PerformanceState& s) { s.pan[3] = 101; }, false},
      {"program 183", [](PerformanceState& s) { s.programTable[127] = 183; }, true},
      {"program 184", [](PerformanceState& s) { s.programTable[127] = 184; }, false},
      {"effect chord 50", [](PerformanceState& s) { s.effect.bytes[54] = 50; }, false},
      {"assign mode free", [](PerformanceState& s) { s.pced.assignMode = 200; }, true},
  };
  for (const Case& c : cases) {
    PerformanceState s;
    c.edit(s);
    EXPECT_EQ(PerformanceState::IsValid(s), c.valid) << c.what;
  }
}

// Member pointers let one loop try each field at its highest value and one above. The parts have 0
// notes, so these ranges bind silent parts too, unlike the need for a tuning table.
TEST(PerformanceState, PartRangesAtTheirLimits) {
  struct Field { uint8_t PerformancePart::*member; int max; };
  const Field fields[] = {
      {&PerformancePart::voiceNumber, 159}, {&PerformancePart::receiveChannel, 16}, {&PerformancePart::lowNote, 127},
      {&PerformancePart::highNote, 127}, {&PerformancePart::detune, 14}, {&PerformancePart::noteShift, 48},
      {&PerformancePart::volume, 99}, {&PerformancePart::output, 3}, {&PerformancePart::lfoSelect, 3},
  };
  for (const Field& f : fields) {
    PcedRecord r;
    r.parts[5].*f.member = static_cast<uint8_t>(f.max);
    EXPECT_TRUE(ArePerformancePartsValid(r, 8)) << f.max;
    r.parts[5].*f.member = static_cast<uint8_t>(f.max + 1);
    EXPECT_FALSE(ArePerformancePartsValid(r, 32)) << f.max;
  }
  struct Common { uint8_t PcedRecord::*member; int max; };
  for (const Common& c : {Common{&PcedRecord::microTuneTable, 12}, Common{&PcedRecord::effectSelect, 3},
                          Common{&PcedRecord::microTuneKey, 11}}) {
    PcedRecord r;
    r.*c.member = static_cast<uint8_t>(c.max);
    EXPECT_TRUE(ArePerformancePartsValid(r, 8));
    r.*c.member = static_cast<uint8_t>(c.max + 1);
    EXPECT_FALSE(ArePerformancePartsValid(r, 8));
  }
  // The second argument limits the notes of all parts together: 8 and 1 make 9, refused at 8 and
  // accepted at 9. It has a ceiling of its own: with 33 even 8 notes are refused.
  const PcedRecord eight = WithNotes({8});
  EXPECT_TRUE(ArePerformancePartsValid(eight, 8));
  EXPECT_FALSE(ArePerformancePartsValid(WithNotes({8, 1}), 8));
  EXPECT_TRUE(ArePerformancePartsValid(WithNotes({8, 1}), 9));
  EXPECT_FALSE(ArePerformancePartsValid(eight, 7));
  EXPECT_FALSE(ArePerformancePartsValid(eight, 33));
}

TEST(PerformanceState, EffectRanges) {
  const int limits[7] = {127, 48, 7, 99, 1, 3, 99};
  for (int i = 0; i < 55; ++i) {
    const int max = i < 7 ? limits[i] : 49;
    EffectData e;
    e.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(max);
    EXPECT_TRUE(IsValidEffectData(e)) << i;
    e.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(max + 1);
    EXPECT_FALSE(IsValidEffectData(e)) << i;
  }
}

TEST(PerformanceState, PanClasses) {
  // The values sit on both sides of the borders: -50 gives output 1 and -49 gives 3, 49 gives 3
  // and 50 gives 2. Pans beyond 100 either way still fall into the outer classes.
  const int pans[] = {-101, -50, -49, 49, 50, 101};
  const int outputs[] = {1, 1, 3, 3, 2, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PanToOutput(pans[i]), outputs[i]) << pans[i];
  // The way back is coarser: an output yields only -100, 0 or 100, so a pan of -70 would return
  // from output 1 as -100.
  EXPECT_EQ(OutputToPan(1), -100);
  EXPECT_EQ(OutputToPan(2), 100);
  EXPECT_EQ(OutputToPan(0), 0);
  EXPECT_EQ(OutputToPan(3), 0);

  PerformanceState s;
  s.pan[2] = -100;
  // Where the stored pan and the output disagree, the output wins: -100 belongs to output 1, so
  // output 2 turns it into 100.
  s.pced.parts[2].output = 2;
  EXPECT_EQ(EffectivePartPan(s, 2), 100);
  // Output 0 leaves the stored pan in force; OutputToPan(0) would have given 0.
  s.pced.parts[2].output = 0;
  EXPECT_EQ(EffectivePartPan(s, 2), -100);
  s.pced.parts[2].output = 1;
  EXPECT_EQ(EffectivePartPan(s, 2), -100);
  s.pan[2] = -70;
  s.pced.parts[2].output = 3;
  EXPECT_EQ(EffectivePartPan(s, 2), 0);
}

TEST(PerformanceState, HardwareProjection) {
  struct Case { std::vector<int> in, out; };
  // Totals above 8 are scaled down to 8, but a part with notes keeps at least one. For {6, 5, 5}
  // the total is 16 and the shares are 3, 2.5 and 2.5; rounded down they make 7, and the eighth
  // note goes to the earlier of the equal parts.
  const Case cases[] = {
      {{8, 0, 0, 0, 0, 0, 0, 0}, {8, 0, 0, 0, 0, 0, 0, 0}},
      {{8, 4, 4}, {4, 2, 2}},
      {{6, 5, 5}, {3, 3, 2}},
      {{16, 16}, {4, 4}},
      {{25, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
      {{2, 2, 2, 2}, {2, 2, 2, 2}},
      {{0, 9}, {0, 8}},
  };
  for (const Case& c : cases) {
    PcedRecord r;
    for (size_t i = 0; i < c.in.size(); ++i) r.parts[i].maxNotes = static_cast<uint8_t>(c.in[i]);
    r.parts[1].volume = 42;
    const PcedRecord p = ProjectPerformanceForHardware(r);
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(p.parts[i].maxNotes, i < c.out.size() ? c.out[i] : 0) << c.in[0] << " part " << i;
    }
    EXPECT_EQ(p.parts[1].volume, 42);
  }
}

TEST(PerformanceState, ProjectionPropertyOverRandomValidStates) {
  std::mt19937 rng(2414);
  for (int round = 0; round < 20000; ++round) {
    PcedRecord r;
    int left = 32;
    for (auto& part : r.parts) {
      // About half the draws stay within 0 to 8 notes and the others reach up to all that is left.
      // min() keeps the total within 32, and left + 1 keeps the divisor above 0 when nothing is
      // left.
      const int n = static_cast<int>(rng() % static_cast<unsigned>(rng() % 2 ? 9 : left + 1));
      part.maxNotes = static_cast<uint8_t>(std::min(n, left));
      left -= part.maxNotes;
    }
    ASSERT_TRUE(ArePerformancePartsValid(r, 32));
    const PcedRecord p = ProjectPerformanceForHardware(r);
    ASSERT_TRUE(ArePerformancePartsValid(p, 8)) << round;
    bool fits = true;
    int sum = 0;
    for (const auto& part : r.parts) {
      sum += part.maxNotes;
      fits = fits && part.maxNotes <= 8;
    }
    for (int i = 0; i < 8; ++i) {
      if (r.parts[i].maxNotes > 0) ASSERT_GE(p.parts[i].maxNotes, 1);
      else ASSERT_EQ(p.parts[i].maxNotes, 0);
    }
    // A record that already fits must come back byte for byte, not only with the same note counts.
    if (fits && sum <= 8) { ASSERT_EQ(std::memcmp(&p, &r, sizeof r), 0); }
  }
}

TEST(PerformanceState, EffectSysExOrder) {
  EffectData e;
  // Direction and select trade places in the message: select goes out as byte 4 and direction as
  // byte 5, while in memory byte 4 is the one limited to 1. Bytes 0 and 30 keep their index.
  e.bytes[kPanDirection] = 1;
  e.bytes[kPanSelect] = 3;
  e.bytes[0] = 127;
  e.bytes[30] = 12;
  uint8_t sysex[55];
  EffectDataToSysEx(e, sysex);
  EXPECT_EQ(sysex[4], 3);
  EXPECT_EQ(sysex[5], 1);
  EXPECT_EQ(sysex[0], 127);
  EXPECT_EQ(sysex[30], 12);
  EffectData back;
  ASSERT_TRUE(DecodeEffectData(sysex, 55, back));
  EXPECT_EQ(back.bytes, e.bytes);

  // Every pan setting both ways, with random valid chords.
  std::mt19937 rng(81);
  for (int select = 0; select <= 3; ++select) {
    for (int direction = 0; direction <= 1; ++direction) {
      EffectData v;
      v.bytes[kPanSelect] = static_cast<uint8_t>(select);
      v.bytes[kPanDirection] = static_cast<uint8_t>(direction);
      for (int i = 7; i < 55; ++i) v.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(rng() % 50);
      uint8_t out[55];
      EffectDataToSysEx(v, out);
      EffectData again;
      ASSERT_TRUE(DecodeEffectData(out, 55, again));
      EXPECT_EQ(again.bytes, v.bytes);
    }
  }

  uint8_t bad[55];
  EffectDataToSysEx(EffectData{}, bad);
  bad[4] = 1;  // pan select 1 is fine, but direction 3 is not
  bad[5] = 3;
  // The 77 would reveal a partial decode, since the refused message carries the default 0 in that
  // byte.
  EffectData untouched;
  untouched.bytes[0] = 77;
  const EffectData before = untouched;
  EXPECT_FALSE(DecodeEffectData(bad, 55, untouched));
  EXPECT_EQ(untouched.bytes, before.bytes);
  EXPECT_FALSE(DecodeEffectData(sysex, 54, untouched));
  EXPECT_EQ(untouched.bytes, before.bytes);
}

TEST(PerformanceState, PartVoicesAndInternalBank) {
  PerformanceState s;
  // 0x1FF does not fit a byte, so it shows that the low eight bits go out. Part p, parameter i
  // lands at p * 104 + i: 7 * 104 + 103 = 831, the last byte.
  s.partVoices[1][0] = 0x1FF;
  s.partVoices[7][103] = 5;
  uint8_t bytes[832];
  PartVoicesToBytes(s, bytes);
  EXPECT_EQ(bytes[104], 0xFF);  // part-major, low byte
  EXPECT_EQ(bytes[831], 5);
  EXPECT_EQ(bytes[0], static_cast<uint8_t>(s.partVoices[0][0]));

  InternalVoiceBank bank;
  // Voice() gives null until the bank is marked as received, and after that for the numbers 32 and
  // -1, so callers must test the pointer.
  EXPECT_EQ(bank.Voice(5), nullptr);
  bank.voices[5][kAlgorithm] = 6;
  bank.received = true;
  ASSERT_NE(bank.Voice(5), nullptr);
  EXPECT_EQ((*bank.Voice(5))[kAlgorithm], 6);
  EXPECT_EQ(bank.Voice(32), nullptr);
  EXPECT_EQ(bank.Voice(-1), nullptr);
}

}  // namespace
}  // namespace vzor
