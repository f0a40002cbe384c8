// What a single voice value writes into the chips, checked by value: a
// change made on a playing engine must leave the same registers as the same
// engine sending its whole voice again. A value forgotten or written wrong
// by the change shows as a register that sending the voice would set apart.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/single_voice_engine.h"

namespace vzor {
namespace {

struct BaseState {
  const char* name;
  std::function<void(SingleVoiceEngine&)> setup;
};

// Notes on two chips: held, released, and held by the pedal.
void PlayNotes(SingleVoiceEngine& e) {
  for (int i = 0; i < 10; ++i) e.NoteOn(40 + 5 * i, 30 + 9 * i);
  e.NoteOff(45);
  e.SetSustain(true);
  e.NoteOff(50);
}

const BaseState kBases[] = {
    {"default voice", [](SingleVoiceEngine& e) {
       e.SetPolyphony(16);
       PlayNotes(e);
     }},
    // Every value here makes the others count: the noise wave brings the
    // step into depth changes, breath and foot reach the level terms, a
    // fixed operator takes the other form of register 0x40.
    {"noise wave, fixed operator, controllers moved", [](SingleVoiceEngine& e) {
       e.SetPolyphony(16);
       e.SetVoiceParam(kAlgorithm, 5);
       e.SetVoiceParam(kLfoWave, 3);
       e.SetVoiceParam(kLfoSpeed, 40);
       e.SetVoiceParam(kLfoPitchModDepth, 30);
       e.SetVoiceParam(kLfoAmpModDepth, 20);
       e.SetVoiceParam(kBreathEgBias, 40);
       e.SetVoiceParam(kFootVolume, 50);
       e.SetVoiceParam(kBreathPitchBias, 70);
       e.SetVoiceParam(kPitchBendRange, 5);
       e.SetVoiceParam(kModWheelPitch, 20);
       e.SetVoiceParam(OperatorParamIndex(2, kOpFixedFrequency), 1);
       e.SetVoiceParam(OperatorParamIndex(3, kOpEgBiasSensitivity), 3);
       e.SetVoiceParam(OperatorParamIndex(4, kOpOutputLevel), 80);
       e.SetFoot(0.5);
       e.SetBreath(0.4);
       e.SetModWheel(0.3);
       e.SetPitchBend(0.25);
       e.SetMasterTune(12.0);
       PlayNotes(e);
       std::vector<float> l(700), r(700);
       e.Render(l.data(), r.data(), 700);
     }},
};

// Both register images of every active chip: the port shadow and the
// chip's register file with the registers from 0x100.
std::string Differences(SingleVoiceEngine& a, SingleVoiceEngine& b) {
  std::string out;
  char line[64];
  for (int c = 0; c < a.active_chips(); ++c) {
    for (int reg = 0; reg < 0x100; ++reg) {
      if (a.chip(c).shadow(reg) != b.chip(c).shadow(reg)) {
        std::snprintf(line, sizeof line, " chip %d shadow %02X: %02X, sent whole %02X;", c, reg,
                      a.chip(c).shadow(reg), b.chip(c).shadow(reg));
        out += line;
      }
    }
    for (int reg = 0; reg < 0x190; ++reg) {
      if (a.chip(c).chip_register(reg) != b.chip(c).chip_register(reg)) {
        std::snprintf(line, sizeof line, " chip %d register %03X: %02X, sent whole %02X;", c, reg,
                      a.chip(c).chip_register(reg), b.chip(c).chip_register(reg));
        out += line;
      }
    }
  }
  return out;
}

TEST(VoiceParamRegisters, EachValueChangeLeavesWhatSendingTheVoiceWouldLeave) {
  int checked = 0;
  for (const BaseState& base : kBases) {
    auto probe = std::make_unique<SingleVoiceEngine>();
    base.setup(*probe);
    const VoiceParams before = probe->voice();
    for (int index = 0; index < kVoiceParamCount; ++index) {
      const int lo = VoiceParamMin(index);
      const int hi = VoiceParamMax(index);
      for (int value : {hi, (lo + hi + 1) / 2}) {
        if (value == before[index]) continue;
        auto changed = std::make_unique<SingleVoiceEngine>();
        auto sent = std::make_unique<SingleVoiceEngine>();
        base.setup(*changed);
        base.setup(*sent);
        changed->SetVoiceParam(index, value);
        sent->SetVoiceParam(index, value);
        sent->SendVoice();
        ASSERT_EQ(changed->voice()[index], value);
        EXPECT_EQ(Differences(*changed, *sent), "")
            << base.name << ": parameter " << index << " = " << value;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 2 * kVoiceParamCount);  // nearly every value twice per base
}

}  // namespace
}  // namespace vzor
