/*
 * Checks edit commands from their limits to their bookkeeping: which ones are valid, what they
 * change in a Performance state, and how numbered parameters translate into them. It then covers
 * the queue, which tests a command against the UI's state and applies it there on acceptance, and
 * the log, which holds commands in sequence until they are confirmed. Validity guards both ApplyTo
 * and the log, and a generation ties queued and logged commands to one Performance.
 */
#include "performance/performance_command.h"

#include <cstring>

#include <gtest/gtest.h>

#include "performance/performance_handover.h"

namespace vzor {
namespace {

// Leaves hasVoice and the source at their defaults, so a kind that carries a voice stays invalid
// until the test adds one. Generation 1 is the one the queue and log tests use.
PerformanceCommand Cmd(int kind, int part, int param, int value) {
  PerformanceCommand c;
  c.generation = 1;
  c.kind = kind;
  c.part = part;
  c.param = param;
  c.value = value;
  return c;
}

TEST(PerformanceCommand, LimitsOfEveryKind) {
  struct Case { int kind, part, param, value; bool valid; };
  // Neighbouring rows put a value on its limit and one past it, as volume 99 and 100. A part
  // outside 0..7 refuses a part edit, while assign mode, which belongs to the whole Performance,
  // accepts part 42. Tuning values run from 13 x 64 = 832 to 108 x 64 + 63 = 6975.
  const Case cases[] = {
      {kCmdVoiceParam, 0, 0, 1, true}, {kCmdVoiceParam, 0, 94, 0, false}, {kCmdVoiceParam, 0, 97, 0, false},
      {kCmdVoiceParam, 0, 98, 0, false}, {kCmdVoiceParam, 0, 102, 0, false}, {kCmdVoiceParam, 0, 104, 0, false},
      {kCmdVoiceParam, 0, kAlgorithm, 7, true}, {kCmdVoiceParam, 0, kAlgorithm, 8, false},
      {kCmdVoiceParam, 8, 0, 1, false}, {kCmdVoiceParam, -1, 0, 1, false},
      {kCmdOutput, 7, -1, 3, true}, {kCmdOutput, 7, -1, 4, false},
      {kCmdVolume, 0, -1, 99, true}, {kCmdVolume, 0, -1, 100, false}, {kCmdVolume, 0, -1, -1, false},
      {kCmdNoteShift, 0, -1, 48, true}, {kCmdNoteShift, 0, -1, 49, false},
      {kCmdDetune, 0, -1, 14, true}, {kCmdDetune, 0, -1, 15, false},
      {kCmdMicroTune, 0, -1, 1, true}, {kCmdMicroTune, 0, -1, 2, false},
      {kCmdLfoSelect, 0, -1, 3, true}, {kCmdLfoSelect, 0, -1, 4, false},
      {kCmdReceiveChannel, 0, -1, 16, true}, {kCmdReceiveChannel, 0, -1, 17, false},
      {kCmdLowNote, 0, -1, 127, true}, {kCmdLowNote, 0, -1, 128, false},
      {kCmdHighNote, 0, -1, 127, true}, {kCmdHighNote, 0, -1, 128, false},
      {kCmdMaxNotes, 0, -1, 32, true}, {kCmdMaxNotes, 0, -1, 33, false},
      {kCmdVoiceNumber, 0, -1, 159, false},  // without a voice
      {kCmdPan, 0, -1, 200, true}, {kCmdPan, 0, -1, 201, false},
      {kCmdMute, 0, -1, 1, true}, {kCmdMute, 0, -1, 2, false},
      {kCmdPartVoice, 0, -1, 12345, false},  // without a voice
      {kCmdPartSource, 0, -1, 1, true}, {kCmdPartSource, 0, -1, 2, false},
      {kCmdLfoOwn, 0, -1, 1, true}, {kCmdLfoOwn, 0, -1, 2, false}, {kCmdLfoOwn, 8, -1, 1, false},
      {kCmdMicroTuneTable, -1, -1, 12, true}, {kCmdMicroTuneTable, 9, -1, 13, false},
      {kCmdAssignMode, 42, -1, 1, true}, {kCmdAssignMode, -1, -1, 2, false},
      {kCmdEffectSelect, -1, -1, 3, true}, {kCmdEffectSelect, -1, -1, 4, false},
      {kCmdMicroTuneKey, -1, -1, 11, true}, {kCmdMicroTuneKey, -1, -1, 12, false},
      {kCmdEffectData, -1, 0, 127, true}, {kCmdEffectData, -1, 0, 128, false},
      {kCmdEffectData, -1, 4, 3, true}, {kCmdEffectData, -1, 4, 4, false},  // pan select in SysEx order
      {kCmdEffectData, -1, 5, 1, true}, {kCmdEffectData, -1, 5, 2, false},
      {kCmdEffectData, -1, 54, 49, true}, {kCmdEffectData, -1, 54, 50, false}, {kCmdEffectData, -1, 55, 0, false},
      {kCmdName, -1, 9, 126, true}, {kCmdName, -1, 9, 127, false}, {kCmdName, -1, 0, 31, false},
      {kCmdName, -1, 10, 65, false},
      {kCmdMultiTimbral, -1, -1, 1, true}, {kCmdMultiTimbral, -1, -1, 2, false},
      {kCmdMicroTuneOctave, -1, 11, 832, true}, {kCmdMicroTuneOctave, -1, 12, 832, false},
      {kCmdMicroTuneOctave, -1, 0, 831, false}, {kCmdMicroTuneFull, -1, 127, 6975, true},
      {kCmdMicroTuneFull, -1, 128, 6975, false}, {kCmdMicroTuneFull, -1, 0, 6976, false},
      {kCmdProgramTable, -1, 127, 183, true}, {kCmdProgramTable, -1, 127, 184, false},
      {kCmdProgramTable, -1, 128, 0, false}, {27, -1, -1, 0, false}, {-1, 0, -1, 0, false},
  };
  for (const Case& c : cases) {
    const PerformanceCommand command = Cmd(c.kind, c.part, c.param, c.value);
    EXPECT_EQ(PerformanceCommand::IsValid(command), c.valid) << c.kind << " " << c.part << " " << c.param << " " << c.value;
    // An invalid command changes nothing.
    if (!c.valid) {
      PerformanceState s;
      const PerformanceState before = s;
      PerformanceCommand::ApplyTo(command, s);
      EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << c.kind;
    }
  }
  PerformanceCommand withVoice = Cmd(kCmdVoiceNumber, 0, -1, 159);
  withVoice.hasVoice = true;
  EXPECT_TRUE(PerformanceCommand::IsValid(withVoice));
  withVoice.value = 160;
  EXPECT_FALSE(PerformanceCommand::IsValid(withVoice));
  PerformanceCommand unterminated = Cmd(kCmdPartSource, 0, -1, 0);
  // Filling the path to its last byte leaves no terminating zero. That alone makes the command
  // invalid, as the value 0 is within the limit.
  std::memset(unterminated.source.path, 'a', sizeof unterminated.source.path);
  EXPECT_FALSE(PerformanceCommand::IsValid(unterminated));
}

TEST(PerformanceCommand, EffectsOnAPerformance) {
  PerformanceState s;
  s.pan[1] = -70;
  PerformanceCommand::ApplyTo(Cmd(kCmdOutput, 1, -1, 2), s);
  EXPECT_EQ(s.pced.parts[1].output, 2);
  EXPECT_EQ(s.pan[1], 100);  // the pan follows the output assign
  // 80 already fits output 2, so assigning it again must not throw away the finer position.
  s.pan[1] = 80;
  PerformanceCommand::ApplyTo(Cmd(kCmdOutput, 1, -1, 2), s);
  EXPECT_EQ(s.pan[1], 80);

  PerformanceCommand::ApplyTo(Cmd(kCmdMute, 2, -1, 1), s);
  EXPECT_EQ(s.pced.parts[2].output, 0);
  PerformanceCommand::ApplyTo(Cmd(kCmdPan, 2, -1, 0), s);  // muted: stays muted
  // Pan values travel as 0..200 around 100, so 0 arrives as 0 - 100 = -100.
  EXPECT_EQ(s.pan[2], -100);
  EXPECT_EQ(s.pced.parts[2].output, 0);
  PerformanceCommand::ApplyTo(Cmd(kCmdMute, 2, -1, 0), s);  // back to the pan's class
  EXPECT_EQ(s.pced.parts[2].output, 1);
  PerformanceCommand::ApplyTo(Cmd(kCmdPan, 2, -1, 150), s);
  EXPECT_EQ(s.pced.parts[2].output, 2);

  PerformanceCommand::ApplyTo(Cmd(kCmdEffectData, -1, 4, 2), s);  // SysEx byte 4 is the pan select
  EXPECT_EQ(s.effect.bytes[kPanSelect], 2);
  PerformanceCommand::ApplyTo(Cmd(kCmdEffectData, -1, 5, 1), s);
  EXPECT_EQ(s.effect.bytes[kPanDirection], 1);
  PerformanceCommand::ApplyTo(Cmd(kCmdEffectData, -1, 7, 0), s);
  EXPECT_EQ(s.effect.bytes[7], 0);

  // Writing one entry creates the octave table. Entries count 64 steps to a key from key 60 up, so
  // 4000 is 62 x 64 + 32, and the untouched entry 4 defaults to key 64.
  PerformanceCommand::ApplyTo(Cmd(kCmdMicroTuneOctave, -1, 3, 4000), s);
  EXPECT_TRUE(s.tuning.IsPresent(0));
  EXPECT_EQ(s.tuning.GetEntry(0, 3), 4000);
  EXPECT_EQ(s.tuning.GetEntry(0, 4), 64 * 64);  // filled with defaults first

  PerformanceCommand::ApplyTo(Cmd(kCmdVoiceParam, 3, kAlgorithm, 5), s);
  EXPECT_EQ(s.partVoices[3][kAlgorithm], 5);
  EXPECT_TRUE(s.sources[3].edited);
  // A numbered voice replaces the part's voice and drops the file path and the edited flag, so the
  // part no longer points at the file it came from.
  PerformanceCommand voice = Cmd(kCmdVoiceNumber, 3, -1, 42);
  voice.hasVoice = true;
  voice.voice[kAlgorithm] = 6;
  std::strcpy(s.sources[3].path, "Voices/a.klv");
  PerformanceCommand::ApplyTo(voice, s);
  EXPECT_EQ(s.partVoices[3][kAlgorithm], 6);
  EXPECT_EQ(s.pced.parts[3].voiceNumber, 42);
  EXPECT_EQ(s.sources[3].path[0], 0);
  EXPECT_FALSE(s.sources[3].edited);

  PerformanceCommand load = Cmd(kCmdPartVoice, 4, -1, 0);
  load.hasVoice = true;
  std::strcpy(load.source.path, "Voices/b.klv");
  // Loading a voice takes over the path but clears the edited flag, even when the command's source
  // has it set.
  load.source.edited = true;
  PerformanceCommand::ApplyTo(load, s);
  EXPECT_STREQ(s.sources[4].path, "Voices/b.klv");
  EXPECT_FALSE(s.sources[4].edited);
  PerformanceCommand saved = Cmd(kCmdPartSource, 4, -1, 1);
  std::strcpy(saved.source.path, "Voices/c.klv");
  PerformanceCommand::ApplyTo(saved, s);
  EXPECT_STREQ(s.sources[4].path, "Voices/c.klv");
  EXPECT_TRUE(s.sources[4].edited);

  PerformanceCommand::ApplyTo(Cmd(kCmdName, -1, 9, 'X'), s);
  EXPECT_EQ(s.pced.name[9], 'X');
  PerformanceCommand::ApplyTo(Cmd(kCmdProgramTable, -1, 9, 170), s);
  EXPECT_EQ(s.programTable[9], 170);
  PerformanceCommand::ApplyTo(Cmd(kCmdAssignMode, -1, -1, 1), s);
  EXPECT_EQ(s.pced.assignMode, 1);
  PerformanceCommand::ApplyTo(Cmd(kCmdMultiTimbral, -1, -1, 0), s);
  EXPECT_FALSE(s.multiTimbral);
  EXPECT_TRUE(PerformanceState::IsValid(s));
}

// Numbers 0..95 are twelve parameters for each of eight parts, 96..99 are settings of the whole
// Performance and 100..109 the name's characters. For example 14 is part 14 / 12 = 1, offset 14 %
// 12 = 2.
TEST(PcedParamToCommand, Table) {
  for (uint32_t p = 100; p <= 109; ++p) {
    const PcedParamCommand r = PcedParamToCommand(p, 65);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.command.kind, kCmdName);
    EXPECT_EQ(r.command.param, static_cast<int>(p - 100));
    EXPECT_EQ(r.command.value, 65);
    // The translation leaves the generation at 0, which Submit refuses, so a caller must fill it
    // in before queueing.
    EXPECT_EQ(r.command.generation, 0u);
  }
  for (uint32_t p = 96; p <= 99; ++p) EXPECT_EQ(PcedParamToCommand(p, 0).command.kind, static_cast<int>(17 + p - 96));
  // Command kind for each offset within a part. Kind 11, the voice number, appears twice because
  // the number arrives in two pieces: offset 1 is the high one, offset 2 the low one.
  const int byOffset[12] = {10, 11, 11, 7, 8, 9, 4, 3, 2, 1, 6, 5};
  for (uint32_t p = 0; p < 96; ++p) {
    const PcedParamCommand r = PcedParamToCommand(p, 3);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.command.kind, byOffset[p % 12]) << p;
    EXPECT_EQ(r.part, static_cast<int>(p / 12));
    EXPECT_EQ(r.command.part, static_cast<int>(p / 12));
    EXPECT_EQ(r.isVoiceNumber, p % 12 == 1 || p % 12 == 2);
    EXPECT_EQ(r.voiceNumberHigh, p % 12 == 1);
  }
  EXPECT_FALSE(PcedParamToCommand(110, 0).parsed);
  EXPECT_FALSE(PcedParamToCommand(5, 128).parsed);
}

