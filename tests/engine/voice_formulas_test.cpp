/*
 * Checks the arithmetic that turns a voice's parameters and the live controllers into operator
 * levels, a pitch in semitones and LFO depth bytes. The formulas are called directly, without an
 * engine or audio. Most tests walk a table: each row writes its parameters into a default voice,
 * calls one formula and compares the result with a value worked out by hand. Where rows share one
 * voice, each row must rewrite every parameter that another row changes. Many expected values
 * depend on where an integer division truncates, so reordering a formula's steps can fail a row by
 * one.
 */
#include "engine/voice_formulas.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vzor {
namespace {

// Expected values below lean on these defaults: operator 1 at full output with its sensitivities
// at 0, and operator 3 at output level 0. Changing a default can therefore fail tests that never
// mention it.
VoiceParams Defaults() {
  VoiceParams voice;
  DefaultVoiceParams(voice);
  return voice;
}

// Operator levels of an ordinary note with neutral controllers: full CC
// volume, no pan terms, no note shift.
OperatorLevels Levels(const VoiceParams& voice, int note = 60, int velocity = 100,
                      double foot = 1.0, int ccVolume = 127, double breath = 0.0) {
  // Fields not named here keep the defaults of the struct, which is how the pan, part volume and
  // delay terms stay out. Designated initializers must follow the order of declaration.
  return VoiceLevels(
      voice, {.note = note, .velocity = velocity, .foot = foot, .ccVolume = ccVolume, .breath = breath});
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// The middle value tells truncation from rounding: 50 x 255 / 99 is 128.8, and 128 is expected.
TEST(ScaleTx81zValue, WidensZeroTo99OntoZeroTo255) {
  EXPECT_EQ(ScaleTx81zValue(0), 0);
  EXPECT_EQ(ScaleTx81zValue(50), 128);
  EXPECT_EQ(ScaleTx81zValue(99), 255);
}

// 0.5 x 127 = 63.5 goes up to 64 and 0.2 x 127 = 25.4 goes down to 25. Infinities are held to the
// ends of the range, while NaN, which no comparison would catch as too low or too high, must give
// 0.
TEST(ControllerToMidi, RoundsAndHoldsToTheMidiRange) {
  const struct {
    double x;
    int midi;
  } cases[] = {{0.0, 0}, {1.0, 127}, {0.5, 64}, {0.2, 25}, {-3.0, 0}, {7.0, 127},
               {std::nan(""), 0}, {kInf, 127}, {-kInf, 0}};
  for (const auto& c : cases) EXPECT_EQ(ControllerToMidi(c.x), c.midi) << c.x;
}

// The term is x times s / 8, less 2 x s, plus 15, with the division truncated: 255 x 7 / 8 = 223.
// Sensitivity 0 is a case of its own, since the same sum would give 15 instead of 0.
TEST(VelocityTerm, SensitivityScalesTheCurveValue) {
  const struct {
    int x, s, term;
  } cases[] = {
      {0, 7, 1},      // the loudest note: 0 x 7 / 8 - 14 + 15
      {255, 7, 224},  // 223 - 14 + 15
      {192, 1, 37},   // 24 - 2 + 15
      {192, 0, 0},    // sensitivity 0 ignores velocity
      {-40, 7, 1},    // x held to 0..255
      {900, 7, 224},
      {255, 12, 224},  // sensitivity held to 0..7
      {255, -3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VelocityTerm(c.x, c.s), c.term) << c.x << "/" << c.s;
}

// Every term added to a silent operator's 127 is positive, so output level 0
// stays silent whatever else is going on.
TEST(VoiceLevels, OutputLevelZeroIsAlwaysSilent) {
  VoiceParams voice = Defaults();
  for (int op = 1; op <= 4; ++op) voice[OperatorParamIndex(op, kOpOutputLevel)] = 0;
  for (int algorithm = 0; algorithm < 8; ++algorithm) {
    voice[kAlgorithm] = algorithm;
    // Velocity sensitivity, level scaling and breath bias are switched together, all off or all at
    // full, to bring in the largest terms. The sum must then be held at 127, the quietest level.
    for (int sens : {0, 7}) {
      for (int op = 1; op <= 4; ++op) {
        voice[OperatorParamIndex(op, kOpKeyVelocitySensitivity)] = sens;
        voice[OperatorParamIndex(op, kOpLevelScaling)] = sens == 0 ? 0 : 99;
        voice[OperatorParamIndex(op, kOpEgBiasSensitivity)] = sens;
      }
      voice[kBreathEgBias] = sens == 0 ? 0 : 99;
      for (int note : {-1, 0, 60, 127}) {
        for (int velocity : {0, 1, 127}) {
          for (int cc : {0, 127}) {
            for (int partVolume : {-1, 0, 99}) {
              for (int delay : {-1, 0, 300}) {
                for (int pan : {0, 255}) {
                  for (int comp : {-1, 0, 255}) {
                    // Positional, in the order note, velocity, foot, CC volume, breath, part
                    // volume, note shift, delay attenuation, pan gain, pan compensation. A field
                    // inserted in the struct would shift these values without an error wherever
                    // the types still convert.
                    const OperatorLevels tl = VoiceLevels(
                        voice, {note, velocity, 0.5, cc, 1.0, partVolume, 24, delay, pan, comp});
                    for (int op = 0; op < 4; ++op) {
                      ASSERT_EQ(tl[op], 127) << "algorithm " << algorithm << " note " << note;
                    }
                  }
                }
              }
            }
          }
        }
      }
    }
  }
}

// The arrays run from operator 1 to operator 4. The attenuation grows with the number of carriers:
// 0 for one, 8 for two, 13 for three, 16 for four.
TEST(VoiceLevels, CarrierAttenuationAndVolumeFollowTheAlgorithm) {
  // All operators at full output, foot volume off. With full CC volume only
  // the carrier attenuation remains; with CC volume 0 the volume term
  // (255 / 2) silences every carrier and operator 1, and nothing else.
  const struct {
    int algorithm;
    int attenuation[4];
    bool carrier[4];
  } cases[] = {
      {0, {0, 0, 0, 0}, {true, false, false, false}},
      {3, {0, 0, 0, 0}, {true, false, false, false}},
      {4, {8, 0, 8, 0}, {true, false, true, false}},
      {5, {13, 13, 13, 0}, {true, true, true, false}},
      {6, {13, 13, 13, 0}, {true, true, true, false}},
      {7, {16, 16, 16, 16}, {true, true, true, true}},
  };
  VoiceParams voice = Defaults();
  voice[kFootVolume] = 0;
  for (int op = 1; op <= 4; ++op) voice[OperatorParamIndex(op, kOpOutputLevel)] = 99;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.algorithm);
    voice[kAlgorithm] = c.algorithm;
    const OperatorLevels loud = Levels(voice, 60, 100, 0.0, 127);
    const OperatorLevels quiet = Levels(voice, 60, 100, 0.0, 0);
    for (int op = 0; op < 4; ++op) {
      EXPECT_EQ(loud[op], c.attenuation[op]) << "operator " << op + 1;
      // A carrier's own attenuation does not show here: 13 + 127 = 140 is held to 127.
      EXPECT_EQ(quiet[op], c.carrier[op] ? 127 : c.attenuation[op]) << "operator " << op + 1;
    }
  }
}

// A value of -1 means that a source is absent. Pan compensation wins over part volume, which wins
// over CC volume; pan gain does not replace them but adds to the result. Part volume 50 widens to
// 128, which leaves an amount of 255 - 128 = 127. The curve makes that 32, and halving gives 16.
TEST(VoiceLevels, VolumeSources) {
  // Operator 1 alone at full output, every sensitivity 0: the total level is
  // (pan gain + AttenuationCurve[volume amount]) / 2.
  const struct {
    const char* what;
    int footVolume;
    double foot;
    int cc, partVolume, panGain, panCompensation;
    int tl;
  } cases[] = {
      {"full CC volume", 0, 0.0, 127, -1, 0, -1, 0},
      {"CC volume 0", 0, 0.0, 0, -1, 0, -1, 127},
      {"CC volume 64: amount 126 -> 31", 0, 0.0, 64, -1, 0, -1, 15},
      {"CC volume above 127", 0, 0.0, 300, -1, 0, -1, 0},
      {"part volume 99 overrides CC", 0, 0.0, 0, 99, 0, -1, 0},
      {"part volume 0", 0, 0.0, 127, 0, 0, -1, 127},
      {"part volume 50: amount 127 -> 32", 0, 0.0, 127, 50, 0, -1, 16},
      {"part volume held to 99", 0, 0.0, 0, 150, 0, -1, 0},
      {"pan compensation overrides both", 0, 0.0, 0, 0, 0, 0, 0},
      {"pan compensation held to 255", 0, 0.0, 127, -1, 0, 300, 127},
      {"pan gain", 0, 0.0, 127, -1, 40, -1, 20},
      {"pan gain held to 255", 0, 0.0, 127, -1, 400, -1, 127},
      {"foot volume 99, pedal up", 99, 0.0, 127, -1, 0, -1, 127},
      {"foot volume 99, pedal down: amount 2 -> 0", 99, 1.0, 127, -1, 0, -1, 0},
      {"foot volume 99, pedal half: amount 128 -> 32", 99, 0.5, 127, -1, 0, -1, 16},
  };
  VoiceParams voice = Defaults();
  for (const auto& c : cases) {
    voice[kFootVolume] = c.footVolume;
    const OperatorLevels tl = VoiceLevels(voice, {.foot = c.foot,
                                                  .ccVolume = c.cc,
                                                  .partVolume = c.partVolume,
                                                  .panGain = c.panGain,
                                                  .panCompensation = c.panCompensation});
    EXPECT_EQ(tl[0], c.tl) << c.what;
  }
}

// A delay of -1 marks an ordinary note. From 0 up, the delay attenuation takes the place of the
// velocity curve's value, so velocity no longer counts, but it still passes through the
// sensitivity: at sensitivity 0 even an attenuation of 255 adds nothing. The term is halved with
// truncation, 169 to 84 and 37 to 18.
TEST(VoiceLevels, VelocityAndDelayRepeats) {
  const struct {
    int sensitivity, velocity, delay, tl;
  } cases[] = {
      {7, 127, -1, 0},   // term 1, halved to 0
      {7, 1, -1, 84},    // curve 192: 168 - 14 + 15 = 169
      {7, 0, -1, 84},    // velocity held to 1
      {7, 200, -1, 0},
      {1, 1, -1, 18},    // 24 - 2 + 15 = 37
      {0, 1, -1, 0},     // sensitivity 0 ignores velocity
      {7, 1, 0, 0},      // a delay repeat: 0 x 7 / 8 - 14 + 15 = 1
      {7, 127, 255, 112},  // 223 - 14 + 15 = 224
      {7, 127, 1000, 112}, // the repeat's attenuation held to 255
      {0, 127, 255, 0},
  };
  VoiceParams voice = Defaults();
  for (const auto& c : cases) {
    voice[OperatorParamIndex(1, kOpKeyVelocitySensitivity)] = c.sensitivity;
    const OperatorLevels tl = VoiceLevels(voice, {.velocity = c.velocity, .delayAttenuation = c.delay});
    EXPECT_EQ(tl[0], c.tl) << c.sensitivity << "/" << c.velocity << "/" << c.delay;
  }
}

// Keys are folded by octaves into 13 to 108 before the curve is read. Key 0 goes through 12 to 24,
// while 23 is already inside and stays there, below the start of the curve. Transpose 24 is
// neutral, so key 60 reads entry (60 - 24) / 3 = 12, and 255 x 16 / 256 = 15 is halved to 7.
TEST(VoiceLevels, LevelScalingByKey) {
  // Level scaling 99 (255) x KeyScaleCurve[(key - 24) / 3] / 256, halved.
  const struct {
    int note, shift, transpose, tl;
  } cases[] = {
      {-1, 0, 24, 7},    // no note: levelled as 60 -> curve 16 -> 15
      {60, 0, 24, 7},
      {0, 0, 24, 0},     // folded up to 24: curve 0
      {23, 0, 24, 0},    // below 24: no scaling
      {108, 0, 24, 127}, // curve 255 -> 254 -> 127
      {127, 0, 24, 94},  // folded down to 103: curve 190 -> 189
      {96, 12, 24, 127}, // note shift counts
      {60, 0, 0, 1},     // transpose counts: key 36, curve 4 -> 3
      {-1, 0, 48, 33},   // key 84: curve 67 -> 66
  };
  VoiceParams voice = Defaults();
  voice[OperatorParamIndex(1, kOpLevelScaling)] = 99;
  for (const auto& c : cases) {
    voice[kTranspose] = c.transpose;
    const OperatorLevels tl = VoiceLevels(voice, {.note = c.note, .noteShift = c.shift});
    EXPECT_EQ(tl[0], c.tl) << c.note << "/" << c.shift << "/" << c.transpose;
  }
}

// More breath means less attenuation: 127 without breath, 16 at half and 0 at full. Either the
// sensitivity or the bias at 0 switches the term off, so the operator is then open even without
// breath.
TEST(VoiceLevels, BreathEgBias) {
  // Sensitivity 7 (factor 255) and bias 99 (255): breath opens the operator.
  const struct {
    double breath;
    int sensitivity, bias, tl;
  } cases[] = {
      {0.0, 7, 99, 127},  // t 255: index 254 -> 255, halved 127
      {1.0, 7, 99, 0},    // t 255 - 253 = 2: index 1 -> 0
      {0.5, 7, 99, 16},   // t 128: index 127 -> 32
      {0.0, 0, 99, 0},    // needs both sensitivity and bias
      {0.0, 7, 0, 0},
      {0.0, 1, 99, 3},    // factor (255 + 6) / 7 = 37: index 36 -> 6
  };
  VoiceParams voice = Defaults();
  for (const auto& c : cases) {
    voice[OperatorParamIndex(1, kOpEgBiasSensitivity)] = c.sensitivity;
    voice[kBreathEgBias] = c.bias;
    EXPECT_EQ(Levels(voice, 60, 100, 1.0, 127, c.breath)[0], c.tl)
        << c.breath << "/" << c.sensitivity << "/" << c.bias;
  }
}

// Shows that the terms are added first and halved once: 8 + 31 + 21 + 32 = 92 gives 46. Halving
// each term by itself would lose the odd halves and give 45, and so 64 instead of 65.
TEST(VoiceLevels, AllTermsTogether) {
  VoiceParams voice = Defaults();
  voice[kFootVolume] = 0;
  voice[kBreathEgBias] = 99;
  voice[OperatorParamIndex(1, kOpOutputLevel)] = 80;          // base 19
  voice[OperatorParamIndex(1, kOpKeyVelocitySensitivity)] = 4;
  voice[OperatorParamIndex(1, kOpEgBiasSensitivity)] = 7;
  voice[OperatorParamIndex(1, kOpLevelScaling)] = 50;
  voice[OperatorParamIndex(2, kOpOutputLevel)] = 50;
  voice[OperatorParamIndex(4, kOpOutputLevel)] = 99;
  voice[OperatorParamIndex(4, kOpLevelScaling)] = 99;
  const OperatorLevels tl =
      VoiceLevels(voice, {.velocity = 64, .foot = 0.0, .ccVolume = 100, .breath = 0.5, .panGain = 10});
  // Operator 1: velocity curve 48 -> 24 - 8 + 15 = 31; pan 10 + volume
  // (amount 54 -> 11) = 21; breath bias index 127 -> 32; level scaling
  // 128 x 16 / 256 = 8: 19 + (8 + 31 + 21 + 32) / 2 = 65.
  EXPECT_EQ(tl[0], 65);
  EXPECT_EQ(tl[1], 49);   // a modulator: its base only
  EXPECT_EQ(tl[2], 127);  // output level 0
  // Operator 4 is a modulator here, so CC volume 100 and the pan gain leave it alone; only its
  // level scaling adds to a base of 0.
  EXPECT_EQ(tl[3], 7);    // level scaling 15, halved
}

TEST(VoiceLevels, OutOfRangeVoiceValuesAreHeldToTheirRows) {
  VoiceParams voice = Defaults();
  voice[kAlgorithm] = 3;
  voice[OperatorParamIndex(1, kOpOutputLevel)] = 500;
  voice[OperatorParamIndex(1, kOpKeyVelocitySensitivity)] = -9;
  voice[OperatorParamIndex(1, kOpLevelScaling)] = 400;
  // Transpose must be held before it is added to the note: 2^30 + 2^30 is 2^31, one more than a
  // 32-bit int can hold.
  voice[kTranspose] = 1 << 30;
  const OperatorLevels tl = Levels(voice, 1 << 30, 100);
  // Output level held to 99, sensitivity to 0, transpose to 48; the key
  // 2^30 + 24 folds to 100: scaling 99 gives 255 x 160 / 256 = 159, halved.
  EXPECT_EQ(tl[0], 79);
}

// An algorithm outside 0..7 adds no carrier attenuation, and only operator 1
// then takes the volume terms.
TEST(VoiceLevels, UnknownAlgorithmHasOnlyOperator1AsCarrier) {
  VoiceParams voice = Defaults();
  voice[kFootVolume] = 0;
  for (int op = 1; op <= 4; ++op) voice[OperatorParamIndex(op, kOpOutputLevel)] = 99;
  for (int algorithm : {8, 40, -1}) {
    voice[kAlgorithm] = algorithm;
    const OperatorLevels loud = Levels(voice, 60, 100, 0.0, 127);
    const OperatorLevels quiet = Levels(voice, 60, 100, 0.0, 0);
    for (int op = 0; op < 4; ++op) {
      EXPECT_EQ(loud[op], 0) << algorithm << " operator " << op + 1;
      EXPECT_EQ(quiet[op], op == 0 ? 127 : 0) << algorithm << " operator " << op + 1;
    }
  }
}

// Pitch and shift are in semitones, tune is in cents. The default arguments are neutral, with 7 as
// the centre of detune, so a test names only what it varies.
double Pitch(const VoiceParams& voice, double pitch, double tune = 0.0, double bend = 0.0,
             double breath = 0.0, int shift = 0, int detune = 7) {
  return VoicePitch(voice, pitch, tune, bend, breath, shift, detune);
}

// Results lie on a grid of 1/64 semitone: 60.01 x 64 = 3840.64 drops to 3840, which is 60 again.
// The size of a detune depends on the key as well as the setting: 14 is worth 17/64 at key 13 but
// only 7/64 at key 108.
TEST(VoicePitch, NoteTransposeTuneAndDetune) {
  const struct {
    const char* what;
    int transpose;
    double pitch, tune;
    int shift, detune;
    double want;
  } cases[] = {
      {"plain", 24, 60.0, 0.0, 0, 7, 60.0},
      {"below 1/64 is dropped", 24, 60.01, 0.0, 0, 7, 60.0},
      {"1/64 steps kept", 24, 60.0 + 1.0 / 64, 0.0, 0, 7, 60.0 + 1.0 / 64},
      {"master tune", 24, 60.0, 150.0, 0, 7, 61.5},
      {"transpose up an octave", 36, 60.0, 0.0, 0, 7, 72.0},
      {"transpose lowest", 0, 60.0, 0.0, 0, 7, 36.0},
      {"note shift", 24, 60.0, 0.0, -24, 7, 36.0},
      {"folded down", 24, 120.0, 0.0, 0, 7, 108.0},
      {"109 folds to 97", 24, 109.0, 0.0, 0, 7, 97.0},
      {"folded up", 24, 5.0, 0.0, 0, 7, 17.0},
      {"detune 0, band 11", 24, 60.0, 0.0, 0, 0, 60.0 - 13.0 / 64},
      {"detune 14, band 23", 24, 108.0, 0.0, 0, 14, 108.0 + 7.0 / 64},
      {"detune 14, band 0", 24, 13.0, 0.0, 0, 14, 13.0 + 17.0 / 64},
      {"detune held to 14", 24, 108.0, 0.0, 0, 40, 108.0 + 7.0 / 64},
      {"detune held to 0", 24, 60.0, 0.0, 0, -3, 60.0 - 13.0 / 64},
      {"no pitch: levelled as 60", 24, std::nan(""), 0.0, 0, 7, 60.0},
      {"wild pitch stays in the span", 24, 1e300, 0.0, 0, 7, -1.0},
  };
  VoiceParams voice = Defaults();
  for (const auto& c : cases) {
    voice[kTranspose] = c.transpose;
    const double got = Pitch(voice, c.pitch, c.tune, 0.0, 0.0, c.shift, c.detune);
    // A negative want marks a row without an exact answer. Such a pitch need only land in the
    // folded span, widened at both ends by 17/64, the largest detune in the table.
    if (c.want < 0) {
      EXPECT_GE(got, 13.0 - 17.0 / 64) << c.what;
      EXPECT_LT(got, 109.0 + 17.0 / 64) << c.what;
    } else {
      // Exact comparison works because multiples of 1/64 have an exact binary form.
      EXPECT_DOUBLE_EQ(got, c.want) << c.what;
    }
  }
}

// Offsets are in 1/64 semitone. They come from a table and need not be symmetric or linear: range
// 2 gives +129 and -131 at the ends, where two semitones would be 128, and range 12 gives 388 at
// half bend, not 384. A finite bend beyond 1 is held to the end of the range, but NaN and the
// infinities count as no bend.
TEST(VoicePitch, BendFollowsTheBendTableOfTheRange) {
  const struct {
    int range;
    double bend, offset64;
  } cases[] = {
      {2, 1.0, 129},  {2, -1.0, -131}, {2, 0.5, 64},  {2, 0.01, 0},  // dead zone
      {2, -0.01, 0},  {2, 3.0, 129},   {2, -3.0, -131},
      {2, std::nan(""), 0}, {2, kInf, 0}, {2, -kInf, 0},
      {12, 0.5, 388}, {12, 1.0, 768},  {12, -1.0, -768}, {1, 1.0, 63},
  };
  VoiceParams voice = Defaults();
  for (const auto& c : cases) {
    voice[kPitchBendRange] = c.range;
    EXPECT_DOUBLE_EQ(Pitch(voice, 60.0, 0.0, c.bend), 60.0 + c.offset64 / 64) << c.range << "/" << c.bend;
  }
}

TEST(VoicePitch, BendRangeZeroNeverBends) {
  VoiceParams voice = Defaults();
  voice[kPitchBendRange] = 0;
  // The steps run past 64 on both sides, so bends beyond full travel are covered too.
  for (int step = -70; step <= 70; ++step) {
    EXPECT_DOUBLE_EQ(Pitch(voice, 60.0, 0.0, step / 64.0), 60.0) << step;
  }
}

// The offset is held to 3072 / 64 = 48 semitones before the fold. Starting at 60 going up and at
// 61 going down lands on 108 and 13, the ends of the span, which shows the bare offset; starting
// at 72 and 60 instead runs over and folds back by an octave. Small offsets round downward in
// pitch on both sides: a product of 6 lowers the pitch by 1/64 at bias 49 but does not raise it at
// bias 51.
TEST(VoicePitch, BreathPitchBias) {
  const struct {
    int bias;
    double breath, pitch, want;
  } cases[] = {
      {50, 1.0, 60.0, 60.0},            // no offset at the centre
      {50, 0.5, 60.0, 60.0},
      {99, 0.0, 60.0, 60.0},            // no breath, no offset
      {99, 1.0, 60.0, 108.0},           // 127 x 194 / 8 = 3079, held to 3072: +48
      {0, 1.0, 61.0, 13.0},             // -((24638 + 7) / 8), held to -3072: -48
      {99, 1.0, 72.0, 108.0},           // 120 folded back down
      {0, 1.0, 60.0, 24.0},             // 12 folded back up
      {99, 0.5, 60.0, 60.0 + 1552.0 / 64},  // 64 x 194 / 8
      {0, 0.5, 60.0, 60.0 - 1552.0 / 64},   // (12416 + 7) / 8
      {51, 0.5, 60.0, 60.0 + 8.0 / 64},     // 64 x 1 / 8
      {49, 0.5, 60.0, 60.0 - 8.0 / 64},     // (64 + 7) / 8
      {49, 0.05, 60.0, 60.0 - 1.0 / 64},    // x 6: (6 + 7) / 8 rounds the drop up
      {51, 0.05, 60.0, 60.0},               // 6 / 8 toward zero
  };
  VoiceParams voice = Defaults();
  for (const auto& c : cases) {
    voice[kBreathPitchBias] = c.bias;
    EXPECT_DOUBLE_EQ(Pitch(voice, c.pitch, 0.0, 0.0, c.breath), c.want) << c.bias << "/" << c.breath;
  }
}

// The controllers are listed as wheel, foot, breath. The depth scale is the LFO delay's ramp and
// acts only on the LFO's own depths: the wheel rows reach full depth with a scale of 0. The pmd
// value is half of pitchDepth, truncated, so 253 gives 126. The amd value goes through a curve
// instead, where 127 gives 16 and 253 gives 112.
TEST(LfoDepth, ControllersRangesAndDelayScale) {
  const struct {
    const char* what;
    int index;       // the one range set to `value`
    int value;
    LfoControllers controllers;
    int depthScale;
    int amd, pmd, pitchDepth;
  } cases[] = {
      {"nothing", kModWheelPitch, 0, {1.0, 1.0, 1.0}, 255, 0, 0, 0},
      {"wheel pitch", kModWheelPitch, 99, {1.0, 0.0, 0.0}, 0, 0, 126, 253},
      {"wheel amplitude", kModWheelAmplitude, 99, {1.0, 0.0, 0.0}, 0, 112, 0, 0},
      {"wheel half", kModWheelPitch, 99, {0.5, 0.0, 0.0}, 0, 0, 63, 127},
      {"foot pitch", kFootPitch, 50, {0.0, 1.0, 0.0}, 0, 0, 63, 127},
      {"foot amplitude", kFootAmplitude, 50, {0.0, 1.0, 0.0}, 0, 16, 0, 0},
      {"breath pitch", kBreathPitch, 99, {0.0, 0.0, 1.0}, 0, 0, 126, 253},
      {"breath amplitude", kBreathAmplitude, 99, {0.0, 0.0, 1.0}, 0, 112, 0, 0},
      {"wrong controller", kFootPitch, 99, {1.0, 0.0, 1.0}, 255, 0, 0, 0},
      {"LFO pitch depth", kLfoPitchModDepth, 99, {}, 255, 0, 127, 254},
      {"LFO pitch depth, ramp half", kLfoPitchModDepth, 99, {}, 128, 0, 63, 127},
      {"LFO pitch depth, ramp 0", kLfoPitchModDepth, 99, {}, 0, 0, 0, 0},
      {"LFO amp depth, ramp half", kLfoAmpModDepth, 99, {}, 128, 16, 0, 0},
      {"ramp held to 255", kLfoPitchModDepth, 99, {}, 4000, 0, 127, 254},
      {"controllers held to 0..1", kModWheelPitch, 99, {9.0, 0.0, 0.0}, 0, 0, 126, 253},
      {"no controller value", kModWheelPitch, 99, {std::nan(""), 0.0, 0.0}, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // A new voice for each row, because every row writes a different parameter; a range left over
    // from an earlier row would add to the sum.
    VoiceParams voice = Defaults();
    voice[c.index] = c.value;
    const LfoDepthBytes got = LfoDepth(c.controllers, voice, c.depthScale);
    EXPECT_EQ(got.amd, c.amd) << c.what;
    EXPECT_EQ(got.pmd, c.pmd) << c.what;
    EXPECT_EQ(got.pitchDepth, c.pitchDepth) << c.what;
  }
}

// Without the cap, 253 + 254 = 507 would halve to 253, far above the 127 that a full pitch depth
// gives.
TEST(LfoDepth, SumsAreCappedAt255) {
  VoiceParams voice = Defaults();
  voice[kModWheelPitch] = 99;
  voice[kLfoPitchModDepth] = 99;
  voice[kModWheelAmplitude] = 99;
  voice[kLfoAmpModDepth] = 99;
  const LfoDepthBytes got = LfoDepth({1.0, 0.0, 0.0}, voice, 255);
  EXPECT_EQ(got.amd, 127);         // AmdCurve[255]
  EXPECT_EQ(got.pmd, 127);         // 253 + 254 capped at 255, halved
  EXPECT_EQ(got.pitchDepth, 255);
}

}  // namespace
}  // namespace vzor
