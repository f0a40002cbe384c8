/*
 * Checks how kit::IParam maps between plain values, the normalised 0..1 range and display text,
 * and how a plug-in's parameters are written as JSON. Constrain and FromNormalized clamp a value
 * and snap it to the step grid, ToNormalized goes the other way, and Set and SetNormalized store
 * the result. A table of declarations is run through the general rules, while single parameters
 * pin down the rounding of halves with fixed numbers. The JSON tests compare text built from the
 * same declarations.
 */
#include "kit/param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "kit/param_json.h"
#include "kit/plugin_base.h"

namespace {

using kit::IParam;

// One way to declare a parameter; what labels it in failure messages. init is a plain function
// pointer, so the lambdas in the table can't capture anything.
struct Kind {
  const char* what;
  void (*init)(IParam&);
};

const Kind kKinds[] = {
    {"continuous 0..99 step 1", [](IParam& p) { p.InitDouble("Level", 90, 0, 99, 1); }},
    {"continuous 0..1 step 0.001", [](IParam& p) { p.InitDouble("FX", 0, 0, 1, 0.001); }},
    {"continuous -64..63", [](IParam& p) { p.InitDouble("Tune", 0, -64, 63, 1); }},
    {"gain -30..12 step 0.5", [](IParam& p) { p.InitGain("Master", 0, -30, 12, 0.5); }},
    {"enum of 16", [](IParam& p) { p.InitEnum("Type", 0, 16); }},
    {"enum of 4", [](IParam& p) { p.InitEnum("Poly", 1, {"8", "16", "24", "32"}); }},
};

TEST(Param, EveryStepSurvivesNormalisedRoundTrip) {
  for (const Kind& kind : kKinds) {
    IParam p;
    kind.init(p);
    // Rounded, not truncated, since a floating quotient may fall just under a whole number. For
    // -30..12 by 0.5 it is 42 / 0.5 = 84 steps, hence 85 values with both ends.
    const int steps = static_cast<int>(std::lround(p.GetRange() / p.GetStep()));
    for (int k = 0; k <= steps; ++k) {
      // Constrain gives the grid value as the parameter itself holds it; min + k * step may carry
      // a rounding error that the exact comparison below would not forgive.
      const double v = p.Constrain(p.GetMin() + k * p.GetStep());
      EXPECT_EQ(p.FromNormalized(p.ToNormalized(v)), v) << kind.what << " step " << k;
    }
  }
}

TEST(Param, NormalisedValuesSnapToTheNearestStep) {
  // A fixed seed draws the same numbers on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const Kind& kind : kKinds) {
    IParam p;
    kind.init(p);
    for (int i = 0; i < 2000; ++i) {
      const double n = unit(rng);
      const double v = p.FromNormalized(n);
      const double k = (v - p.GetMin()) / p.GetStep();
      EXPECT_NEAR(k, std::round(k), 1e-6) << kind.what << " n=" << n;  // on the grid
      // Snapping moves a value by half a step at most. For the gain that is 0.25 of a range of 42,
      // about 0.006 normalised; 1e-12 allows for rounding errors.
      EXPECT_LE(std::fabs(p.ToNormalized(v) - n), 0.5 * p.GetStep() / p.GetRange() + 1e-12) << kind.what;
      EXPECT_EQ(p.FromNormalized(p.ToNormalized(v)), v) << kind.what;  // stable once snapped
    }
    EXPECT_EQ(p.FromNormalized(-3.0), p.GetMin()) << kind.what;
    EXPECT_EQ(p.FromNormalized(7.0), p.GetMax()) << kind.what;
  }
}

