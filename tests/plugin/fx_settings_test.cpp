// The effect chain as the plug-in object drives it: stored effect settings
// applied and read back, learned knobs, the host tempo and the reset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/effect_type.h"
#include "plugin_fixture.h"

namespace vzor {
namespace {

using test::PluginHost;
using namespace vzor::dsp;

TEST(FxSettings, ApplyFxBlockIsAProgrammaticChangeThatClearsTheCurrentEffectsFirst) {
  PluginHost p;
  Kelvorin& k = p.plug();
  p.SetFromUi(FxTypeParam(0), kEffectReverb);
  p.Render(64);
  const int reverbResets = k.Effects().slot(0).reverb().resets();
  k.SetPerformanceActiveUi(true);
  k.ClearPerformanceEffectsEdited();

  FxBlock block{};
  block[0] = 4.0 / 15.0;  // fx1 Delay
  for (int i = 1; i <= 8; ++i) block[static_cast<size_t>(i)] = i / 10.0;
  block[9] = 0.3;   // fx2: nearest to 4.5, Phaser
  block[44] = 1.5;  // fx5 p7, clamped
  nlohmann::json reply = {{"operation", "loadPerformance"}};
  k.ApplyFxBlock(block, &reply);
  EXPECT_FALSE(k.PerformanceEffectsEdited());  // the block is not the user's edit

  p.Render(64);
  EXPECT_EQ(k.Effects().slot(0).reverb().resets(), reverbResets + 1);  // cleared before the switch
  EXPECT_EQ(k.Effects().slot(0).type(), kEffectDelay);
  EXPECT_EQ(k.Effects().slot(1).type(), kEffectPhaser);
  for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(k.Effects().slot(0).delay().parameter(i), (i + 1) / 10.0);

  ASSERT_EQ(reply.size(), 46u);
  for (int i = 107; i <= 151; ++i) EXPECT_TRUE(reply.contains(std::to_string(i))) << i;
  EXPECT_EQ(reply["151"], 1.0);
  EXPECT_EQ(k.GetFxBlock()[44], 1.0);
  EXPECT_DOUBLE_EQ(k.GetFxBlock()[9], 5.0 / 15.0);

  p.SetFromUi(FxValueParam(2, 0), 0.9);  // the flag is down again: a user edit counts
  EXPECT_TRUE(k.PerformanceEffectsEdited());
}

TEST(FxSettings, EffectsJsonSetsAll45OrNothing) {
  PluginHost p;
  Kelvorin& k = p.plug();
  p.SetFromUi(FxTypeParam(3), kEffectEq);
  p.SetFromUi(FxValueParam(3, 2), 0.4);

  nlohmann::json reply = nlohmann::json::object();
  EXPECT_EQ(k.ApplyEffectsJson(nlohmann::json::array({1, 2}), reply), 0);
  EXPECT_EQ(k.GetFxBlock()[27], 7.0 / 15.0);  // damaged effects leave the chain as it was
  EXPECT_DOUBLE_EQ(k.GetFxBlock()[30], 0.4);

  EXPECT_EQ(k.ApplyEffectsJson({{"fx1.type", 10.0 / 15.0}}, reply), 45);
  FxBlock expected{};
  expected[0] = 10.0 / 15.0;
  EXPECT_EQ(k.GetFxBlock(), expected);
  EXPECT_EQ(reply.size(), 45u);

  FxBlock back{};
  ReadEffectsJson(back, k.GetEffectsJson(), k.GetDefaultFxBlock());
  EXPECT_EQ(back, expected);
  EXPECT_EQ(k.GetDefaultFxBlock(), FxBlock{});
  EXPECT_EQ(k.GetDefaultEffectsJson().size(), 45u);
}

TEST(FxSettings, LearnedKnobsFollowTheSlotsLayout) {
  PluginHost p;
  Kelvorin& k = p.plug();
  p.SetFromUi(FxTypeParam(1), kEffectDelay);
  EXPECT_EQ(k.MapFxKnobToParam(FxValueParam(1, 1)), FxValueParam(1, 1));  // Sync: p1 second
  p.SetFromUi(FxValueParam(1, 0), 1.0);
  EXPECT_EQ(k.MapFxKnobToParam(FxValueParam(1, 1)), FxValueParam(1, 2));  // Free: p2 second
  EXPECT_EQ(k.MapFxKnobToParam(FxTypeParam(1)), -1);
  p.SetFromUi(FxTypeParam(2), kEffectCompressor);
  EXPECT_EQ(k.MapFxKnobToParam(FxValueParam(2, 0)), FxValueParam(2, 5));  // its Mode knob first
  p.SetFromUi(FxTypeParam(2), 14);
  EXPECT_EQ(k.MapFxKnobToParam(FxValueParam(2, 0)), -1);
  EXPECT_EQ(k.MapFxKnobToParam(FxValueParam(4, 0)), -1);  // Off
}

TEST(FxSettings, TheHostTempoReachesTheSlots) {
  PluginHost p;
  p.SetFromUi(FxTypeParam(0), kEffectDelay);
  p.SetFromUi(FxTypeParam(1), kEffectArpeggiator);
  p.host().SetTransport(93.0, false);
  p.Render(64);
  EXPECT_EQ(p.plug().Effects().slot(0).delay().tempo(), 93.0);
  EXPECT_EQ(p.plug().Effects().slot(1).arpeggiator().tempo(), 93.0);
}

// A project restores its effects before the host first prepares the plug-in;
// after every reset the slots run with those values at the host's rate.
TEST(FxSettings, ValuesSetBeforeTheFirstResetAreInForceAfterIt) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    test::PrivateFolders();
    kit::HeadlessHost host(kit::EAPI::kAPIVST3);
    Kelvorin& k = host.PlugAs<Kelvorin>();
    auto set = [&k](int index, double value) {
      k.SetParameterValueFromHost(index, k.GetParam(index)->ToNormalized(value));
    };
    set(FxTypeParam(0), kEffectPitchChorus);
    for (int i = 0; i < 8; ++i) set(FxValueParam(0, i), 0.1 * (i + 1));
    set(FxTypeParam(2), kEffectArpeggiator);
    set(FxBypassParam(2), 1);

