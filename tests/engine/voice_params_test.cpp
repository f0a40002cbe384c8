/*
 * Checks the voice parameter tables and every conversion built on them: record decoding, JSON keys
 * and objects, rounding of double values, SysEx numbers and the operator on/off mask. Two tables
 * typed by hand are the reference. The production tables are compared with them row by row, and a
 * small encoder driven by them fills the records that the decoder then has to read back. All of it
 * rests on one flat numbering of 104 values: four blocks of 19 operator values at 0..75, then the
 * common values at 76..103. The expected tables are shared and read only, and each test builds its
 * own voices, so the tests can run in any order.
 */
#include "engine/voice_params.h"

#include <array>
#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vzor {
namespace {

constexpr auto kV = VoiceParamBlock::Vced;
constexpr auto kA = VoiceParamBlock::Aced;
constexpr auto kN = VoiceParamBlock::None;

// The rows as the TX81Z documents them, typed apart from the data files.
struct ExpectedOperatorRow {
  // The second half of the JSON key: operator 1's attack_rate is found under "op1.attack_rate".
  const char* identifier;
  const char* displayName;
  const char* group;
  VoiceParamBlock block;
  // The byte counts from the start of one operator's stretch of the record, not from the start of
  // the record. Operator stretches are 13 bytes long in VCED and 5 in ACED. It is -1 for a value
  // that neither record holds.
  int byte, min, max;
  // In operator order 1, 2, 3, 4, not in record order: output_level's {99, 0, 0, 0} makes operator
  // 1 the one that sounds.
  int defaults[4];
  // Only detune has one: with -3, its stored 0..6 reads as -3..3 and its default 3 reads as 0.
  int displayOffset;
};

// The position of a row is its parameter number within an operator, so row r of operator op has
// the index (op - 1) * 19 + r. The tests and Encode index this table by that number; a row moved
// or inserted shifts every value after it.
const ExpectedOperatorRow kOperatorRows[] = {
    {"operator_enable", "On/Off", "OP", kN, -1, 0, 1, {1, 1, 1, 1}, 0},
    {"waveform", "Wave Form", "OP", kA, 3, 0, 7, {0, 0, 0, 0}, 0},
    {"fixed_frequency", "Fixed", "OP", kA, 0, 0, 1, {0, 0, 0, 0}, 0},
    {"fixed_frequency_range", "Fixed Range", "OP", kA, 1, 0, 7, {0, 0, 0, 0}, 0},
    {"frequency", "Coarse", "OP", kV, 11, 0, 63, {4, 4, 4, 4}, 0},
    {"frequency_fine", "Fine", "OP", kA, 2, 0, 15, {0, 0, 0, 0}, 0},
    {"detune", "Detune", "OP", kV, 12, 0, 6, {3, 3, 3, 3}, -3},
    {"output_level", "Output", "OP", kV, 10, 0, 99, {99, 0, 0, 0}, 0},
    {"key_velocity_sensitivity", "Velocity Sens", "OP", kV, 9, 0, 7, {0, 0, 0, 0}, 0},
    {"attack_rate", "AR", "OP EG", kV, 0, 0, 31, {31, 31, 31, 31}, 0},
    {"decay1_rate", "D1R", "OP EG", kV, 1, 0, 31, {0, 0, 0, 0}, 0},
    {"decay1_level", "D1L", "OP EG", kV, 4, 0, 15, {0, 0, 0, 0}, 0},
    {"decay2_rate", "D2R", "OP EG", kV, 2, 0, 31, {0, 0, 0, 0}, 0},
    {"release_rate", "RR", "OP EG", kV, 3, 1, 15, {15, 15, 15, 15}, 0},
    {"eg_shift", "EG Shift", "OP EG", kA, 4, 0, 3, {0, 0, 0, 0}, 0},
    {"rate_scaling", "Key Rate Scaling", "OP Scaling", kV, 6, 0, 3, {0, 0, 0, 0}, 0},
    {"level_scaling", "Key Level Scaling", "OP Scaling", kV, 5, 0, 99, {0, 0, 0, 0}, 0},
    {"eg_bias_sensitivity", "Breath EG Bias Sens", "OP Scaling", kV, 7, 0, 7, {0, 0, 0, 0}, 0},
    {"amplitude_mod_enable", "Amp Mod Enable", "LFO", kV, 8, 0, 1, {0, 0, 0, 0}, 0},
};

// Values that exist once per voice. Here the byte counts from the start of the whole record, since
// there is no slot to add.
struct ExpectedVoiceRow {
  int index;
  const char* identifier;
  const char* displayName;
  const char* group;
  VoiceParamBlock block;
  int byte, min, max, defaultValue;
};

// Kept in index order without gaps, because the JSON key test reads row i - 76 by position instead
// of searching for the index.
const ExpectedVoiceRow kVoiceRows[] = {
    {76, "algorithm", "Algorithm", "Algorithm", kV, 52, 0, 7, 0},
    {77, "feedback", "Feedback", "Algorithm", kV, 53, 0, 7, 0},
    {78, "lfo_wave", "LFO Wave", "LFO", kV, 59, 0, 3, 0},
    {79, "lfo_sync", "LFO Sync", "LFO", kV, 58, 0, 1, 0},
    {80, "lfo_speed", "LFO Speed", "LFO", kV, 54, 0, 99, 0},
    {81, "lfo_delay", "LFO Delay", "LFO", kV, 55, 0, 99, 0},
    {82, "lfo_pitch_mod_depth", "LFO Pitch Depth", "LFO", kV, 56, 0, 99, 0},
    {83, "pitch_mod_sensitivity", "LFO Pitch Sens", "LFO", kV, 60, 0, 7, 0},
    {84, "lfo_amp_mod_depth", "LFO Amp Depth", "LFO", kV, 57, 0, 99, 0},
    {85, "amp_mod_sensitivity", "LFO Amp Sens", "LFO", kV, 61, 0, 3, 0},
    {86, "mod_wheel_pitch", "MW Pitch Range", "Mod Wheel", kV, 71, 0, 99, 0},
    {87, "mod_wheel_amplitude", "MW Amp Range", "Mod Wheel", kV, 72, 0, 99, 0},
    {88, "foot_pitch", "FC Pitch Range", "Foot Control", kA, 21, 0, 99, 0},
    {89, "foot_amplitude", "FC Amp Range", "Foot Control", kA, 22, 0, 99, 0},
    {90, "breath_pitch", "BC Pitch Range", "Breath Control", kV, 73, 0, 99, 0},
    {91, "breath_amplitude", "BC Amp Range", "Breath Control", kV, 74, 0, 99, 0},
    {92, "breath_pitch_bias", "BC Pitch Bias", "Breath Control", kV, 75, 0, 99, 50},
    {93, "breath_eg_bias", "BC EG Bias", "Breath Control", kV, 76, 0, 99, 0},
    {94, "poly_mono", "Poly/Mono", "Portamento", kV, 63, 0, 1, 0},
    {95, "portamento_mode", "Porta Mode", "Portamento", kV, 65, 0, 1, 0},
    {96, "portamento_time", "Porta Time", "Portamento", kV, 66, 0, 99, 0},
    {97, "portamento_foot_switch", "Porta Foot SW", "Portamento", kV, 69, 0, 1, 0},
    {98, "sustain", "Sustain", "Portamento", kV, 68, 0, 1, 0},
    {99, "pitch_bend_range", "Bend Range", "Misc", kV, 64, 0, 12, 2},
    {100, "transpose", "Transpose Middle C", "Misc", kV, 62, 0, 48, 24},
    {101, "reverb_rate", "Reverb Rate", "Misc", kA, 20, 0, 7, 0},
    {102, "chorus", "Chorus", "Misc", kV, 70, 0, 1, 0},
    {103, "foot_volume", "Foot Volume", "Misc", kV, 67, 0, 99, 99},
};

// Operators stand in the records in the order 4, 2, 3, 1.
constexpr int kSlotOfOperator[5] = {-1, 3, 1, 2, 0};

TEST(VoiceParamTables, OperatorRowsMatchTheUnit) {
  // Must stop the test on a mismatch: the loop runs over the production table and would read past
  // the end of the expected one if that were shorter.
  ASSERT_EQ(std::size(kOperatorRows), OperatorParamTable.size());
  for (size_t r = 0; r < OperatorParamTable.size(); ++r) {
    SCOPED_TRACE(r);
    const OperatorParamRow& row = OperatorParamTable[r];
    const ExpectedOperatorRow& want = kOperatorRows[r];
    EXPECT_STREQ(row.identifier, want.identifier);
    EXPECT_STREQ(row.displayName, want.displayName);
    EXPECT_STREQ(row.group, want.group);
    EXPECT_EQ(row.block, want.block);
    EXPECT_EQ(row.byteIndex, want.byte);
    EXPECT_EQ(row.min, want.min);
    EXPECT_EQ(row.max, want.max);
    for (int op = 0; op < 4; ++op) EXPECT_EQ(row.defaults[op], want.defaults[op]);
    EXPECT_EQ(row.displayOffset, want.displayOffset);
  }
}

TEST(VoiceParamTables, CommonRowsMatchTheUnit) {
  ASSERT_EQ(std::size(kVoiceRows), VoiceParamTable.size());
  for (const ExpectedVoiceRow& want : kVoiceRows) {
    SCOPED_TRACE(want.identifier);
    // The common table starts at index 76, so algorithm is its row 0 and foot_volume, index 103,
    // its row 27.
    const VoiceParamRow& row = VoiceParamTable[want.index - 76];
    EXPECT_STREQ(row.identifier, want.identifier);
    EXPECT_STREQ(row.displayName, want.displayName);
    EXPECT_STREQ(row.group, want.group);
    EXPECT_EQ(row.block, want.block);
    EXPECT_EQ(row.byteIndex, want.byte);
    EXPECT_EQ(row.min, want.min);
    EXPECT_EQ(row.max, want.max);
    EXPECT_EQ(row.defaultValue, want.defaultValue);
  }
}

// Every byte of the two records carries exactly one value: VCED 0..76
// (operators 0..51, common 52..76), ACED 0..22 (operators 0..19, common
// 20..22). A swapped or duplicated byte index breaks this.
TEST(VoiceParamTables, RecordBytesAreEachUsedOnce) {
  // One use counter per byte. The sizes follow from the layout: 4 * 13 + 25 = 77 bytes in VCED and
  // 4 * 5 + 3 = 23 in ACED. With the four on/off switches that makes all 104 values.
  std::array<int, 77> vced{};
  std::array<int, 23> aced{};
  for (int i = 0; i < kVoiceParamCount; ++i) {
    const VoiceParamLocation where = VoiceParamRecordLocation(i);
    if (where.block == VoiceParamBlock::Vced) {
      ASSERT_GE(where.byte, 0);
      // ASSERT rather than EXPECT, because the byte is used as an array index right after.
      ASSERT_LT(where.byte, 77) << i;
      ++vced[where.byte];
    } else if (where.block == VoiceParamBlock::Aced) {
      ASSERT_GE(where.byte, 0);
      ASSERT_LT(where.byte, 23) << i;
      ++aced[where.byte];
    } else {
      // The switch is row 0 of its operator, so its index is a multiple of 19: 0, 19, 38 or 57.
      // The bound of 76 is needed as well, since the common values 76 and 95 are also multiples of
      // 19.
      EXPECT_EQ(i % 19, 0) << "only the on/off switches travel outside the records";
      EXPECT_LT(i, 76);
    }
  }
  for (int b = 0; b < 77; ++b) EXPECT_EQ(vced[b], 1) << "VCED byte " << b;
  for (int b = 0; b < 23; ++b) EXPECT_EQ(aced[b], 1) << "ACED byte " << b;
}

TEST(VoiceParamRecordLayout, OperatorsStandInOrder4231) {
  struct Case {
    int index;
    VoiceParamBlock block;
    int byte;
  };
  // An operator value lands at its row's byte plus the slot times the stretch length. Detune of
  // operator 1 is 12 + 13 * 3 = 51 in VCED, and the waveform of operator 2 is 3 + 5 * 1 = 8 in
  // ACED. The indices -1 and 104 lie just outside the range on either side and give no block and
  // byte -1.
  const Case cases[] = {
      {OperatorParamIndex(4, kOpAttackRate), kV, 0},        // slot 0
      {OperatorParamIndex(2, kOpAttackRate), kV, 13},       // slot 1
      {OperatorParamIndex(3, kOpAttackRate), kV, 26},       // slot 2
      {OperatorParamIndex(1, kOpAttackRate), kV, 39},       // slot 3
      {OperatorParamIndex(1, kOpDetune), kV, 51},           // last operator byte
      {OperatorParamIndex(4, kOpFixedFrequency), kA, 0},
      {OperatorParamIndex(2, kOpWaveform), kA, 8},
      {OperatorParamIndex(1, kOpEgShift), kA, 19},
      {OperatorParamIndex(3, kOpEnable), kN, -1},
      {kAlgorithm, kV, 52},
      {kReverbRate, kA, 20},
      {-1, kN, -1},
      {104, kN, -1},
  };
  for (const Case& c : cases) {
    const VoiceParamLocation where = VoiceParamRecordLocation(c.index);
    EXPECT_EQ(where.block, c.block) << c.index;
    EXPECT_EQ(where.byte, c.byte) << c.index;
  }
  // Operators are numbered from 1, so 0 and 5 are the nearest numbers that have no slot.
  EXPECT_EQ(VoiceRecordSlot(0), -1);
  EXPECT_EQ(VoiceRecordSlot(5), -1);
}

TEST(VoiceParams, DefaultsAreASingleSineCarrier) {
  VoiceParams voice;
  // Fills the voice with a value no parameter can hold, so that an entry the defaults fail to
  // write shows up in the comparison.
  voice.fill(-7);
  DefaultVoiceParams(voice);
  VoiceParams want{};
  for (int op = 1; op <= 4; ++op) {
    want[OperatorParamIndex(op, kOpEnable)] = 1;
    want[OperatorParamIndex(op, kOpFrequency)] = 4;
    want[OperatorParamIndex(op, kOpDetune)] = 3;
    want[OperatorParamIndex(op, kOpAttackRate)] = 31;
    want[OperatorParamIndex(op, kOpReleaseRate)] = 15;
  }
  want[OperatorParamIndex(1, kOpOutputLevel)] = 99;
  want[kBreathPitchBias] = 50;
  want[kPitchBendRange] = 2;
  want[kTranspose] = 24;
  want[kFootVolume] = 99;
  EXPECT_EQ(voice, want);
  // The lookup of a single default has to agree with the filled voice, since other tests take
  // their expected values from it.
  for (int i = 0; i < kVoiceParamCount; ++i) EXPECT_EQ(VoiceParamDefault(i), want[i]) << i;
}

TEST(VoiceParams, GetAndSetClampAndRefuseBadIndices) {
  VoiceParams voice;
  DefaultVoiceParams(voice);
  const int release = OperatorParamIndex(2, kOpReleaseRate);

  struct Case {
    int index, value;
    bool changed;
    int stored;
  };
  // The cases run in order on one voice, and each starts from what the one before left. The result
  // tells whether the stored value changed after clamping, not whether the request was in range:
  // 99 becomes 15, and as 15 is already stored the answer is false. Reordering the rows changes
  // the expected answers.
  const Case cases[] = {
      {release, 0, true, 1},      // release rate runs from 1
      {release, 0, false, 1},     // already 1: no change reported
      {release, 15, true, 15},
      {release, 99, false, 15},   // clamped to 15, unchanged
      {kTranspose, -5, true, 0},
      {kTranspose, 100, true, 48},
      {kAlgorithm, 7, true, 7},
      {OperatorParamIndex(4, kOpFrequency), 63, true, 63},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetVoiceParam(voice, c.index, c.value), c.changed) << c.index << "=" << c.value;
    EXPECT_EQ(GetVoiceParam(voice, c.index), c.stored);
  }

