// Golden hashes of short phrases played on the single-voice engine, so that
// a change of its structure is proven not to change a sample. The hashes
// were recorded once the measurement tests passed; a change here must be
// deliberate and said in the commit.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/single_voice_engine.h"
#include "support/golden_phrase.h"

namespace vzor {
namespace {

using Step = test::TimedStep<SingleVoiceEngine>;

// One golden case. The setup runs once on a new engine before any step; the steps then play at
// their listed times. In every phrase the last step's time is well below the length (26000 of
// 36000, 22500 of 34000, 9000 of 14000), so the releases count in the hash as well.
struct Phrase {
  const char* name;
  std::function<void(SingleVoiceEngine&)> setup;
  std::vector<Step> steps;
  int length;
  uint64_t hash;
};

// Each phrase gets an engine of its own, so no ringing voice, LFO position or parameter carries
// over from the phrase before, and the order of the table does not affect a hash. The result of
// heard comes from HashPhrase and is only passed through here.
uint64_t Play(const Phrase& phrase, bool& heard) {
  auto engine = std::make_unique<SingleVoiceEngine>();
  phrase.setup(*engine);
  return test::HashPhrase(*engine, phrase.steps, phrase.length, heard);
}

const Phrase kPhrases[] = {
    {"poly chord over two chips with vibrato, tremolo, glide, bend and breath",
     [](SingleVoiceEngine& e) {
       // Ten notes start together, more than the eight voices of one chip, so the second chip has
       // to sound too. The notes run from 48 to 75 with velocities 40 to 121.
       e.SetPolyphony(16);
       e.SetVoiceParam(kAlgorithm, 4);
       e.SetVoiceParam(kFeedback, 3);
       for (int op = 1; op <= 4; ++op) {
         // Each operator gets its own values, so a mix-up between operators changes the hash:
         // levels 77, 84, 91, 98, velocity sensitivities 3 to 6 and frequencies 7, 10, 13, 16.
         e.SetVoiceParam(OperatorParamIndex(op, kOpOutputLevel), 70 + 7 * op);
         e.SetVoiceParam(OperatorParamIndex(op, kOpKeyVelocitySensitivity), op + 2);
         e.SetVoiceParam(OperatorParamIndex(op, kOpFrequency), 4 + 3 * op);
         e.SetVoiceParam(OperatorParamIndex(op, kOpReleaseRate), 5);
       }
       e.SetVoiceParam(OperatorParamIndex(1, kOpAmplitudeModEnable), 1);
       e.SetVoiceParam(kLfoWave, 2);
       e.SetVoiceParam(kLfoSpeed, 66);
       e.SetVoiceParam(kLfoDelay, 12);
       e.SetVoiceParam(kLfoPitchModDepth, 40);
       e.SetVoiceParam(kLfoAmpModDepth, 55);
       e.SetVoiceParam(kPitchModSensitivity, 4);
       e.SetVoiceParam(kAmpModSensitivity, 2);
       e.SetVoiceParam(kPortamentoTime, 30);
       e.SetVoiceParam(kBreathPitchBias, 70);
       e.SetVoiceParam(kBreathAmplitude, 30);
     },
     {
         {0, [](SingleVoiceEngine& e) { for (int i = 0; i < 10; ++i) e.NoteOn(48 + 3 * i, 40 + 9 * i); }},
         {6000, [](SingleVoiceEngine& e) { e.SetPitchBend(0.4); }},
         {9000, [](SingleVoiceEngine& e) { e.SetBreath(0.6); e.SetModWheel(0.3); }},
         {14000, [](SingleVoiceEngine& e) { for (int i = 0; i < 10; i += 2) e.NoteOff(48 + 3 * i); }},
         {17000, [](SingleVoiceEngine& e) { e.NoteOn(84, 120); e.NoteOn(36, 20); }},
         {21000, [](SingleVoiceEngine& e) { e.SetPitchBend(-0.7); e.SetMasterTune(-30.0); }},
         {26000, [](SingleVoiceEngine& e) { for (int i = 0; i < 128; ++i) e.NoteOff(i); }},
     },
     36000, 0xf2152418ca761039ull},
    {"mono legato with the noise wave, fingered glides and the pedal",
     [](SingleVoiceEngine& e) {
       // In mono the notes overlap on purpose: 62 and 57 arrive while 50 is held, 62 is let go
       // under 57, and 74 starts while the pedal holds the released 57 and 50.
       e.SetVoiceParam(kPolyMono, 1);
       e.SetVoiceParam(kPortamentoMode, 1);
       e.SetVoiceParam(kPortamentoTime, 45);
       e.SetVoiceParam(kLfoWave, 3);
       e.SetVoiceParam(kLfoSpeed, 55);
       e.SetVoiceParam(kLfoSync, 1);
       e.SetVoiceParam(kLfoPitchModDepth, 99);
       e.SetVoiceParam(kPitchModSensitivity, 5);
       e.SetVoiceParam(OperatorParamIndex(1, kOpReleaseRate), 4);
     },
     {
         {0, [](SingleVoiceEngine& e) { e.NoteOn(50, 90); }},
         {5000, [](SingleVoiceEngine& e) { e.NoteOn(62, 60); }},
         {9000, [](SingleVoiceEngine& e) { e.NoteOn(57, 110); }},
         {9500, [](SingleVoiceEngine& e) { e.NoteOff(62); }},
         {14000, [](SingleVoiceEngine& e) { e.SetSustain(true); e.NoteOff(57); e.NoteOff(50); }},
         {16000, [](SingleVoiceEngine& e) { e.NoteOn(74, 100); }},
         {16500, [](SingleVoiceEngine& e) { e.SetVoiceParam(kLfoSpeed, 80); }},
         {20000, [](SingleVoiceEngine& e) { e.SetSustain(false); }},
         {21000, [](SingleVoiceEngine& e) { e.NoteOn(60, 80); }},
         {21500, [](SingleVoiceEngine& e) { e.NoteOff(74); }},
         {22500, [](SingleVoiceEngine& e) { e.NoteOff(60); }},
     },
     34000, 0x9b7b842da49b8575ull},
    // At the fastest speeds the noise wave's steps outrun its latch: many
    // take the position the LFO already has.
    {"poly notes under the fastest noise wave on pitch and amplitude",
     [](SingleVoiceEngine& e) {
       // Twelve notes fit the sixteen voices, so none has to be stolen. Four are released at 9000
       // and the other eight are held to the end.
       e.SetPolyphony(16);
       e.SetVoiceParam(kLfoWave, 3);
       e.SetVoiceParam(kLfoSpeed, 99);
       e.SetVoiceParam(kLfoPitchModDepth, 60);
       e.SetVoiceParam(kPitchModSensitivity, 6);
       e.SetVoiceParam(kLfoAmpModDepth, 80);
       e.SetVoiceParam(kAmpModSensitivity, 3);
       for (int op = 1; op <= 4; ++op) e.SetVoiceParam(OperatorParamIndex(op, kOpAmplitudeModEnable), 1);
     },
     {
         {0, [](SingleVoiceEngine& e) { for (int i = 0; i < 12; ++i) e.NoteOn(40 + 3 * i, 100); }},
         {6000, [](SingleVoiceEngine& e) { e.SetVoiceParam(kLfoSpeed, 90); }},
         {9000, [](SingleVoiceEngine& e) { for (int i = 0; i < 12; i += 3) e.NoteOff(40 + 3 * i); }},
     },
     14000, 0xcf164a632c22409dull},
};

TEST(SingleVoiceGolden, PhrasesRenderTheirRecordedSamples) {
  for (const Phrase& p : kPhrases) {
    // Reset for each phrase, so that one that sounded cannot vouch for a silent one. Silence would
    // hash to a steady value too, which is why the hash alone is not enough.
    bool heard = false;
    const uint64_t hash = Play(p, heard);
    EXPECT_TRUE(heard) << p.name;
    // The message prints the computed hash in hex, the form used in the table. EXPECT lets the
    // remaining phrases run after a mismatch.
    EXPECT_EQ(hash, p.hash) << p.name << ": 0x" << std::hex << hash;
  }
}

}  // namespace
}  // namespace vzor
