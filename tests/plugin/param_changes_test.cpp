#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "editor/param_real_value.h"
#include "kit/base64.h"
#include "kit/param.h"
#include "plugin/param_defs.h"
#include "plugin_fixture.h"
#include "support/midi_loopback.h"

namespace vzor {
namespace {

using test::PluginHost;

// The payloads of the ParamRealValue messages sent to the page.
std::vector<std::vector<uint8_t>> ParamRealValues(kit::HeadlessHost& host) {
  std::vector<std::vector<uint8_t>> out;
  for (const std::string& script : host.Scripts()) {
    if (script.rfind("SAMFD(207, ", 0) != 0) continue;
    const auto open = script.find('\'');
    const auto close = script.rfind('\'');
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kit::Base64Decode(script.substr(open + 1, close - open - 1), bytes));
    out.push_back(bytes);
  }
  return out;
}

// What the host and the editor see of each declaration: the kit's kind,
// label, unit, display, step and flags, not only the definition table.
TEST(ParamChanges, DeclaredToTheKit) {
  using P = kit::IParam;
  const struct {
    int index;
    const char* name;
    const char* group;
    P::EParamType type;
    const char* label;
    P::EParamUnit unit;
    P::EDisplayType display;
    double min, max, def, step;
    int texts;
    bool stepped, automatable;
  } rows[] = {
      {0, "OP1 On/Off", "OP1", P::kTypeDouble, "", P::kUnitCustom, P::kDisplayLinear, 0, 1, 1, 1, 0, false, true},
      {76, "Algorithm", "Algorithm", P::kTypeDouble, "", P::kUnitCustom, P::kDisplayLinear, 0, 7, 0, 1, 0, false, true},
      {104, "Master Volume", "", P::kTypeDouble, "dB", P::kUnitDB, P::kDisplayGain, -30, 12, 0, 0.5, 0, false, true},
      {105, "Master Tune", "Master", P::kTypeDouble, "", P::kUnitCustom, P::kDisplayLinear, -64, 63, 0, 1, 0, false, true},
      {106, "Patch Volume", "", P::kTypeDouble, "dB", P::kUnitDB, P::kDisplayGain, -12, 12, 0, 0.5, 0, false, true},
      {134, "FX 4 Type", "Effects", P::kTypeEnum, "", P::kUnitCustom, P::kDisplayStepped, 0, 15, 0, 1, 16, true, true},
      {142, "FX 4 P7", "Effects", P::kTypeDouble, "", P::kUnitCustom, P::kDisplayLinear, 0, 1, 0, 0.001, 0, false, true},
      {152, "FX Chain Lock", "Settings", P::kTypeEnum, "", P::kUnitCustom, P::kDisplayStepped, 0, 1, 0, 1, 2, true, true},
      {155, "FX 3 Bypass", "Settings", P::kTypeEnum, "", P::kUnitCustom, P::kDisplayStepped, 0, 1, 0, 1, 2, true, true},
      {158, "Analog Out", "Settings", P::kTypeEnum, "", P::kUnitCustom, P::kDisplayStepped, 0, 1, 1, 1, 2, true, true},
      {159, "Polyphony", "Settings", P::kTypeEnum, "", P::kUnitCustom, P::kDisplayStepped, 0, 3, 1, 1, 4, true, true},
      {265, "CC Map: Master Tune", "MIDI Learn", P::kTypeDouble, "", P::kUnitCustom, P::kDisplayLinear, -1, 127, -1, 1, 0,
       false, false},
  };
  PluginHost p;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.index);
    const kit::IParam& param = *p.plug().GetParam(r.index);
    EXPECT_STREQ(param.GetName(), r.name);
    EXPECT_STREQ(param.GetGroup(), r.group);
    EXPECT_EQ(param.Type(), r.type);
    EXPECT_STREQ(param.GetLabel(), r.label);
    EXPECT_EQ(param.Unit(), r.unit);
    EXPECT_EQ(param.DisplayType(), r.display);
    EXPECT_EQ(param.GetMin(), r.min);
    EXPECT_EQ(param.GetMax(), r.max);
    EXPECT_EQ(param.GetDefault(), r.def);
    EXPECT_EQ(param.Value(), r.def);
    EXPECT_EQ(param.GetStep(), r.step);
    EXPECT_EQ(param.NDisplayTexts(), r.texts);
    EXPECT_EQ(param.GetStepped(), r.stepped);
    EXPECT_EQ(param.GetCanAutomate(), r.automatable);
  }
  const kit::IParam& type = *p.plug().GetParam(FxTypeParam(0));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(type.GetDisplayText(i), FxTypeNames()[static_cast<size_t>(i)]) << i;
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(p.plug().GetParam(i)->GetName(), DescribeParam(i).name) << i;
}