  const VoiceParams before = voice;
  // The third value is the smallest int, written as a subtraction because 2147483648 does not fit
  // an int. The extremes would expose index arithmetic done before the range check.
  for (int bad : {-1, 104, -2147483647 - 1, 1 << 30}) {
    EXPECT_FALSE(SetVoiceParam(voice, bad, 5)) << bad;
    EXPECT_EQ(GetVoiceParam(voice, bad), 0) << bad;
    EXPECT_EQ(VoiceParamMin(bad), 0);
    EXPECT_EQ(VoiceParamMax(bad), 0);
  }
  // A refused index must not have written into some other entry either.
  EXPECT_EQ(voice, before);
}

TEST(VoiceParams, LimitsFollowTheRowOfEachOperator) {
  for (int op = 1; op <= 4; ++op) {
    for (int row = 0; row < 19; ++row) {
      // The limits belong to the row, so the same pair is expected for all four operators.
      const int index = OperatorParamIndex(op, row);
      EXPECT_EQ(VoiceParamMin(index), kOperatorRows[row].min) << index;
      EXPECT_EQ(VoiceParamMax(index), kOperatorRows[row].max) << index;
    }
  }
  for (const ExpectedVoiceRow& row : kVoiceRows) {
    EXPECT_EQ(VoiceParamMin(row.index), row.min) << row.index;
    EXPECT_EQ(VoiceParamMax(row.index), row.max) << row.index;
  }
}