TEST(Param, EnumerationsRoundHalfAwayFromZero) {
  IParam four;
  four.InitEnum("Poly", 1, {"8", "16", "24", "32"});
  EXPECT_EQ(four.FromNormalized(0.5), 2.0);             // 1.5 -> 2
  EXPECT_EQ(four.FromNormalized(0.5 - 1e-4), 1.0);      // below the half
  // A host's 32-bit value of a half is a half, whichever side it falls on.
  EXPECT_EQ(four.FromNormalized(0.5 - 1e-9), 2.0);
  // Four entries span 0..3, so a sixth is 0.5, and the half goes up to 1.
  EXPECT_EQ(four.FromNormalized(1.0 / 6.0 + 1e-12), 1.0);
  EXPECT_EQ(four.Constrain(2.5), 3.0);
  EXPECT_EQ(four.Constrain(0.4999), 0.0);
  IParam cc;  // integer steps round the value itself half away from zero
  cc.InitDouble("CC", -1, -1, 127, 1);
  // Counted from the minimum, -0.5 would be half a step above -1 and round up to 0. Rounding the
  // value itself gives -1.
  EXPECT_EQ(cc.Constrain(-0.5), -1.0);
  EXPECT_EQ(cc.Constrain(0.5), 1.0);
  EXPECT_EQ(cc.Constrain(118.5), 119.0);
  IParam gain;
  gain.InitGain("Gain", 0, -30, 12, 0.5);
  // -9.25 / 0.5 = -18.5, which goes to -19 steps, or -9.5.
  EXPECT_EQ(gain.Constrain(-9.25), -9.5);
  EXPECT_EQ(gain.FromNormalized(static_cast<float>(31.25 / 42)), 1.5);  // 1.2500009 as the host has it
  IParam patch;
  patch.InitGain("Patch", 0, -12, 12, 0.5);
  // 13.25 - 12 = 1.25 is two and a half steps, but the float falls just short of it. Plain
  // rounding would give 1.0, so a half must be recognised within float precision.
  EXPECT_EQ(patch.FromNormalized(static_cast<float>(13.25 / 24)), 1.5);  // 1.2499995
  IParam tune;  // zero shows no sign, and a half below it goes down
  tune.InitDouble("Tune", 0, -64, 63, 1);
  EXPECT_EQ(tune.GetDisplay(tune.FromNormalized(static_cast<float>(64.0 / 127))), "0");
  EXPECT_EQ(tune.GetDisplay(-1e-7), "0");
  // 61.5 - 64 = -2.5, a half again missed slightly by the float; away from zero means -3, not -2.
  EXPECT_EQ(tune.FromNormalized(static_cast<float>(61.5 / 127)), -3.0);  // -2.4999990
  IParam offGrid;  // a range that starts between steps counts from its start
  offGrid.InitDouble("Odd", 0.25, 0.25, 3.25, 1);
  // 1.7 is 1.45 steps above 0.25 and goes to one step, 1.25; 1.75 is 1.5 steps above and goes to
  // two, 2.25.
  EXPECT_EQ(offGrid.Constrain(1.7), 1.25);
  EXPECT_EQ(offGrid.Constrain(1.75), 2.25);
  IParam onOff;
  onOff.InitEnum("Lock", 0, {"Off", "On"});
  EXPECT_EQ(onOff.FromNormalized(0.5), 1.0);
  EXPECT_EQ(onOff.FromNormalized(0.49), 0.0);
  EXPECT_STREQ(onOff.GetDisplayText(1), "On");
  EXPECT_EQ(onOff.GetDisplay(1.0), "On");
  // The calls above stored nothing, so the current value is still the default, entry 1.
  EXPECT_EQ(four.GetDisplay(), "16");
}

TEST(Param, NonFiniteInputIsRefusedAndTheOldValueStays) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (const Kind& kind : kKinds) {
    IParam p;
    kind.init(p);
    // Moves each kind off its default, so a refusal that reset the value would show.
    ASSERT_TRUE(p.SetNormalized(0.75));
    const double before = p.Value();
    for (double x : bad) {
      EXPECT_FALSE(p.Set(x)) << kind.what;
      EXPECT_FALSE(p.SetNormalized(x)) << kind.what;
      EXPECT_EQ(p.Value(), before) << kind.what;
      // These two return a value and have no way to report a refusal, so they answer with the
      // current one.
      EXPECT_EQ(p.Constrain(x), before) << kind.what;
      EXPECT_EQ(p.FromNormalized(x), before) << kind.what;
    }
  }
}