TEST(ParamChanges, ParamRealValueRecord) {
  PluginHost p;
  p.host().OpenEditor();
  p.host().ClearRecordings();  // the initial state
  p.SetFromUi(kParamMasterVolume, -3.5);
  const auto records = ParamRealValues(p.host());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], (std::vector<uint8_t>{0x68, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0xC0}));
}

TEST(ParamChanges, GainsAndMasterTune) {
  PluginHost p;
  Kelvorin& k = p.plug();
  EXPECT_NEAR(k.Output().TargetGain(), 1.5848931924611136, 1e-12);  // 0 dB and 0 dB: +4 dB
  p.SetFromUi(kParamMasterVolume, -4.0);
  p.SetFromUi(kParamPatchVolume, 6.0);
  p.SetFromUi(kParamMasterTune, -64.0);
  p.Render(64);  // changes made off the audio thread are applied by the next block
  EXPECT_NEAR(k.Output().MasterGain(), 1.0, 1e-12);
  EXPECT_NEAR(k.Output().PatchGain(), std::pow(10.0, 6.0 / 20.0), 1e-12);
  EXPECT_DOUBLE_EQ(k.SingleEngine().master_tune(), -100.0);
  EXPECT_DOUBLE_EQ(k.PerfEngine().masterTune, -100.0);
}

// One Master Tune step is 1.5625 cents, exactly one key-fraction step of the
// chip: note 69 (key code 0x4A) lands on whole fractions.
TEST(ParamChanges, MasterTuneReachesTheChipInWholeKeyFractions) {
  const struct { double tune; int keyCode; int fraction; } cases[] = {
      {0, 0x4A, 0}, {1, 0x4A, 1}, {63, 0x4A, 63}, {-1, 0x49, 63}, {-64, 0x49, 0}};
  for (const auto& c : cases) {
    PluginHost p;
    Kelvorin& k = p.plug();
    p.SetFromUi(kParamMasterTune, c.tune);
    p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 69, 100, 0));
    p.Render(64);
    int voice = 0;
    while (voice < 32 && !k.SingleEngine().slot(voice).Busy()) ++voice;
    ASSERT_LT(voice, 32);
    const OpzChip& chip = k.SingleEngine().chip(voice / 8);
    EXPECT_EQ(chip.shadow(0x28 + voice % 8) & 0x7F, c.keyCode) << c.tune;
    EXPECT_EQ(chip.shadow(0x30 + voice % 8) >> 2, c.fraction) << c.tune;
  }
}

TEST(ParamChanges, PolyphonyTakesEffectAtTheNextBlock) {
  const struct { double value; int voices; int chips; } cases[] = {{0, 8, 1}, {1, 16, 2}, {2, 24, 3}, {3, 32, 4}};
  for (const auto& c : cases) {
    PluginHost p;
    p.SetFromUi(kParamPolyphony, c.value);
    EXPECT_EQ(p.plug().RequestedVoices(), c.voices);
    EXPECT_EQ(p.plug().PolyphonyVoices(), c.voices);
    p.Render(1);
    EXPECT_EQ(p.plug().VoicesInForce(), c.voices);
    EXPECT_EQ(p.plug().SingleEngine().active_chips(), c.chips);
    EXPECT_EQ(p.plug().PerfEngine().ChipCount(), c.chips);
  }
}

TEST(ParamChanges, VoiceValuesFromOtherThreadsReachTheEngineAtTheNextBlock) {
  PluginHost p;
  const int opOutput = 7;  // OP1 Output
  p.SetFromHost(opOutput, 42.0);
  EXPECT_EQ(p.plug().SingleEngine().voice()[opOutput], 99);  // not yet: the engine is the audio thread's
  p.Render(1);
  EXPECT_EQ(p.plug().SingleEngine().voice()[opOutput], 42);
}

TEST(ParamChanges, EffectTypeChangesDipTheOutput) {
  const struct { double type; int chosen; } cases[] = {{4, 4}, {12, 12}, {13, 0}, {14, 0}, {15, 0}};
  for (const auto& c : cases) {
    PluginHost p;
    p.SetFromUi(FxTypeParam(1), c.type);
    EXPECT_EQ(p.plug().Output().DipCounts().remaining, 480) << c.type;  // 10 ms at 48 kHz
    p.Render(1);
    EXPECT_EQ(p.plug().Effects().slot(1).type(), c.chosen) << c.type;
  }
  PluginHost p;
  p.SetFromUi(FxValueParam(0, 3), 0.5);
  p.SetFromUi(kParamFxChainLock, 1.0);  // no immediate effect
  EXPECT_EQ(p.plug().Output().DipCounts().remaining, 0);
}