// Fills records by hand from the expected rows, so that the decoder's
// layout is checked against an encoder written apart from it.
struct Records {
  // Zeroed at the start, so bytes that Encode does not write, such as those from 77 on in VCED,
  // hold 0.
  std::array<std::uint8_t, kVcedSize> vced{};
  std::array<std::uint8_t, kAcedSize> aced{};
};

// Expects values already in range, as the cast to a byte does no clamping. The on/off switches
// have block None and are dropped, so a voice survives the round trip only if its switches stand
// at their defaults.
Records Encode(const VoiceParams& voice) {
  Records r;
  for (int op = 1; op <= 4; ++op) {
    for (int row = 0; row < 19; ++row) {
      const ExpectedOperatorRow& want = kOperatorRows[row];
      const auto value = static_cast<std::uint8_t>(voice[(op - 1) * 19 + row]);
      // For operator 2 the slot is 1, so its output level goes to byte 10 + 13 = 23.
      if (want.block == kV) r.vced[want.byte + 13 * kSlotOfOperator[op]] = value;
      if (want.block == kA) r.aced[want.byte + 5 * kSlotOfOperator[op]] = value;
    }
  }
  for (const ExpectedVoiceRow& want : kVoiceRows) {
    const auto value = static_cast<std::uint8_t>(voice[want.index]);
    (want.block == kV ? r.vced[want.byte] : r.aced[want.byte]) = value;
  }
  return r;
}