TEST(Param, SetClampsAndSnapsAndDeclarationsSetTheDefault) {
  IParam gain;
  gain.InitGain("Master Volume", 0, -30, 12, 0.5);
  EXPECT_EQ(gain.Value(), 0.0);
  EXPECT_STREQ(gain.GetLabel(), "dB");
  EXPECT_EQ(gain.Unit(), IParam::kUnitDB);
  gain.Set(3.3);
  // 3.3 / 0.5 = 6.6 steps, rounded to 7, which is 3.5.
  EXPECT_EQ(gain.Value(), 3.5);
  gain.Set(100);
  EXPECT_EQ(gain.Value(), 12.0);
  EXPECT_TRUE(gain.GetCanAutomate());

  IParam cc;
  cc.InitDouble("CC Map: OP1 Level", -1, -1, 127, 1, "", IParam::kFlagCannotAutomate, "MIDI Learn");
  EXPECT_FALSE(cc.GetCanAutomate());
  EXPECT_EQ(cc.Value(), -1.0);
  EXPECT_DOUBLE_EQ(cc.GetDefault(true), 0.0);
  // The range -1..127 is 128 wide, so value n lies at (n + 1) / 128, and the default of -1 at 0.
  cc.SetNormalized((119 + 1) / 128.0);
  EXPECT_EQ(cc.Value(), 119.0);
  EXPECT_STREQ(cc.GetGroup(), "MIDI Learn");
}

TEST(ParamJson, DescriptionsMatchTheEditorsFormat) {
  kit::Config config;
  config.nParams = 5;
  kit::PluginBase plug(config, {});
  plug.GetParam(0)->InitDouble("OP1 Attack Rate", 31, 0, 31, 1, "", 0, "OP1");
  plug.GetParam(1)->InitGain("Master Volume", 0, -30, 12, 0.5);
  plug.GetParam(2)->InitEnum("FX 1 Type", 0, {"Off", "Synth Chorus", "Studio Chorus"}, 0, "Effects");
  plug.GetParam(3)->InitDouble("CC Map: \"Q\" \xC3\xA9", -1, -1, 127, 1, "", IParam::kFlagCannotAutomate);
  plug.GetParam(4)->InitBool("Switch", true);
  // Compared byte for byte, so spacing, key order and the six decimals all count. Quotes in a name
  // are escaped, UTF-8 bytes pass unchanged, and the flag against automation leaves no trace.
  const char* expected =
      "{\"id\":\"params\",\"params\":["
      "{\"id\":0, \"name\":\"OP1 Attack Rate\", \"type\":\"float\", \"min\":0.000000, \"max\":31.000000, "
      "\"default\":31.000000, \"display_type\":0, \"rate\":\"control\"},"
      "{\"id\":1, \"name\":\"Master Volume\", \"type\":\"float\", \"min\":-30.000000, \"max\":12.000000, "
      "\"default\":0.000000, \"display_type\":1, \"rate\":\"control\"},"
      "{\"id\":2, \"name\":\"FX 1 Type\", \"type\":\"enum\", \"min\":0.000000, \"max\":2.000000, "
      "\"default\":0.000000, \"display_type\":2, \"rate\":\"control\"},"
      "{\"id\":3, \"name\":\"CC Map: \\\"Q\\\" \xC3\xA9\", \"type\":\"float\", \"min\":-1.000000, "
      "\"max\":127.000000, \"default\":-1.000000, \"display_type\":0, \"rate\":\"control\"},"
      "{\"id\":4, \"name\":\"Switch\", \"type\":\"bool\", \"min\":0.000000, \"max\":1.000000, "
      "\"default\":1.000000, \"display_type\":2, \"rate\":\"control\"}"
      "]}";
  EXPECT_EQ(plug.ParamDescriptionsJson(), expected);
}

TEST(ParamJson, InvalidUtf8InANameIsReplacedNotThrown) {
  IParam p;
  p.InitDouble("bad \xFF name", 0, 0, 1, 0.001);
  const std::string json = kit::ParamDescriptionJson(9, p);
  // rfind from position 0 tests for a prefix. It stops before the bad byte, so the test does not
  // fix what replaces it.
  EXPECT_EQ(json.rfind("{\"id\":9, \"name\":\"bad ", 0), 0u);
  EXPECT_EQ(json.back(), '}');
}

}  // namespace