TEST(ParamChanges, BypassAndArpeggiatorSlot) {
  PluginHost p;
  p.SetFromUi(FxTypeParam(2), 12);
  p.Render(1);
  EXPECT_NE(p.plug().Effects().activeArpeggiator(), nullptr);
  p.SetFromUi(FxBypassParam(2), 1);
  p.Render(1);
  EXPECT_TRUE(p.plug().Effects().bypassed(2));
  EXPECT_EQ(p.plug().Effects().activeArpeggiator(), nullptr);
}

TEST(ParamChanges, PerformanceEffectsEditedOnce) {
  PluginHost p;
  Kelvorin& k = p.plug();
  p.SetFromUi(FxValueParam(0, 0), 0.25);  // not in a Performance: nothing
  EXPECT_FALSE(k.PerformanceEffectsEdited());
  k.SetPerformanceActiveUi(true);
  k.SetFxBlockApplying(true);
  p.SetFromUi(FxValueParam(0, 0), 0.5);  // applying a stored block: not an edit
  EXPECT_FALSE(k.PerformanceEffectsEdited());
  k.SetFxBlockApplying(false);
  p.SetFromUi(FxValueParam(0, 0), 0.5);  // unchanged value: not an edit
  EXPECT_FALSE(k.PerformanceEffectsEdited());
  EXPECT_FALSE(k.UiRefreshPending());
  p.SetFromUi(FxValueParam(0, 0), 0.75);
  EXPECT_TRUE(k.PerformanceEffectsEdited());
  EXPECT_TRUE(k.UiRefreshPending());
  p.SetFromUi(kParamPatchVolume, 3.0);  // patch volume counts as the effects' too
  EXPECT_TRUE(k.PerformanceEffectsEdited());
}

TEST(ParamChanges, LearnedControllers) {
  const struct { double value; int learned; } cases[] = {{119, 119}, {0, 0}, {120, -1}, {-1, -1}, {64.4, 64}, {127, -1}};
  PluginHost p;
  for (const auto& c : cases) {
    p.SetFromUi(kParamCcMapFirst + 5, c.value);
    EXPECT_EQ(p.plug().LearnedController(5), c.learned) << c.value;
  }
  EXPECT_FALSE(p.plug().GetParam(kParamCcMapFirst)->GetCanAutomate());
  EXPECT_TRUE(p.plug().GetParam(kParamMasterTune)->GetCanAutomate());
}

TEST(ParamChanges, HardwareEchoBySource) {
  testsupport::ScopedLoopbackMidi loopback;
  loopback.midi.SetOutPorts({"TX81Z"});
  PluginHost p;
  Kelvorin& k = p.plug();
  const int opOutput = 7;
  p.SetFromUi(opOutput, 50);  // MIDI OUT closed: nothing to send
  EXPECT_TRUE(loopback.midi.Sent().empty());

  ASSERT_TRUE(k.MidiPorts().OpenOut("TX81Z"));
  p.SetFromUi(opOutput, 51);  // editor
  ASSERT_EQ(loopback.midi.Sent().size(), 1u);
  EXPECT_EQ(loopback.midi.Sent()[0][4], VoiceParamSysExNumber(1, kOpOutputLevel));
  p.SetFromHost(kParamMasterTune, 10);  // host automation, announced at the idle tick
  EXPECT_EQ(k.Link().deferredSends, 0u);
  p.host().Idle();
  EXPECT_EQ(k.Link().deferredSends, HardwareLink::kDeferSysTune);  // the tune waits for the edits to settle

  k.SetSysExEchoGuard(true);  // a change made by received SysEx is not sent back
  p.SetFromUi(opOutput, 52);
  k.SetSysExEchoGuard(false);
  k.OnParamChangeUI(opOutput, kit::kPresetRecall);  // nor one of a restored state
  k.OnParamChangeUI(opOutput, kit::kDelegate);
  EXPECT_EQ(loopback.midi.Sent().size(), 1u);
}

TEST(ParamChanges, StateRestoreRefreshesEverything) {
  PluginHost p;
  Kelvorin& k = p.plug();
  k.GetParam(kParamCcMapFirst + 3)->Set(33);
  k.GetParam(kParamAnalogOut)->Set(0);
  EXPECT_FALSE(k.FullParamRefreshDue());
  k.OnParamReset(kit::kPresetRecall);
  EXPECT_TRUE(k.FullParamRefreshDue());
  EXPECT_EQ(k.LearnedController(3), 33);
  EXPECT_FALSE(k.AnalogOutOn());
  p.SetFromUi(kParamPolyphony, 2);
  EXPECT_TRUE(k.UiRefreshPending());  // the polyphony is part of the Performance state shown
}


// Whole steps from zero, halves away from zero: the one rule a value set
// between steps follows.
double ExpectedSteps(double q) { return std::copysign(std::floor(std::fabs(q) + 0.5), q) + 0.0; }

