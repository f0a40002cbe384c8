// Edit commands on the running Performance engine: results, refusals, the
// registers each kind rewrites, and agreement with a fresh load of the
// edited Performance.
#include <cmath>
#include <random>
#include <set>

#include "engine/register_bytes.h"
#include "performance/part_voice.h"
#include "performance_engine_test.h"

namespace vzor {
namespace {

using perftest::Busy;
using perftest::ClearTraces;
using perftest::EngineWith;
using perftest::KeyOns;
using perftest::Loaded;
using perftest::Render;
using perftest::StateWith;
using perftest::Writes;

// Snapshot of raw memory, padding included, in a form EXPECT_EQ can compare. It sees only what
// lies inside the object, not what a pointer in it leads to.
std::vector<unsigned char> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  return {b, b + n};
}

TEST(PerformanceCommands, GenerationsAndRefusalsChangeNothing) {
  auto s = StateWith({2, 2});
  Loaded l(*s);
  struct Case {
    uint64_t generation;
    bool enabled;
    int kind, part, param, value;
    int result;
  };
  // The loaded copy has generation 5. ApplyCommand returns 0 when it applies an edit, 1 for an
  // older generation, 2 for a newer one and 3 for other refusals, generation 0 included. 31 notes
  // for part 0 are within the kind's own limit of 32 but are refused because part 1's 2 make 33.
  const Case cases[] = {
      {0, true, kCmdVolume, 0, -1, 50, 3},        {4, true, kCmdVolume, 0, -1, 50, 1},
      {6, true, kCmdVolume, 0, -1, 50, 2},        {5, false, kCmdVolume, 0, -1, 50, 3},
      {5, true, kCmdVoiceParam, 0, 94, 1, 3},     {5, true, kCmdVolume, 8, -1, 50, 3},
      {5, true, kCmdVolume, -1, -1, 50, 3},       {5, true, kCmdVolume, 0, -1, 100, 3},
      {5, true, kCmdMaxNotes, 0, -1, 33, 3},      {5, true, kCmdMaxNotes, 0, -1, 31, 3},
      {5, true, kCmdEffectData, 0, 55, 0, 3},     {5, true, kCmdEffectData, 0, 4, 4, 3},
      {5, true, kCmdMicroTuneTable, 0, -1, 0, 3}, {5, true, kCmdVoiceNumber, 0, -1, 160, 3},
      {5, true, 27, 0, -1, 0, 3},
  };
  for (const Case& c : cases) {
    l.engine->NoteOn(0, 60, 100);
    Render(*l.engine, 100);
    PerformanceCommand cmd;
    cmd.generation = c.generation;
    cmd.kind = c.kind;
    cmd.part = c.part;
    cmd.param = c.param;
    cmd.value = c.value;
    cmd.hasVoice = true;
    l.copy->enabled = c.enabled;
    // A part with micro tune on makes table 0 need the octave table.
    l.copy->state.pced.parts[1].microTune = 1;
    // Engine and copy hold the same setting and have to be changed together. The snapshots come
    // after this, so they contain it, and both sides are put back once the case is done.
    l.engine->pced.parts[1].microTune = 1;
    const auto engineBefore = Bytes(l.engine.get(), sizeof(PerformanceEngine));
    const auto copyBefore = Bytes(&l.copy->state, sizeof(PerformanceState));
    EXPECT_EQ(l.engine->ApplyCommand(cmd, *l.copy), c.result) << c.kind << "/" << c.value;
    EXPECT_EQ(Bytes(l.engine.get(), sizeof(PerformanceEngine)), engineBefore) << c.kind;
    EXPECT_EQ(Bytes(&l.copy->state, sizeof(PerformanceState)), copyBefore) << c.kind;
    l.copy->state.pced.parts[1].microTune = 0;
    l.engine->pced.parts[1].microTune = 0;
    l.copy->enabled = true;
  }
}

TEST(PerformanceCommands, OutputPanAndMuteKeepTheirClasses) {
  auto s = StateWith({2, 2});
  // -70 fits output 1, so assigning 1 keeps it, while assigning 2 moves the pan to 100, the far
  // end of that output's side.
  s->pan[0] = -70;
  s->pced.parts[0].output = 1;
  s->pan[1] = 30;
  Loaded l(*s);
  EXPECT_EQ(l.Apply(kCmdOutput, 0, 1), 0);
  EXPECT_EQ(l.engine->pan[0], -70);
  EXPECT_EQ(l.Apply(kCmdOutput, 0, 2), 0);
  EXPECT_EQ(l.engine->pan[0], 100);
  EXPECT_EQ(l.copy->state.pan[0], 100);
  EXPECT_EQ(l.engine->bank.chips[0].shadow(0x20) >> 7, 1);
  EXPECT_EQ(l.engine->bank.chips[0].shadow(0x30) & 1, 0);

  EXPECT_EQ(l.Apply(kCmdMute, 1, 1), 0);
  EXPECT_EQ(l.engine->outputAssign[1], 0);
  // Part 0 owns channels 0 and 1, so part 1 starts at channel 2.
  EXPECT_EQ(l.engine->bank.chips[0].left_gain(2), 0.0f);
  EXPECT_EQ(l.Apply(kCmdMute, 1, 0), 0);
  // Unmuting derives the output from the pan: 30 is near enough the middle for 3, both sides.
  EXPECT_EQ(l.engine->outputAssign[1], 3);
  EXPECT_EQ(l.engine->pced.parts[1].output, 3);
  // 190 - 100 = 90 crosses over to output 2, and the left side keeps (100 - 90) / 100 = 0.1.
  EXPECT_EQ(l.Apply(kCmdPan, 1, 190), 0);
  EXPECT_EQ(l.engine->outputAssign[1], 2);
  EXPECT_FLOAT_EQ(l.engine->bank.chips[0].left_gain(2), 0.1f);
}

TEST(PerformanceCommands, MaxNotesAndKeyRangeReachTheRouting) {
  auto s = StateWith({2, 0});
  s->pced.parts[1].receiveChannel = 1;
  Loaded l(*s);
  l.engine->NoteOn(0, 60, 100);
  EXPECT_EQ(l.Apply(kCmdMaxNotes, 1, 2), 0);
  // Part 0 keeps bits 0 and 1 and part 1 takes the next two, 0x0C. Dividing the voices anew ends
  // the sounding notes, and the level checked on all 32 channels is 127, full attenuation.
  EXPECT_EQ(l.engine->partMasks[1], 0x0Cu);
  EXPECT_EQ(Busy(*l.engine), 0);
  for (int c = 0; c < 4; ++c) {
    for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(l.engine->bank.chips[c].shadow(OperatorRegister(0x60, 1, ch)), 127);
  }
  // NoteOn returns one bit for each part that takes the note, so 2 is part 1.
  EXPECT_EQ(l.engine->NoteOn(1, 60, 100), 2);

  EXPECT_EQ(l.Apply(kCmdLowNote, 0, 70), 0);
  EXPECT_EQ(l.engine->NoteOn(0, 60, 100), 0);
  EXPECT_EQ(l.Apply(kCmdHighNote, 0, 65), 0);  // wraps: 70..127 and 0..65
  EXPECT_EQ(l.engine->NoteOn(0, 60, 100), 1);
  // 68 falls into the gap 66..69 that the wrapped range leaves out.
  EXPECT_EQ(l.engine->NoteOn(0, 68, 100), 0);
}

// Random valid edits on a silent engine end where a fresh load of the
// edited Performance starts: a kind that forgets a rewrite shows here.
PerformanceCommand RandomCommand(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Voice parameters fill three of the 26 entries and so are drawn more often. Name, program table
  // and voice source are absent; ExpectSameSound does not compare them.
  static const int kinds[] = {kCmdVoiceParam, kCmdOutput,   kCmdVolume,         kCmdNoteShift, kCmdDetune,
                              kCmdMicroTune,  kCmdLfoSelect, kCmdReceiveChannel, kCmdLowNote,   kCmdHighNote,
                              kCmdMaxNotes,   kCmdVoiceNumber, kCmdPan,          kCmdMute,      kCmdPartVoice,
                              kCmdLfoOwn,     kCmdMicroTuneTable, kCmdAssignMode, kCmdEffectSelect,
                              kCmdMicroTuneKey, kCmdEffectData, kCmdMultiTimbral, kCmdMicroTuneOctave,
                              kCmdMicroTuneFull, kCmdVoiceParam, kCmdVoiceParam};
  PerformanceCommand c;
  c.generation = 5;
  c.kind = kinds[pick(0, static_cast<int>(std::size(kinds)) - 1)];
  c.part = pick(0, 7);
  c.hasVoice = true;
  switch (c.kind) {
    case kCmdVoiceParam:
      do c.param = pick(0, 103);
      while (!IsPartVoiceParamEditable(c.param));
      c.value = pick(VoiceParamMin(c.param), VoiceParamMax(c.param));
      break;
    case kCmdOutput: c.value = pick(0, 3); break;
    case kCmdVolume: c.value = pick(0, 99); break;
    case kCmdNoteShift: c.value = pick(0, 48); break;
    case kCmdDetune: c.value = pick(0, 14); break;
    case kCmdMicroTune: c.value = pick(0, 1); break;
    case kCmdLfoSelect: c.value = pick(0, 3); break;
    case kCmdReceiveChannel: c.value = pick(0, 16); break;
    case kCmdLowNote:
    case kCmdHighNote: c.value = pick(0, 127); break;
    // Small counts keep the sum of eight parts near or under 32; draws up to 32 would nearly
    // always be refused.
    case kCmdMaxNotes: c.value = pick(0, 5); break;
    case kCmdVoiceNumber:
    case kCmdPartVoice:
      c.value = pick(0, 159);
      for (int i = 0; i < kVoiceParamCount; ++i) c.voice[i] = pick(VoiceParamMin(i), VoiceParamMax(i));
      break;
    case kCmdPan: c.value = pick(0, 200); break;
    case kCmdMute:
    case kCmdLfoOwn:
    case kCmdAssignMode:
    case kCmdMultiTimbral: c.value = pick(0, 1); break;
    case kCmdMicroTuneTable: c.value = pick(0, 12); break;
    case kCmdEffectSelect: c.value = pick(0, 3); break;
    case kCmdMicroTuneKey: c.value = pick(0, 11); break;
    case kCmdEffectData:
      c.param = pick(0, 54);
      // A coarse range: some draws are too large, such as 3 for byte 5, whose limit is 1. Those
      // are refused and change neither engine nor copy.
      c.value = c.param < 7 ? pick(0, 3) : pick(0, 49);
      break;
    case kCmdMicroTuneOctave:
      c.param = pick(0, 11);
      c.value = pick(kMinKeyCode, kMaxKeyCode);
      break;
    case kCmdMicroTuneFull:
      c.param = pick(0, 127);
      c.value = pick(kMinKeyCode, kMaxKeyCode);
      break;
    default: break;
  }
  return c;
}

// Compares an edited engine with a freshly loaded one: the settings, the values derived from them,
// then registers and gains on each chip. What belongs to notes or to channels without an owner is
// skipped, because the engines may differ there without sounding different.
void ExpectSameSound(PerformanceEngine& edited, PerformanceEngine& fresh, int round) {
  const PcedRecord& a = edited.pced;
  const PcedRecord& b = fresh.pced;
  EXPECT_EQ(Bytes(a.parts, sizeof a.parts), Bytes(b.parts, sizeof b.parts)) << round;
  EXPECT_EQ(a.microTuneTable, b.microTuneTable) << round;
  EXPECT_EQ(a.assignMode, b.assignMode) << round;
  EXPECT_EQ(a.effectSelect, b.effectSelect) << round;
  EXPECT_EQ(a.microTuneKey, b.microTuneKey) << round;
  EXPECT_EQ(edited.partMasks, fresh.partMasks) << round;
  EXPECT_EQ(edited.voiceOwner, fresh.voiceOwner) << round;
  EXPECT_EQ(edited.pan, fresh.pan) << round;
  EXPECT_EQ(edited.outputAssign, fresh.outputAssign) << round;
  EXPECT_EQ(edited.lfoOwn, fresh.lfoOwn) << round;
  // Which parts run their own LFO, kept by the engine across edits.
  for (int p = 0; p < 8; ++p) EXPECT_EQ(edited.PartHasOwnLfo(p), fresh.PartHasOwnLfo(p)) << round << " part " << p;
  EXPECT_EQ(edited.lfoOwnerPart, fresh.lfoOwnerPart) << round;
  // The chip LFOs read only the LFO values of their voices.
  for (int n = 0; n < 2; ++n) {
    for (int index : {kLfoWave, kLfoSync, kLfoSpeed, kLfoDelay, kLfoPitchModDepth, kLfoAmpModDepth}) {
      EXPECT_EQ(edited.lfoVoice[n][index], fresh.lfoVoice[n][index]) << round << " LFO " << n << " " << index;
    }
  }
  EXPECT_EQ(Bytes(edited.octaveTable, sizeof edited.octaveTable), Bytes(fresh.octaveTable, sizeof fresh.octaveTable));
  EXPECT_EQ(Bytes(edited.fullTable, sizeof edited.fullTable), Bytes(fresh.fullTable, sizeof fresh.fullTable));
  EXPECT_EQ(edited.octaveTablePresent, fresh.octaveTablePresent);
  EXPECT_EQ(edited.fullTablePresent, fresh.fullTablePresent);
  EXPECT_EQ(edited.effectData.bytes, fresh.effectData.bytes) << round;
  EXPECT_EQ(edited.multiTimbral, fresh.multiTimbral) << round;
  EXPECT_EQ(edited.controllerReceiveMode, fresh.controllerReceiveMode);
  EXPECT_EQ(edited.pitchBendReceiveMode, fresh.pitchBendReceiveMode);
  for (int p = 0; p < 8; ++p) {
    EXPECT_EQ(edited.parts[p].voice, fresh.parts[p].voice) << round << " part " << p;
    EXPECT_EQ(edited.parts[p].partVolume, fresh.parts[p].partVolume) << round << " part " << p;
  }
  for (int c = 0; c < 4; ++c) {
    for (int reg = 0; reg < 0x190; ++reg) {
      // Key entry, key codes and fractions belong to notes.
      if (reg == 0x08 || (reg >= 0x28 && reg < 0x30)) continue;
      // A channel that no part owns does not sound, whatever it holds.
      const bool global = reg < 0x20 || reg == 0x188 || reg == 0x189;
      if (!global && fresh.voiceOwner[static_cast<size_t>(c * 8 + (reg & 7))] < 0) continue;
      // The upper six bits are the key fraction, which belongs to notes; only bit 0, part of the
      // output setting, has to agree.
      if (reg >= 0x30 && reg < 0x38) {
        EXPECT_EQ(edited.bank.chips[c].chip_register(reg) & 1, fresh.bank.chips[c].chip_register(reg) & 1);
        continue;
      }
      EXPECT_EQ(edited.bank.chips[c].chip_register(reg), fresh.bank.chips[c].chip_register(reg))
          << "round " << round << " chip " << c << " register 0x" << std::hex << reg;
    }
    for (int ch = 0; ch < 8; ++ch) {
      if (fresh.voiceOwner[static_cast<size_t>(c * 8 + ch)] < 0) continue;
      EXPECT_EQ(edited.bank.chips[c].left_gain(ch), fresh.bank.chips[c].left_gain(ch)) << round;
      EXPECT_EQ(edited.bank.chips[c].right_gain(ch), fresh.bank.chips[c].right_gain(ch)) << round;
    }
  }
}

TEST(PerformanceCommands, EditsAgreeWithAFreshLoad) {
  // The fixed seed repeats the same edits on each run, so a failure can be reproduced.
  std::mt19937 rng(2024);
  for (int round = 0; round < 12; ++round) {
    // 16 of the 32 voices are in use, which leaves room for edits that raise a part's notes. Table
    // 7 needs no table data, so switching micro tuning on is not refused at first.
    auto s = StateWith({2, 3, 1, 4, 0, 2, 1, 3});
    s->pced.microTuneTable = 7;
    s->lfoOwn[4] = s->lfoOwn[6] = true;
    Loaded l(*s);
    for (int i = 0; i < 40; ++i) {
      const PerformanceCommand c = RandomCommand(rng);
      l.engine->ApplyCommand(c, *l.copy);
    }
    // Loading from the copy also checks that the edits reached the copy as well as the engine.
    auto fresh = EngineWith(l.copy->state);
    ExpectSameSound(*l.engine, *fresh, round);
    if (HasFailure()) break;
  }
}

// --- Setters.

std::vector<int> RegisterGroupsWritten(PerformanceEngine& e) {
  // Lists the operator register groups written on chip 0, in order, with a run of writes to one
  // group counted once. The top three bits give the group: 0x4B & 0xE0 = 0x40. Everything from
  // 0x100 to 0x1FF counts as one group, and writes outside these ranges are ignored.
  std::vector<int> groups;
  RegisterTrace& t = e.bank.chips[0].trace();
  for (size_t i = 0; i < t.size(); ++i) {
    const int reg = t[i].reg;
    if (reg >= 0x40 && reg < 0x100) {
      const int group = reg & 0xE0;
      if (groups.empty() || groups.back() != group) groups.push_back(group);
    } else if (reg >= 0x100 && reg < 0x200) {
      if (groups.empty() || groups.back() != 0x100) groups.push_back(0x100);
    }
  }
  return groups;
}

TEST(PerformanceCommands, OperatorRowsRewriteTheirRegisterGroups) {
  struct Case {
    int row;
    std::vector<int> groups;
  };
  // Groups stand in the order they are written. A row that feeds two registers, such as the
  // frequency in 0x40 and 0xC0, must rewrite both or the chip plays a mix of old and new.
  const Case cases[] = {
      {kOpWaveform, {0x100}},           {kOpFrequencyFine, {0x100}},      {kOpFixedFrequency, {0x40, 0x80}},
      {kOpFixedFrequencyRange, {0x40}}, {kOpDetune, {0x40}},              {kOpFrequency, {0x40, 0xC0}},
      {kOpAttackRate, {0x80}},          {kOpRateScaling, {0x80}},         {kOpDecay2Rate, {0xC0}},
      {kOpDecay1Rate, {0xA0}},          {kOpAmplitudeModEnable, {0xA0}},  {kOpDecay1Level, {0xE0}},
      {kOpReleaseRate, {0xE0}},         {kOpEgShift, {0x100}},            {kOpOutputLevel, {0x60}},
      {kOpKeyVelocitySensitivity, {0x60}}, {kOpLevelScaling, {0x60}},     {kOpEgBiasSensitivity, {0x60}},
  };
  for (const Case& c : cases) {
    auto s = StateWith({2});
    auto e = EngineWith(*s);
    e->NoteOn(0, 60, 100);
    const int index = OperatorParamIndex(2, c.row);
    const int current = e->parts[0].voice[index];
    // Steps to a neighbouring value, down when already at the maximum, so that the value changes
    // and stays in range.
    const int value = current < VoiceParamMax(index) ? current + 1 : current - 1;
    ClearTraces(*e);
    EXPECT_TRUE(e->SetPartVoiceParam(0, index, current));
    EXPECT_TRUE(RegisterGroupsWritten(*e).empty()) << c.row;
    EXPECT_TRUE(e->SetPartVoiceParam(0, index, value));
    EXPECT_EQ(RegisterGroupsWritten(*e), c.groups) << "row " << c.row;
  }
  // The enable switch keys the held voice again with the new operators.
  auto s = StateWith({2});
  auto e = EngineWith(*s);
  e->NoteOn(0, 60, 100);
  ClearTraces(*e);
  EXPECT_TRUE(e->SetPartVoiceParam(0, OperatorParamIndex(2, kOpEnable), 0));
  // 0xB is 1011 in binary, all four operators without operator 2's bit. Key entries are traced for
  // each channel apart, and the idle channel 1 is not keyed.
  EXPECT_EQ(Writes(*e, 0, kTraceKeyEntry + 0), std::vector<int>{0xB});
  EXPECT_TRUE(Writes(*e, 0, kTraceKeyEntry + 1).empty());
}

TEST(PerformanceCommands, AlgorithmFeedbackAndLfoOwnerRegisters) {
  auto s = StateWith({1, 1});
  s->partVoices[0][kLfoWave] = 1;
  s->partVoices[1][kLfoWave] = 2;
  s->partVoices[1][kLfoSync] = 1;
  auto e = EngineWith(*s, 2);
  ClearTraces(*e);
  EXPECT_TRUE(e->SetPartVoiceParam(1, kFeedback, 5));
  EXPECT_TRUE(e->SetPartVoiceParam(1, kAlgorithm, 3));
  // Part 1 has one voice, on channel 1, hence register 0x21. It holds the feedback from bit 3 up
  // and the algorithm in the low three bits: 0x80 + 40, then + 3.
  const std::vector<int> reg20 = Writes(*e, 0, 0x21);
  ASSERT_GE(reg20.size(), 3u);
  EXPECT_EQ(reg20[0], 0x80 + (5 << 3));
  EXPECT_EQ(reg20[2], 0x80 + (5 << 3) + 3);

  EXPECT_TRUE(e->SetPartVoiceParam(1, kLfoWave, 3));
  // Part 0 drives the first LFO and part 1 the second, and both share register 0x1B: the waves in
  // bits 0..1 and 2..3, the syncs in bits 4 and 5. Here that is 1 + 12 + 32 = 45. Chip 1 plays
  // neither part but must follow too.
  EXPECT_EQ(e->bank.chips[1].shadow(0x1B), 1 | 3 << 2 | 1 << 5);
  EXPECT_TRUE(e->SetPartVoiceParam(0, kLfoSync, 1));
  EXPECT_EQ(e->bank.chips[1].shadow(0x1B), 1 | 3 << 2 | 1 << 4 | 1 << 5);
  EXPECT_TRUE(e->SetPartVoiceParam(1, kLfoSpeed, 77));
  EXPECT_EQ(e->bank.chips[1].shadow(0x16), LfoRateByte(77));
  EXPECT_EQ(e->lfoVoice[1][kLfoSpeed], 77);
  ClearTraces(*e);
  EXPECT_TRUE(e->SetPartVoiceParam(0, kLfoPitchModDepth, 99));
  // Register 0x19 takes both depths, and bit 7 tells them apart: the amplitude depth, 0, goes
  // first and the pitch depth second with the bit set.
  EXPECT_EQ(Writes(*e, 1, 0x19), (std::vector<int>{0, 0x80 | (LfoDepth({}, e->parts[0].voice, 255).pmd)}));
}

TEST(PerformanceCommands, EffectBytesCountInSysExOrder) {
  auto s = StateWith({1});
  auto e = EngineWith(*s);
  EXPECT_TRUE(e->SetEffectDataByte(4, 2));
  EXPECT_EQ(e->effectData.bytes[kPanSelect], 2);
  EXPECT_TRUE(e->SetEffectDataByte(5, 1));
  EXPECT_EQ(e->effectData.bytes[kPanDirection], 1);
  // Direction accepts 0 and 1; the refused 2 must leave the earlier 1 in place, as checked last.
  EXPECT_FALSE(e->SetEffectDataByte(5, 2));
  EXPECT_FALSE(e->SetEffectDataByte(55, 0));
  EXPECT_FALSE(e->SetEffectDataByte(-1, 0));
  EXPECT_FALSE(e->SetEffectDataByte(20, 50));
  EXPECT_EQ(e->effectData.bytes[kPanDirection], 1);
}

TEST(PerformanceCommands, MultiTimbralReleasesOnlyOnAChange) {
  auto s = StateWith({2});
  auto e = EngineWith(*s);
  e->NoteOn(0, 60, 100);
  // The loaded state is already multi-timbral, so this is no change and the note goes on.
  e->SetMultiTimbral(true);
  EXPECT_EQ(Busy(*e), 1);
  e->SetMultiTimbral(false);
  EXPECT_EQ(Busy(*e), 0);
  EXPECT_EQ(e->multiTimbral, 0);
}

TEST(PerformanceCommands, EditsReachSoundingNotes) {
  auto s = StateWith({2, 2});
  s->pced.parts[1].receiveChannel = 1;
  Loaded l(*s);
  PerformanceEngine& e = *l.engine;
  e.NoteOn(0, 69, 100);
  Render(e, 2000);
  // Loudness of the left side over the next 4000 samples. Each call moves the engine on, so two
  // calls measure successive stretches of the held note.
  auto rms = [&] {
    std::vector<float> left(4000), right(4000);
    e.Render(left.data(), right.data(), 4000);
    double sum = 0.0;
    for (float x : left) sum += static_cast<double>(x) * x;
    return std::sqrt(sum / 4000.0);
  };
  const double loud = rms();
  EXPECT_EQ(l.Apply(kCmdVolume, 0, 40), 0);
  EXPECT_LT(rms(), loud * 0.5);

  const int fraction = e.bank.chips[0].shadow(0x30) >> 2;
  EXPECT_EQ(l.Apply(kCmdDetune, 0, 14), 0);
  EXPECT_NE(e.bank.chips[0].shadow(0x30) >> 2, fraction);
  EXPECT_EQ(l.Apply(kCmdNoteShift, 0, 36), 0);
  // Shift values centre on 24, so 36 raises the note by 12; the 14 is the detune set just before,
  // which still applies.
  EXPECT_EQ(e.bank.chips[0].shadow(0x28), PitchToKeyCode(VoicePitch(e.parts[0].voice, 69, 0, 0, 0, 12, 14)).code);

  // A new voice silences the part; the next note plays it.
  PerformanceCommand c;
  c.generation = 5;
  c.kind = kCmdVoiceNumber;
  c.part = 0;
  c.value = 12;
  c.hasVoice = true;
  c.voice[kAlgorithm] = 6;
  EXPECT_EQ(e.ApplyCommand(c, *l.copy), 0);
  EXPECT_EQ(Busy(e), 0);
  EXPECT_EQ(e.bank.chips[0].shadow(OperatorRegister(0x60, 1, 0)), 127);
  EXPECT_EQ(l.copy->state.pced.parts[0].voiceNumber, 12);
  e.NoteOn(0, 69, 100);
  // The low three bits of 0x20 are the algorithm, so the new voice's 6 has reached the chip.
  EXPECT_EQ(e.bank.chips[0].shadow(0x20) & 7, 6);
  EXPECT_GT(rms(), 0.001);
}

}  // namespace
}  // namespace vzor