// Distinct in-range values, different for every operator.
VoiceParams Distinctive() {
  VoiceParams voice;
  DefaultVoiceParams(voice);
  for (int i = 0; i < kVoiceParamCount; ++i) {
    if (i < 76 && i % 19 == 0) continue;  // on/off travels as a mask
    const int span = VoiceParamMax(i) - VoiceParamMin(i) + 1;
    // Wraps a running pattern into the range of the value, counted from its minimum. Index 13, the
    // release rate of operator 1, has the range 1..15 and so a span of 15: 13 * 7 + 3 = 94, 94 %
    // 15 = 4, stored as 5.
    voice[i] = VoiceParamMin(i) + (i * 7 + 3) % span;
  }
  return voice;
}

TEST(VoiceParamsFromVced, ReadsBothRecords) {
  const VoiceParams want = Distinctive();
  const Records r = Encode(want);
  VoiceParams got;
  int clamps = 0;
  VoiceParamsFromVced(r.vced.data(), r.aced.data(), got, &clamps);
  // Nothing is put into got beforehand, so equality also needs the decoder to supply the on/off
  // switches, which the records do not carry, from the defaults.
  EXPECT_EQ(got, want);
  EXPECT_EQ(clamps, 0);
}

TEST(VoiceParamsFromVced, WithoutAcedTheAcedValuesKeepTheirDefaults) {
  const VoiceParams source = Distinctive();
  const Records r = Encode(source);
  VoiceParams got;
  // Both the ACED record and the clamp counter may be null.
  VoiceParamsFromVced(r.vced.data(), nullptr, got, nullptr);
  const std::set<int> acedRows = {kOpWaveform, kOpFixedFrequency, kOpFixedFrequencyRange,
                                  kOpFrequencyFine, kOpEgShift};
  for (int i = 0; i < kVoiceParamCount; ++i) {
    // The bound of 76 keeps common values from being taken for operator rows: feedback, index 77,
    // leaves 77 % 19 = 1, the row of the waveform, yet it comes from VCED.
    const bool aced = (i < 76 && acedRows.count(i % 19) != 0) || i == kReverbRate ||
                      i == kFootPitch || i == kFootAmplitude;
    const bool enable = i < 76 && i % 19 == 0;
    // The condition groups as (aced || enable), so both kinds expect the default and everything
    // else the source value.
    EXPECT_EQ(got[i], aced || enable ? VoiceParamDefault(i) : source[i]) << i;
  }
}

