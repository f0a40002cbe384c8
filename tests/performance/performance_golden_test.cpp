// Golden hashes of short eight-part phrases played on the Performance
// engine, each part with a voice of its own and one of the effects on, so
// that a change of its structure or of the chips is proven not to change a
// sample. The hashes were recorded once the measurement tests passed; a
// change here must be deliberate and said in the commit.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "performance_engine_test.h"
#include "support/golden_phrase.h"

namespace vzor {
namespace {

using Step = test::TimedStep<PerformanceEngine>;

struct Phrase {
  const char* name;
  int effect;  // 1 delay, 2 pan, 3 chord
  std::vector<Step> steps;
  int length;
  uint64_t hash;
};

// Eight voices that differ in algorithm, feedback, ratios, envelopes, LFO
// and portamento; parts on channels 0..3 in pairs, with their own ranges,
// shifts, volumes, outputs and LFO choices.
std::unique_ptr<PerformanceState> EightVoices(int effect) {
  auto s = perftest::StateWith({4, 4, 4, 4, 4, 4, 4, 4});
  for (int p = 0; p < 8; ++p) {
    VoiceParams& v = s->partVoices[p];
    v[kAlgorithm] = p;
    v[kFeedback] = (p * 3) % 8;
    for (int op = 1; op <= 4; ++op) {
      v[OperatorParamIndex(op, kOpOutputLevel)] = 60 + (7 * op + 5 * p) % 40;
      v[OperatorParamIndex(op, kOpFrequency)] = (op * 5 + p * 3) % 20;
      v[OperatorParamIndex(op, kOpWaveform)] = (op + p) % 8;
      v[OperatorParamIndex(op, kOpAttackRate)] = 18 + (op * 3 + p) % 14;
      v[OperatorParamIndex(op, kOpDecay1Rate)] = 6 + (op + 2 * p) % 10;
      v[OperatorParamIndex(op, kOpReleaseRate)] = 4 + (op + p) % 8;
      v[OperatorParamIndex(op, kOpKeyVelocitySensitivity)] = (op + p) % 8;
      v[OperatorParamIndex(op, kOpAmplitudeModEnable)] = (op + p) % 3 == 0 ? 1 : 0;
    }
    v[kLfoWave] = p % 4;
    v[kLfoSpeed] = 40 + 7 * p;
    v[kLfoSync] = p % 2;
    v[kLfoDelay] = 10 * (p % 3);
    v[kLfoPitchModDepth] = 20 + 9 * p;
    v[kLfoAmpModDepth] = 15 + 6 * p;
    v[kPitchModSensitivity] = 2 + p % 6;
    v[kAmpModSensitivity] = p % 4;
    v[kPortamentoTime] = p % 3 == 0 ? 35 + p : 0;
    v[kPolyMono] = p == 5 ? 1 : 0;
    PerformancePart& part = s->pced.parts[p];
    part.receiveChannel = static_cast<uint8_t>(p / 2);
    part.lowNote = static_cast<uint8_t>(p % 2 == 0 ? 0 : 60);
    part.highNote = static_cast<uint8_t>(p % 2 == 0 ? 59 : 127);
    part.noteShift = static_cast<uint8_t>(24 + (p % 5) - 2);
    part.detune = static_cast<uint8_t>(4 + p);
    part.volume = static_cast<uint8_t>(99 - 4 * p);
    part.output = static_cast<uint8_t>(1 + p % 3);
    part.lfoSelect = static_cast<uint8_t>(p % 4);
    // Both outputs at pan 30: the left gain of 0.7 is heard in the mix.
    s->pan[p] = static_cast<int8_t>(part.output == 1 ? -100 : part.output == 2 ? 100 : 30);
  }
  s->lfoOwn[3] = s->lfoOwn[6] = true;
  s->pced.effectSelect = static_cast<uint8_t>(effect);
  s->effect.bytes[kDelayTime] = 4;
  s->effect.bytes[kDelayPitchShift] = 31;
  s->effect.bytes[kDelayFeedback] = 3;
  s->effect.bytes[kDelayLevel] = 40;
  s->effect.bytes[kPanSelect] = static_cast<uint8_t>(effect == 2 ? 0 : 1);
  s->effect.bytes[kPanRange] = 80;
  for (int i = 0; i < 48; ++i) {
    s->effect.bytes[kChordBytesOffset + i] = static_cast<uint8_t>(i % 4 == 3 ? 49 : 24 + (3 + i % 5) * (i % 4));
  }
  return s;
}

// Chords on all four channels, a bend, the wheel and breath, a second round
// of notes over the first, releases with and without the pedal.
std::vector<Step> Phrase8() {
  return {
      {0,
       [](PerformanceEngine& e) {
         for (int c = 0; c < 4; ++c) {
           e.NoteOn(c, 40 + 3 * c, 70 + 10 * c);
           e.NoteOn(c, 67 + 2 * c, 100 - 9 * c);
         }
       }},
      {4000, [](PerformanceEngine& e) { e.HandleMidi(0xE1, 0, 80); }},
      {7000, [](PerformanceEngine& e) { e.HandleMidi(0xB0, 1, 90); e.HandleMidi(0xB2, 2, 60); }},
      {9000,
       [](PerformanceEngine& e) {
         e.HandleMidi(0xB3, 64, 127);
         for (int c = 0; c < 4; ++c) e.NoteOn(c, 52 + 5 * c, 110);
         e.NoteOn(2, 74, 90);
       }},
      {15000,
       [](PerformanceEngine& e) {
         for (int c = 0; c < 4; ++c) e.NoteOff(c, 40 + 3 * c);
         e.NoteOff(3, 52 + 15);
       }},
      {18000, [](PerformanceEngine& e) { e.HandleMidi(0xB3, 64, 0); e.HandleMidi(0xB1, 7, 70); }},
      {22000,
       [](PerformanceEngine& e) {
         for (int c = 0; c < 4; ++c) {
           e.NoteOff(c, 67 + 2 * c);
           e.NoteOff(c, 52 + 5 * c);
         }
         e.NoteOff(2, 74);
       }},
  };
}

uint64_t Play(const Phrase& phrase, bool& heard) {
  auto e = perftest::EngineWith(*EightVoices(phrase.effect));
  return test::HashPhrase(*e, phrase.steps, phrase.length, heard);
}

const Phrase kPhrases[] = {
    {"eight voices with the delay", 1, Phrase8(), 40000, 0xda794787d07dbb7aull},
    {"eight voices with the alternating pan", 2, Phrase8(), 40000, 0xe47291a5cf1cc24full},
    {"eight voices with the chords", 3, Phrase8(), 40000, 0x99f724a1cb7c91bcull},
};

TEST(PerformanceGolden, PhrasesRenderTheirRecordedSamples) {
  for (const Phrase& p : kPhrases) {
    bool heard = false;
    const uint64_t hash = Play(p, heard);
    EXPECT_TRUE(heard) << p.name;
    EXPECT_EQ(hash, p.hash) << p.name << ": 0x" << std::hex << hash;
  }
}

}  // namespace
}  // namespace vzor
