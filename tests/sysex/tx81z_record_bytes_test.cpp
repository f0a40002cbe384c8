// The records' bytes as the TX81Z lays them out, written here byte by byte,
// against the decoders' values and the encoders' bytes. Round trips cannot
// see a field that the encoder and the decoder both place at the wrong bit;
// these fixtures can. Every field holds a value of its own where its range
// allows, sets its top bit, and is not 0 where the layout leaves a bit
// unused beside it (a 0 moved there would not show).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/micro_tuning.h"
#include "sysex/tx81z_records.h"

namespace vzor {
namespace {

void ExpectBytes(const uint8_t* actual, const uint8_t* expected, size_t size) {
  for (size_t i = 0; i < size; ++i) EXPECT_EQ(actual[i], expected[i]) << "byte " << i;
}

// One voice, in TX81Z terms: operators 1 to 4 of each row, then the common
// values.
VoiceParams KnownVoice() {
  VoiceParams v;
  DefaultVoiceParams(v);
  struct Row {
    int row;
    int values[4];
  };
  const Row rows[] = {
      {kOpAttackRate, {27, 25, 26, 24}},
      {kOpDecay1Rate, {19, 17, 18, 16}},
      {kOpDecay2Rate, {11, 9, 10, 8}},
      {kOpReleaseRate, {15, 13, 14, 12}},
      {kOpDecay1Level, {7, 5, 6, 4}},
      {kOpLevelScaling, {70, 50, 60, 40}},
      {kOpRateScaling, {1, 2, 3, 1}},
      {kOpEgBiasSensitivity, {5, 3, 4, 2}},
      {kOpAmplitudeModEnable, {1, 1, 1, 1}},
      {kOpKeyVelocitySensitivity, {4, 6, 5, 7}},
      {kOpOutputLevel, {64, 82, 73, 91}},
      {kOpFrequency, {9, 21, 45, 33}},
      {kOpDetune, {2, 6, 4, 5}},
      {kOpFixedFrequency, {1, 1, 1, 1}},
      {kOpFixedFrequencyRange, {5, 7, 6, 3}},
      {kOpFrequencyFine, {13, 14, 11, 9}},
      {kOpWaveform, {1, 5, 3, 7}},
      {kOpEgShift, {2, 3, 1, 2}},
  };
  for (const Row& r : rows) {
    for (int op = 1; op <= 4; ++op) v[static_cast<size_t>(OperatorParamIndex(op, r.row))] = r.values[op - 1];
  }
  const std::pair<int, int> common[] = {
      {kAlgorithm, 5},        {kFeedback, 6},          {kLfoSpeed, 71},        {kLfoDelay, 62},
      {kLfoPitchModDepth, 53}, {kLfoAmpModDepth, 44},   {kLfoSync, 1},          {kLfoWave, 2},
      {kPitchModSensitivity, 6}, {kAmpModSensitivity, 3}, {kTranspose, 31},     {kPolyMono, 1},
      {kPitchBendRange, 11},  {kPortamentoMode, 1},    {kPortamentoTime, 27},  {kFootVolume, 88},
      {kSustain, 1},          {kPortamentoFootSwitch, 1}, {kChorus, 1},         {kModWheelPitch, 15},
      {kModWheelAmplitude, 25}, {kBreathPitch, 35},    {kBreathAmplitude, 45}, {kBreathPitchBias, 55},
      {kBreathEgBias, 65},    {kReverbRate, 5},        {kFootPitch, 77},       {kFootAmplitude, 66},
  };
  for (auto [index, value] : common) v[static_cast<size_t>(index)] = value;
  return v;
}

constexpr char kVoiceName[] = "Fld Test#1";

// VCED: operator sections 4, 2, 3, 1 of 13 bytes: AR D1R D2R RR D1L LS RS EBS AME KVS OL coarse detune.
const uint8_t kVced[93] = {
    24, 16, 8, 12, 4, 40, 1, 2, 1, 7, 91, 33, 5,  // operator 4
    25, 17, 9, 13, 5, 50, 2, 3, 1, 6, 82, 21, 6,  // operator 2
    26, 18, 10, 14, 6, 60, 3, 4, 1, 5, 73, 45, 4,  // operator 3
    27, 19, 11, 15, 7, 70, 1, 5, 1, 4, 64, 9, 2,  // operator 1
    5, 6, 71, 62, 53, 44, 1, 2, 6, 3,  // 52 algorithm, feedback, LFO speed, delay, PMD, AMD, sync, wave, PMS, AMS
    31, 1, 11, 1, 27, 88, 1, 1, 1,     // 62 transpose, poly, bend range, porta mode, time, foot volume, sustain, porta foot switch, chorus
    15, 25, 35, 45, 55, 65,           // 71 wheel pitch and amplitude, breath pitch, amplitude, pitch bias, EG bias
    'F', 'l', 'd', ' ', 'T', 'e', 's', 't', '#', '1',  // 77 name
    99, 99, 99, 50, 50, 50,           // 87
};
// ACED: operator sections 4, 2, 3, 1 of 5 bytes: fixed, range, fine, wave, EG shift.
const uint8_t kAced[23] = {
    1, 3, 9, 7, 2,  // operator 4
    1, 7, 14, 5, 3,  // operator 2
    1, 6, 11, 3, 1,  // operator 3
    1, 5, 13, 1, 2,  // operator 1
    5, 77, 66,  // 20 reverb rate, foot pitch range, foot amplitude range
};
// VMEM: 10 bytes an operator (4, 2, 3, 1), the common bytes from 40, the
// name at 57, the further bytes at 67, and the ACED values from 73.
const uint8_t kVmem[128] = {
    24, 16, 8, 12, 4, 40, 1 << 6 | 2 << 3 | 7, 91, 33, 1 << 3 | 5,  // operator 4
    25, 17, 9, 13, 5, 50, 1 << 6 | 3 << 3 | 6, 82, 21, 2 << 3 | 6,  // operator 2
    26, 18, 10, 14, 6, 60, 1 << 6 | 4 << 3 | 5, 73, 45, 3 << 3 | 4,  // operator 3
    27, 19, 11, 15, 7, 70, 1 << 6 | 5 << 3 | 4, 64, 9, 1 << 3 | 2,  // operator 1
    1 << 6 | 6 << 3 | 5,  // 40 sync, feedback, algorithm
    71, 62, 53, 44,       // 41 LFO speed, delay, PMD, AMD
    6 << 4 | 3 << 2 | 2,  // 45 PMS, AMS, LFO wave
    31, 11,               // 46 transpose, bend range
    0x1F,                 // 48 chorus, poly, sustain, porta foot switch, porta mode
    27, 88,               // 49 porta time, foot volume
    15, 25, 35, 45, 55, 65,  // 51
    'F', 'l', 'd', ' ', 'T', 'e', 's', 't', '#', '1',  // 57 name
    99, 99, 99, 50, 50, 50,  // 67
    2 << 4 | 1 << 3 | 3, 7 << 4 | 9,  // 73 operator 4: EG shift, fixed, range; wave, fine
    3 << 4 | 1 << 3 | 7, 5 << 4 | 14,  // 75 operator 2: EG shift, fixed, range; wave, fine
    1 << 4 | 1 << 3 | 6, 3 << 4 | 11,  // 77 operator 3: EG shift, fixed, range; wave, fine
    2 << 4 | 1 << 3 | 5, 1 << 4 | 13,  // 79 operator 1: EG shift, fixed, range; wave, fine
    5, 77, 66,  // 81 reverb rate, foot pitch range, foot amplitude range
};  // 84 on: zero


void ExpectVoice(const VoiceParams& actual, const VoiceParams& expected) {
  for (int i = 0; i < kVoiceParamCount; ++i) EXPECT_EQ(actual[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]) << "value " << i;
}

TEST(Tx81zRecordBytes, VcedAndAced) {
  VoiceParams decoded;
  int clamps = 0;
  VoiceParamsFromVced(kVced, kAced, decoded, &clamps);
  EXPECT_EQ(clamps, 0);
  ExpectVoice(decoded, KnownVoice());

  uint8_t vced[kVcedBytes], aced[kAcedBytes];
  EncodeVcedAced(KnownVoice(), kVoiceName, vced, aced);
  ExpectBytes(vced, kVced, kVcedBytes);
  ExpectBytes(aced, kAced, kAcedBytes);
}

TEST(Tx81zRecordBytes, Vmem) {
  VoiceParams decoded;
  int clamps = -1;
  ASSERT_TRUE(DecodeVmemRecord(kVmem, kVmemRecordBytes, decoded, &clamps));
  EXPECT_EQ(clamps, 0);
  ExpectVoice(decoded, KnownVoice());

  uint8_t vmem[kVmemRecordBytes];
  EncodeVmemRecord(KnownVoice(), kVoiceName, vmem);
  ExpectBytes(vmem, kVmem, kVmemRecordBytes);
}

// One Performance, in TX81Z terms: parts 1 to 8 of each value.
PcedRecord KnownPerformance() {
  const int voice[8] = {130, 5, 159, 64, 145, 77, 129, 99};
  const int channel[8] = {16, 3, 9, 1, 15, 7, 12, 2};
  const int low[8] = {12, 23, 34, 45, 56, 67, 78, 89};
  const int high[8] = {120, 111, 102, 93, 84, 75, 66, 57};
  const int detune[8] = {14, 1, 13, 2, 12, 3, 11, 4};
  const int shift[8] = {48, 1, 37, 26, 15, 4, 33, 22};
  const int volume[8] = {99, 91, 83, 75, 67, 59, 51, 43};
  const int output[8] = {3, 1, 2, 3, 1, 2, 3, 1};
  const int lfo[8] = {1, 2, 3, 1, 2, 3, 1, 2};
  PcedRecord r;
  for (int p = 0; p < 8; ++p) {
    PerformancePart& part = r.parts[p];
    part.maxNotes = static_cast<uint8_t>(p == 0 ? 8 : 0);  // all eight notes, the field's top bit
    part.voiceNumber = static_cast<uint8_t>(voice[p]);
    part.receiveChannel = static_cast<uint8_t>(channel[p]);
    part.lowNote = static_cast<uint8_t>(low[p]);
    part.highNote = static_cast<uint8_t>(high[p]);
    part.detune = static_cast<uint8_t>(detune[p]);
    part.noteShift = static_cast<uint8_t>(shift[p]);
    part.volume = static_cast<uint8_t>(volume[p]);
    part.output = static_cast<uint8_t>(output[p]);
    part.lfoSelect = static_cast<uint8_t>(lfo[p]);
    part.microTune = 1;
  }
  r.microTuneTable = 11;
  r.assignMode = 1;
  r.effectSelect = 3;
  r.microTuneKey = 11;
  std::memcpy(r.name, "PCED Field", 10);
  return r;
}

// PCED: twelve bytes a part (max notes, voice number bit 7, bits 0..6,
// receive channel, low and high note, detune, note shift, volume, output,
// LFO select, micro tune), then the common bytes from 96.
const uint8_t kPced[110] = {
    8, 1, 2, 16, 12, 120, 14, 48, 99, 3, 1, 1,  // part 1
    0, 0, 5, 3, 23, 111, 1, 1, 91, 1, 2, 1,  // part 2
    0, 1, 31, 9, 34, 102, 13, 37, 83, 2, 3, 1,  // part 3
    0, 0, 64, 1, 45, 93, 2, 26, 75, 3, 1, 1,  // part 4
    0, 1, 17, 15, 56, 84, 12, 15, 67, 1, 2, 1,  // part 5
    0, 0, 77, 7, 67, 75, 3, 4, 59, 2, 3, 1,  // part 6
    0, 1, 1, 12, 78, 66, 11, 33, 51, 3, 1, 1,  // part 7
    0, 0, 99, 2, 89, 57, 4, 22, 43, 1, 2, 1,  // part 8
    11, 1, 3, 11,  // 96 table, assign mode, effect, key
    'P', 'C', 'E', 'D', ' ', 'F', 'i', 'e', 'l', 'd',  // 100 name
};
// PMEM: eight bytes a part (output, voice number bit 7 and max notes; voice
// number bits 0..6; LFO select and receive channel; low and high note;
// detune; micro tune and note shift; volume), then the common bytes from 64.
const uint8_t kPmem[76] = {
    3 << 5 | 1 << 4 | 8, 2, 1 << 5 | 16, 12, 120, 14, 1 << 6 | 48, 99,  // part 1
    1 << 5 | 0 << 4 | 0, 5, 2 << 5 | 3, 23, 111, 1, 1 << 6 | 1, 91,  // part 2
    2 << 5 | 1 << 4 | 0, 31, 3 << 5 | 9, 34, 102, 13, 1 << 6 | 37, 83,  // part 3
    3 << 5 | 0 << 4 | 0, 64, 1 << 5 | 1, 45, 93, 2, 1 << 6 | 26, 75,  // part 4
    1 << 5 | 1 << 4 | 0, 17, 2 << 5 | 15, 56, 84, 12, 1 << 6 | 15, 67,  // part 5
    2 << 5 | 0 << 4 | 0, 77, 3 << 5 | 7, 67, 75, 3, 1 << 6 | 4, 59,  // part 6
    3 << 5 | 1 << 4 | 0, 1, 1 << 5 | 12, 78, 66, 11, 1 << 6 | 33, 51,  // part 7
    1 << 5 | 0 << 4 | 0, 99, 2 << 5 | 2, 89, 57, 4, 1 << 6 | 22, 43,  // part 8
    11,                  // 64 table
    11 << 3 | 3 << 1 | 1,  // 65 key, effect, assign mode
    'P', 'C', 'E', 'D', ' ', 'F', 'i', 'e', 'l', 'd',  // 66 name
};


void ExpectPerformance(const PcedRecord& actual, const PcedRecord& expected) {
  for (int p = 0; p < 8; ++p) {
    SCOPED_TRACE("part " + std::to_string(p + 1));
    const PerformancePart& a = actual.parts[p];
    const PerformancePart& e = expected.parts[p];
    EXPECT_EQ(a.maxNotes, e.maxNotes);
    EXPECT_EQ(a.voiceNumber, e.voiceNumber);
    EXPECT_EQ(a.receiveChannel, e.receiveChannel);
    EXPECT_EQ(a.lowNote, e.lowNote);
    EXPECT_EQ(a.highNote, e.highNote);
    EXPECT_EQ(a.detune, e.detune);
    EXPECT_EQ(a.noteShift, e.noteShift);
    EXPECT_EQ(a.volume, e.volume);
    EXPECT_EQ(a.output, e.output);
    EXPECT_EQ(a.lfoSelect, e.lfoSelect);
    EXPECT_EQ(a.microTune, e.microTune);
  }
  EXPECT_EQ(actual.microTuneTable, expected.microTuneTable);
  EXPECT_EQ(actual.assignMode, expected.assignMode);
  EXPECT_EQ(actual.effectSelect, expected.effectSelect);
  EXPECT_EQ(actual.microTuneKey, expected.microTuneKey);
  EXPECT_EQ(std::string(actual.name, 10), std::string(expected.name, 10));
}

TEST(Tx81zRecordBytes, PcedAndPmem) {
  PcedRecord fromPced, fromPmem;
  ASSERT_TRUE(DecodePced(kPced, kPcedBytes, fromPced));
  ExpectPerformance(fromPced, KnownPerformance());
  ASSERT_TRUE(DecodePmemRecord(kPmem, kPmemRecordBytes, fromPmem));
  ExpectPerformance(fromPmem, KnownPerformance());

  uint8_t pced[kPcedBytes], pmem[kPmemRecordBytes];
  ASSERT_TRUE(EncodePced(KnownPerformance(), pced));
  ExpectBytes(pced, kPced, kPcedBytes);
  ASSERT_TRUE(EncodePmemRecord(KnownPerformance(), pmem));
  ExpectBytes(pmem, kPmem, kPmemRecordBytes);
}

// The tuning dumps: a (note, fine) pair per key, key code = note x 64 + fine.
// The octave table's keys C..B, from the lowest note the unit takes to the
// highest.
const uint8_t kOctaveDump[24] = {
    13, 63, 62, 40, 61, 17, 64, 62, 63, 1, 66, 33,  // C .. F
    65, 22, 68, 50, 67, 9, 70, 58, 69, 14, 108, 2,  // F# .. B
};

TEST(Tx81zRecordBytes, TuningDumps) {
  const int octave[12] = {13 * 64 + 63, 62 * 64 + 40, 61 * 64 + 17, 64 * 64 + 62, 63 * 64 + 1,  66 * 64 + 33,
                          65 * 64 + 22, 68 * 64 + 50, 67 * 64 + 9,  70 * 64 + 58, 69 * 64 + 14, 108 * 64 + 2};
  MicroTuneTables tables;
  ASSERT_TRUE(tables.LoadOctave(kOctaveDump, sizeof kOctaveDump));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(tables.GetEntry(kOctaveTable, i), octave[i]) << "key " << i;
  uint8_t bytes[24];
  ASSERT_TRUE(tables.EncodeOctave(bytes, sizeof bytes));
  ExpectBytes(bytes, kOctaveDump, sizeof bytes);

  // The full keyboard: every key its own note and fine.
  uint8_t full[256];
  int16_t entries[128];
  for (int k = 0; k < 128; ++k) {
    full[2 * k] = static_cast<uint8_t>(13 + (k * 37) % 96);
    full[2 * k + 1] = static_cast<uint8_t>((k * 23 + 5) % 64);
    entries[k] = static_cast<int16_t>(full[2 * k] * 64 + full[2 * k + 1]);
  }
  ASSERT_TRUE(tables.LoadFull(full, sizeof full));
  for (int k = 0; k < 128; ++k) EXPECT_EQ(tables.GetEntry(kFullTable, k), entries[k]) << "key " << k;
  uint8_t encoded[256];
  ASSERT_TRUE(EncodeFullMicroTune(tables.full, encoded, sizeof encoded));
  ExpectBytes(encoded, full, sizeof full);
}

}  // namespace
}  // namespace vzor