TEST(VoiceParamsFromVced, ClampsAndCountsOutOfRangeBytes) {
  VoiceParams defaults;
  DefaultVoiceParams(defaults);
  Records r = Encode(defaults);
  r.vced[10 + 13 * 3] = 120;  // operator 1 output level
  r.vced[3 + 13 * 0] = 0;     // operator 4 release rate, below its minimum
  r.vced[52] = 8;             // algorithm
  r.aced[3 + 5 * 1] = 9;      // operator 2 waveform
  r.vced[77] = 0x7F;          // voice name: not a parameter
  VoiceParams got;
  int clamps = 2;  // the count is raised, not reset
  VoiceParamsFromVced(r.vced.data(), r.aced.data(), got, &clamps);
  // Two from the start plus one for each of the four bytes out of range. The 0x7F in the name adds
  // nothing.
  EXPECT_EQ(clamps, 6);
  EXPECT_EQ(got[OperatorParamIndex(1, kOpOutputLevel)], 99);
  EXPECT_EQ(got[OperatorParamIndex(4, kOpReleaseRate)], 1);
  EXPECT_EQ(got[kAlgorithm], 7);
  EXPECT_EQ(got[OperatorParamIndex(2, kOpWaveform)], 7);

  // An out-of-range ACED byte is not seen without the ACED record.
  clamps = 0;
  VoiceParamsFromVced(r.vced.data(), nullptr, got, &clamps);
  // The waveform byte drops out, leaving output level, release rate and algorithm.
  EXPECT_EQ(clamps, 3);
}