    host.Reset(rate, 128);
    const PitchChorus& pitch = k.Effects().slot(0).pitchChorus();
    EXPECT_EQ(k.Effects().slot(0).current(), &pitch);
    EXPECT_EQ(pitch.sampleRate(), rate);
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(pitch.parameter(i), 0.1 * (i + 1)) << rate;
    EXPECT_EQ(pitch.rateAtLastSet(), rate);  // given again after the rate, not before
    EXPECT_TRUE(k.Effects().bypassed(2));
    EXPECT_EQ(k.Effects().activeArpeggiator(), nullptr);

    // A later reset (a new rate) gives the values again, after preparing.
    const int sets = pitch.parameterSets();
    host.Reset(rate * 2.0, 128);
    EXPECT_EQ(pitch.sampleRate(), rate * 2.0);
    EXPECT_EQ(pitch.parameterSets(), sets + 8);
    EXPECT_EQ(pitch.rateAtLastSet(), rate * 2.0);
    host.Process(128);
    EXPECT_EQ(pitch.parameterSets(), sets + 8);  // nothing left over for the first block
  }
}


// What depends on the rate is computed again from the restored values after
// each reset, so a host at 44.1 or 96 kHz hears the times and rates shown:
// the Pitch Chorus's Delay B, the Phaser's LFO and the Delay's Tone (set
// before the first reset, at the 48 kHz the effects are built with).
TEST(FxSettings, RateDependentValuesFollowTheHostRate) {
  for (double rate : {96000.0, 192000.0}) {
    test::PrivateFolders();
    kit::HeadlessHost host(kit::EAPI::kAPIVST3);
    Kelvorin& k = host.PlugAs<Kelvorin>();
    auto set = [&k](int index, double value) {
      k.SetParameterValueFromHost(index, k.GetParam(index)->ToNormalized(value));
    };
    set(FxTypeParam(0), kEffectPitchChorus);
    const double pitch[8] = {0.5, 0.5, 0.0, 0.05, 0.0, 0.0, 0.0, 1.0};  // Delay B 25 ms, mix 1
    set(FxTypeParam(1), kEffectPhaser);
    const double phaser[8] = {0.5, 1.0, 0.0, 0.0, 0.5, 0.0, 1.0, 0.0};  // 0.05 x 200^0.5 Hz
    set(FxTypeParam(2), kEffectDelay);
    const double delay[8] = {0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.5, 1.0};  // 1/64, Tone 500 Hz
    set(FxTypeParam(3), kEffectReverb);
    const double reverb[8] = {0.5, 1.0, 0.5, 0.5, 0.5, 0.5, 0.5, 1.0};  // pre-delay 200 ms
    set(FxTypeParam(4), kEffectCompressor);
    const double compressor[8] = {0.8, 0.4, 0.6062, 0.5654, 1.0, 0.0, 0.25, 0.0};  // 10 ms, 100 ms
    for (int i = 0; i < 8; ++i) {
      set(FxValueParam(0, i), pitch[i]);
      set(FxValueParam(1, i), phaser[i]);
      set(FxValueParam(2, i), delay[i]);
      set(FxValueParam(3, i), reverb[i]);
      set(FxValueParam(4, i), compressor[i]);
    }
    host.Reset(rate, 128);

    // The effects as the reset left them, fed an impulse one by one.
    PitchChorus& chorus = k.Effects().slot(0).pitchChorus();
    const std::size_t echo = 1024 + static_cast<std::size_t>(std::lround(0.025 * rate));
    std::size_t loudest = 0;
    double peak = 0.0;
    for (std::size_t i = 0; i < echo + 200; ++i) {
      double l = i == 0 ? 1.0 : 0.0, r = l;
      chorus.process(l, r);
      if (std::fabs(r) > peak) {
        peak = std::fabs(r);
        loudest = i;
      }
    }
    EXPECT_EQ(loudest, echo) << rate;

    Phaser& ph = k.Effects().slot(1).phaser();
    const double hz = 0.05 * std::sqrt(200.0);
    const double start = ph.leftPhase();
    const int n = static_cast<int>(rate / 10.0);
    for (int i = 0; i < n; ++i) {
      double l = 0.0, r = 0.0;
      ph.process(l, r);
    }
    EXPECT_NEAR(std::remainder(ph.leftPhase() - start - kTwoPi * hz * 0.1, kTwoPi), 0.0, 1e-9) << rate;

    Delay& d = k.Effects().slot(2).delay();
    const std::size_t first = static_cast<std::size_t>(std::lround(0.0625 * 0.5 * rate));  // 1/64 at 120 bpm
    std::vector<double> out(2 * first + 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
      double l = i == 0 ? 1.0 : 0.0, r = l;
      d.process(l, r);
      out[i] = l;
    }
    EXPECT_NEAR(out[first], 1.0, 1e-9) << rate;
    EXPECT_NEAR(out[2 * first], 0.95 * onePoleLowpassCoefficient(500.0, rate), 1e-9) << rate;

    EXPECT_DOUBLE_EQ(k.Effects().slot(3).reverb().preDelaySamples(), 0.2 * rate) << rate;
    const Compressor& comp = k.Effects().slot(4).compressor();
    EXPECT_NEAR(comp.attackMs(), 10.0, 0.05);
    EXPECT_DOUBLE_EQ(comp.attackCoefficient(), std::exp(-1.0 / (comp.attackMs() * 0.001 * rate))) << rate;
    EXPECT_DOUBLE_EQ(comp.releaseCoefficient(), std::exp(-1.0 / (comp.releaseMs() * 0.001 * rate))) << rate;
  }
}

}  // namespace
}  // namespace vzor