// Submit returns 0 when it queues the command, 1 when it refuses it and 2 when the ring is full.
// Its last argument limits the notes of all parts together.
TEST(PerformanceCommandQueue, SubmitChecks) {
  PerformanceCommandQueue queue;
  PerformanceState ui;
  ui.pced.parts[0].maxNotes = 4;
  ui.pced.parts[1].maxNotes = 2;
  ui.pced.parts[2].maxNotes = 2;
  // 5 + 2 + 2 = 9 notes exceed a limit of 8 but fit in 16.
  EXPECT_EQ(queue.Submit(Cmd(kCmdMaxNotes, 0, -1, 5), 1, true, ui, 8), 1);
  EXPECT_EQ(queue.Submit(Cmd(kCmdMaxNotes, 0, -1, 5), 1, true, ui, 16), 0);
  // The UI's state changes on acceptance, so the checks of later commands already see the queued
  // edits.
  EXPECT_EQ(ui.pced.parts[0].maxNotes, 5);
  EXPECT_EQ(queue.Submit(Cmd(kCmdMaxNotes, 0, -1, 3), 1, true, ui, 8), 0);  // lowering always passes
  EXPECT_EQ(queue.PushCount(), 2u);
  EXPECT_EQ(queue.Submit(Cmd(kCmdVolume, 0, -1, 3), 2, true, ui, 8), 1);    // another generation
  EXPECT_EQ(queue.Submit(Cmd(kCmdVolume, 0, -1, 3), 1, false, ui, 8), 1);   // no Performance
  PerformanceCommand zero = Cmd(kCmdVolume, 0, -1, 3);
  zero.generation = 0;
  EXPECT_EQ(queue.Submit(zero, 0, true, ui, 8), 1);
  // Micro-tune on needs the selected table; selecting an absent table
  // under a tuned part is refused too.
  EXPECT_EQ(queue.Submit(Cmd(kCmdMicroTune, 0, -1, 1), 1, true, ui, 8), 1);
  // Table 5 needs no table data in the state, unlike 0 and 1. Micro tuning can therefore be
  // switched on, which gives the table selections below a tuned part to check.
  ui.pced.microTuneTable = 5;
  EXPECT_EQ(queue.Submit(Cmd(kCmdMicroTune, 0, -1, 1), 1, true, ui, 8), 0);
  EXPECT_EQ(queue.Submit(Cmd(kCmdMicroTuneTable, -1, -1, 1), 1, true, ui, 8), 1);
  // The octave entry also creates table 0 in the UI's state, which lets the next command select
  // it.
  EXPECT_EQ(queue.Submit(Cmd(kCmdMicroTuneOctave, -1, 0, 3840), 1, true, ui, 8), 0);
  EXPECT_EQ(queue.Submit(Cmd(kCmdMicroTuneTable, -1, -1, 0), 1, true, ui, 8), 0);
  // 256 commands fill the ring.
  PerformanceCommandQueue full;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(full.Submit(Cmd(kCmdVolume, 0, -1, i % 100), 1, true, ui, 8), 0);
  EXPECT_EQ(full.Submit(Cmd(kCmdVolume, 0, -1, 1), 1, true, ui, 8), 2);
  EXPECT_EQ(ui.pced.parts[0].volume, 255 % 100);  // the full push changed nothing
}