TEST(VoiceParamJsonKey, KeysOfAllValues) {
  std::set<std::string> seen;
  for (int i = 0; i < kVoiceParamCount; ++i) {
    const std::string want = i < 76 ? "op" + std::to_string(i / 19 + 1) + "." + kOperatorRows[i % 19].identifier
                                    : std::string("voice.") + kVoiceRows[i - 76].identifier;
    EXPECT_EQ(VoiceParamJsonKey(i), want);
    seen.insert(want);
  }
  // Fewer than 104 would mean that two values share a key and one would overwrite the other in the
  // JSON object.
  EXPECT_EQ(seen.size(), 104u);
  EXPECT_EQ(VoiceParamJsonKey(9), "op1.attack_rate");
  EXPECT_EQ(VoiceParamJsonKey(19), "op2.operator_enable");
  EXPECT_EQ(VoiceParamJsonKey(75), "op4.amplitude_mod_enable");
  EXPECT_EQ(VoiceParamJsonKey(76), "voice.algorithm");
  EXPECT_EQ(VoiceParamJsonKey(103), "voice.foot_volume");
  EXPECT_EQ(VoiceParamJsonKey(-1), "");
  EXPECT_EQ(VoiceParamJsonKey(104), "");
}

TEST(VoiceParamsFromParamValues, RoundsHalfAwayFromZeroAndClamps) {
  std::array<double, kVoiceParamCount> values{};
  for (int i = 0; i < kVoiceParamCount; ++i) values[i] = VoiceParamDefault(i);
  values[OperatorParamIndex(1, kOpOutputLevel)] = 41.5;   // -> 42
  values[OperatorParamIndex(2, kOpOutputLevel)] = 41.49;  // -> 41
  values[kTranspose] = -0.5;                              // -> -1 -> clamped 0
  values[kAlgorithm] = 12.0;                              // -> 7
  values[OperatorParamIndex(3, kOpReleaseRate)] = 0.4;    // -> 0 -> clamped 1
  // The entry held 99 from the loop above, but NaN has no integer to round to, so the 99 expected
  // below has to come from the parameter's own default.
  values[kFootVolume] = std::nan("");                     // keeps the default
  VoiceParams voice;
  VoiceParamsFromParamValues(values.data(), voice);
  EXPECT_EQ(voice[OperatorParamIndex(1, kOpOutputLevel)], 42);
  EXPECT_EQ(voice[OperatorParamIndex(2, kOpOutputLevel)], 41);
  EXPECT_EQ(voice[kTranspose], 0);
  EXPECT_EQ(voice[kAlgorithm], 7);
  EXPECT_EQ(voice[OperatorParamIndex(3, kOpReleaseRate)], 1);
  EXPECT_EQ(voice[kFootVolume], 99);
}

