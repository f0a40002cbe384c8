/*
 * Checks the parameter declarations against golden values, reading each sampled parameter twice:
 * through DescribeParam, which gives the name, group, shape, step and choice texts, and through
 * GetParamDef, which gives the numeric row. The sampled indices include first and last members of
 * blocks, so a block that moves or changes size shows up as a wrong name at a known index. Further
 * tests cover the choice texts, indices out of range and the voice count a polyphony value leads
 * to. The tests share no state beyond the tables they read.
 */
#include "plugin/param_defs.h"

#include <gtest/gtest.h>

#include <vector>

namespace vzor {
namespace {

// One expected declaration. The member choices counts the choice texts and is 0 unless the shape
// is Enumerated; for the MIDI Learn rows the range starts at -1, which is also the default.
struct Row {
  int index;
  const char* name;
  const char* group;
  ParamShape shape;
  double min, max, def, step;
  int choices;
  bool automatable;
};

constexpr auto C = ParamShape::Continuous;
constexpr auto G = ParamShape::Gain;
constexpr auto E = ParamShape::Enumerated;

TEST(ParamDefs, GoldenDeclarationRows) {
  const Row rows[] = {
      {0, "OP1 On/Off", "OP1", C, 0, 1, 1, 1, 0, true},
      {7, "OP1 Output", "OP1", C, 0, 99, 99, 1, 0, true},
      {13, "OP1 RR", "OP1", C, 1, 15, 15, 1, 0, true},
      {26, "OP2 Output", "OP2", C, 0, 99, 0, 1, 0, true},  // only operator 1 is heard by default
      {75, "OP4 Amp Mod Enable", "OP4", C, 0, 1, 0, 1, 0, true},
      {76, "Algorithm", "Algorithm", C, 0, 7, 0, 1, 0, true},
      {92, "BC Pitch Bias", "Breath Control", C, 0, 99, 50, 1, 0, true},
      {96, "Porta Time", "Portamento", C, 0, 99, 0, 1, 0, true},
      {100, "Transpose Middle C", "Misc", C, 0, 48, 24, 1, 0, true},
      {103, "Foot Volume", "Misc", C, 0, 99, 99, 1, 0, true},
      {104, "Master Volume", "", G, -30, 12, 0, 0.5, 0, true},
      {105, "Master Tune", "Master", C, -64, 63, 0, 1, 0, true},
      {106, "Patch Volume", "", G, -12, 12, 0, 0.5, 0, true},
      {107, "FX 1 Type", "Effects", E, 0, 15, 0, 1, 16, true},
      {108, "FX 1 P0", "Effects", C, 0, 1, 0, 0.001, 0, true},
      {115, "FX 1 P7", "Effects", C, 0, 1, 0, 0.001, 0, true},
      {143, "FX 5 Type", "Effects", E, 0, 15, 0, 1, 16, true},
      {151, "FX 5 P7", "Effects", C, 0, 1, 0, 0.001, 0, true},
      {152, "FX Chain Lock", "Settings", E, 0, 1, 0, 1, 2, true},
      {153, "FX 1 Bypass", "Settings", E, 0, 1, 0, 1, 2, true},
      {157, "FX 5 Bypass", "Settings", E, 0, 1, 0, 1, 2, true},
      {158, "Analog Out", "Settings", E, 0, 1, 1, 1, 2, true},
      {159, "Polyphony", "Settings", E, 0, 3, 1, 1, 4, true},
      {160, "CC Map: OP1 On/Off", "MIDI Learn", C, -1, 127, -1, 1, 0, false},
      {264, "CC Map: Master Volume", "MIDI Learn", C, -1, 127, -1, 1, 0, false},
      {268, "CC Map: FX 1 P0", "MIDI Learn", C, -1, 127, -1, 1, 0, false},
      {319, "CC Map: Polyphony", "MIDI Learn", C, -1, 127, -1, 1, 0, false},
  };
  for (const Row& r : rows) {
    const ParamDeclaration d = DescribeParam(r.index);
    SCOPED_TRACE(r.index);
    EXPECT_EQ(d.name, r.name);
    EXPECT_EQ(d.group, r.group);
    EXPECT_EQ(d.shape, r.shape);
    EXPECT_EQ(d.min, r.min);
    EXPECT_EQ(d.max, r.max);
    EXPECT_EQ(d.defaultValue, r.def);
    EXPECT_EQ(d.step, r.step);
    EXPECT_EQ(static_cast<int>(d.choices.size()), r.choices);
    EXPECT_EQ(d.automatable, r.automatable);

    const ParamDef& def = GetParamDef(r.index);
    EXPECT_EQ(def.min, r.min);
    EXPECT_EQ(def.max, r.max);
    EXPECT_EQ(def.defaultValue, r.def);
    // The numeric row has step 1 even where DescribeParam gives 0.5 or 0.001, so the fine step has
    // to be taken from DescribeParam.
    EXPECT_EQ(def.step, 1.0);
    // A gain has no kind of its own: it counts as continuous, and only dB being 1 tells it apart.
    EXPECT_EQ(def.kind, r.shape == E ? kParamKindEnumerated : kParamKindContinuous);
    EXPECT_EQ(def.choices, r.choices);
    EXPECT_EQ(def.dB, r.shape == G ? 1 : 0);
  }
}

TEST(ParamDefs, ChoiceTexts) {
  // A text's position is the parameter value that selects it, so reordering the list would change
  // what an existing value means.
  const auto types = DescribeParam(FxTypeParam(2)).choices;
  ASSERT_EQ(types.size(), 16u);
  EXPECT_EQ(types[0], "Off");
  EXPECT_EQ(types[4], "Delay");
  EXPECT_EQ(types[11], "Pitch Chorus");
  EXPECT_EQ(types[12], "Arpeggiator");
  EXPECT_EQ(types[15], "(reserved)");
  EXPECT_EQ(DescribeParam(kParamPolyphony).choices, (std::vector<std::string>{"8", "16", "24", "32"}));
  EXPECT_EQ(DescribeParam(kParamAnalogOut).choices, (std::vector<std::string>{"Off", "On"}));
}

TEST(ParamDefs, EveryParameterHasANameAndOutOfRangeIsAllZero) {
  for (int i = 0; i < kNumParams; ++i) EXPECT_FALSE(DescribeParam(i).name.empty()) << i;
  // 320 is the first index past the end. A bad index still yields a row that can be read, all
  // zero, while the sampled valid rows have step 1.
  for (int bad : {-1, 320, 100000}) {
    const ParamDef& def = GetParamDef(bad);
    EXPECT_EQ(def.min, 0.0);
    EXPECT_EQ(def.max, 0.0);
    EXPECT_EQ(def.defaultValue, 0.0);
    EXPECT_EQ(def.step, 0.0);
    EXPECT_EQ(def.choices, 0);
  }
}

TEST(ParamDefs, PolyphonyVoices) {
  // The value is rounded, then held to 0 to 3, and gives 8 voices per step plus 8: 1.49 rounds to
  // 1 and gives 16, 1.5 rounds to 2 and gives 24, and 9 is held at 3 and gives 32.
  const struct { double value; int voices; } cases[] = {{0, 8}, {1, 16}, {2, 24}, {3, 32}, {-5, 8}, {9, 32}, {1.49, 16}, {1.5, 24}};
  for (const auto& c : cases) EXPECT_EQ(PolyphonyVoicesFromValue(c.value), c.voices) << c.value;
}

}  // namespace
}  // namespace vzor