TEST(PerformanceCommandLog, Append) {
  PerformanceCommandLog log;
  log.Reset(1, 10);
  EXPECT_FALSE(log.Append(12, Cmd(kCmdVolume, 0, -1, 1)));  // not the next sequence
  PerformanceCommand other = Cmd(kCmdVolume, 0, -1, 1);
  other.generation = 2;
  EXPECT_FALSE(log.Append(11, other));
  EXPECT_FALSE(log.Append(11, Cmd(kCmdVolume, 0, -1, 100)));
  for (uint64_t s = 11; s < 11 + 256; ++s) ASSERT_TRUE(log.Append(s, Cmd(kCmdVolume, 0, -1, 1)));
  // 267 is the next sequence and the command is valid; only the full log, 256 entries from 11 to
  // 266, refuses it.
  EXPECT_FALSE(log.Append(267, Cmd(kCmdVolume, 0, -1, 1)));
  // Confirming 20 drops 11..20, ten entries, and moves the rest to the front: 256 - 10 = 246
  // remain, starting at 21.
  log.Confirm(20, 1);
  EXPECT_EQ(log.count, 246u);
  EXPECT_EQ(log.entries[0].sequence, 21u);
  EXPECT_EQ(log.confirmedSequence, 20u);
}

}  // namespace
}  // namespace vzor