TEST(VoiceParamsToJson, OneIntegerPerKeyRoundedNotClamped) {
  std::array<double, kVoiceParamCount> values{};
  for (int i = 0; i < kVoiceParamCount; ++i) values[i] = VoiceParamDefault(i);
  // 12.5 becomes 13, where rounding halves to even would give 12, and -2.5 becomes -3, where
  // adding a half and taking the floor would give -2. Both results lie outside the ranges 0..7 and
  // 0..48, which shows that nothing is clamped here.
  values[kAlgorithm] = 12.5;
  values[kTranspose] = -2.5;
  const nlohmann::json object = VoiceParamsToJson(values.data());
  ASSERT_TRUE(object.is_object());
  EXPECT_EQ(object.size(), 104u);
  for (int i = 0; i < kVoiceParamCount; ++i) {
    // at() throws for a missing key. With the size check above, this proves that the object holds
    // exactly the expected keys, which the const operator[] below relies on.
    const auto& member = object.at(VoiceParamJsonKey(i));
    EXPECT_TRUE(member.is_number_integer()) << i;
  }
  EXPECT_EQ(object["voice.algorithm"], 13);
  EXPECT_EQ(object["voice.transpose"], -3);
  EXPECT_EQ(object["op1.output_level"], 99);
}

TEST(VoiceParamSysExNumber, OperatorValuesByRecordSlot) {
  struct Case {
    int op, row, number;
  };
  // The number is the byte within the value's own record, so it does not tell which record is
  // meant: 3 is the waveform of operator 4 in ACED, while byte 3 of VCED is its release rate. Row
  // 19 must be refused, because as a flat index it would run on into the switch of operator 2.
  const Case cases[] = {
      {1, kOpAttackRate, 39}, {4, kOpAttackRate, 0},   {2, kOpOutputLevel, 23},
      {3, kOpDetune, 38},     {4, kOpWaveform, 3},     {1, kOpEgShift, 19},
      {2, kOpFrequencyFine, 7}, {1, kOpEnable, -1},    {4, kOpEnable, -1},
      {0, kOpAttackRate, -1}, {5, kOpAttackRate, -1},  {1, 19, -1}, {1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VoiceParamSysExNumber(c.op, c.row), c.number) << c.op << "/" << c.row;
  }
}

TEST(OperatorEnableMask, Operator1IsTheHighBit) {
  struct Case {
    bool on[4];
    int mask;
  };
  // Operators 1 to 4 weigh 8, 4, 2 and 1, so operators 1 and 3 alone give 8 + 2 = 10. The
  // single-operator cases would catch a reversed bit order.
  const Case cases[] = {
      {{true, true, true, true}, 15},   {{false, false, false, false}, 0},
      {{true, false, true, false}, 10}, {{true, false, false, false}, 8},
      {{false, false, false, true}, 1}, {{false, true, false, false}, 4},
  };
  for (const Case& c : cases) {
    VoiceParams voice;
    DefaultVoiceParams(voice);
    for (int op = 1; op <= 4; ++op) voice[OperatorParamIndex(op, kOpEnable)] = c.on[op - 1] ? 1 : 0;
    EXPECT_EQ(OperatorEnableMask(voice), c.mask);
  }
  VoiceParams odd;
  DefaultVoiceParams(odd);
  // Shifting the raw value into place would give 5 * 4 = 20 and set a bit above the four of the
  // mask.
  odd[OperatorParamIndex(2, kOpEnable)] = 5;  // any non-zero value counts as on
  EXPECT_EQ(OperatorEnableMask(odd), 15);
}

}  // namespace
}  // namespace vzor