// Every parameter a host automates, set through the host's path at halves
// and between steps, as a host's 32-bit and 64-bit normalised values: the
// host reads back, the page is sent and the engine plays one value, on the
// parameter's own step, halves away from zero, and zero shows no sign.
TEST(ParamChanges, AValueSetBetweenStepsIsOneValueForTheHostThePageAndTheEngine) {
  PluginHost p;
  Kelvorin& k = p.plug();
  p.host().OpenEditor();
  // Points in steps from zero, by their place in the range.
  const auto points = [](double qmin, double qmax) {
    std::vector<double> q{qmin + 0.5, qmax - 0.5, qmin + 0.25, qmax - 0.25, qmin + 0.75};
    if (qmin <= -1.0 && qmax >= 0.0) q.push_back(-0.5);
    if (qmin <= 0.0 && qmax >= 1.0) q.push_back(0.5);
    if (qmin <= -3.0 && qmax >= 0.0) q.push_back(-2.5);
    if (qmin <= 0.0 && qmax >= 0.0) q.push_back(0.0);
    return q;
  };
  for (const bool hostFloats : {true, false}) {
    for (size_t point = 0; point < 9; ++point) {
      SCOPED_TRACE(std::string(hostFloats ? "32-bit" : "64-bit") + " point " + std::to_string(point));
      std::vector<double> want(kNumSoundParams, std::nan(""));
      for (int i = 0; i < kNumSoundParams; ++i) {
        const kit::IParam& param = *k.GetParam(i);
        const double step = param.GetStep();
        const std::vector<double> q = points(param.GetMin() / step, param.GetMax() / step);
        if (point >= q.size()) continue;
        double n = (q[point] * step - param.GetMin()) / param.GetRange();
        if (hostFloats) n = static_cast<float>(n);
        want[static_cast<size_t>(i)] = ExpectedSteps(q[point]) * step;
        k.SetParameterValueFromHost(i, n);
      }
      p.host().ClearRecordings();
      p.host().Idle();
      p.Render(64);
      std::map<int, double> shown;
      for (const auto& bytes : ParamRealValues(p.host()))
        for (const ParamRealValueRecord& r : DecodeParamRealValues(bytes.data(), bytes.size())) shown[r.index] = r.value;
      for (int i = 0; i < kNumSoundParams; ++i) {
        const double v = want[static_cast<size_t>(i)];
        if (std::isnan(v)) continue;
        SCOPED_TRACE(std::string(k.GetParam(i)->GetName()) + " set to " + std::to_string(v));
        const kit::IParam& param = *k.GetParam(i);
        // The host: the value it reads back and writes again, and its text.
        EXPECT_EQ(param.Value(), v);
        EXPECT_EQ(param.FromNormalized(param.GetNormalized()), v);
        const std::string text = param.GetDisplay(param.FromNormalized(param.GetNormalized()));
        if (param.NDisplayTexts() > 0) {
          EXPECT_EQ(text, param.GetDisplayText(static_cast<int>(v - param.GetMin())));
        } else {
          double read = 0.0;
          ASSERT_TRUE(kit::ParseNumber(text, read)) << text;
          EXPECT_NEAR(read, v, 1e-9) << text;
          EXPECT_NE(text[0] == '-', v >= 0.0) << text;
        }
        // The page.
        ASSERT_TRUE(shown.count(i));
        EXPECT_EQ(shown[i], v);
        // The engine.
        if (i < kVoiceParamCount) { EXPECT_EQ(k.SingleEngine().voice()[static_cast<size_t>(i)], static_cast<int>(v)); }
      }
      const auto gainDb = [](double gain) { return 20.0 * std::log10(gain); };
      EXPECT_NEAR(gainDb(k.Output().MasterGain()) - 4.0, want[kParamMasterVolume], 1e-9);
      EXPECT_NEAR(gainDb(k.Output().PatchGain()), want[kParamPatchVolume], 1e-9);
      EXPECT_DOUBLE_EQ(k.SingleEngine().master_tune(), want[kParamMasterTune] * 1.5625);
      for (int slot = 0; slot < kFxSlotCount; ++slot) {
        const double type = want[static_cast<size_t>(FxTypeParam(slot))];
        const double bypass = want[static_cast<size_t>(FxBypassParam(slot))];
        if (!std::isnan(type)) { EXPECT_EQ(k.Effects().type(slot), type <= 12 ? type : 0); }
        if (!std::isnan(bypass)) { EXPECT_EQ(k.Effects().bypassed(slot), bypass != 0); }
      }
      if (const double poly = want[kParamPolyphony]; !std::isnan(poly)) {
        EXPECT_EQ(k.SingleEngine().voice_count(), 8 * (static_cast<int>(poly) + 1));
      }
    }
  }
}

}  // namespace
}  // namespace vzor
