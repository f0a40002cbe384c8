#include "dsp/fx_block.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/effect_type.h"

namespace {

using nlohmann::json;
using vzor::FxBlock;

FxBlock zeros() { return FxBlock{}; }

TEST(FxBlock, KeysRunFromFx1TypeToFx5P7) {
    EXPECT_EQ(vzor::MakeFxParamKey(0, 0), "fx1.type");
    EXPECT_EQ(vzor::MakeFxParamKey(0, 1), "fx1.p0");
    EXPECT_EQ(vzor::MakeFxParamKey(2, 3), "fx3.p2");
    EXPECT_EQ(vzor::MakeFxParamKey(4, 8), "fx5.p7");
    EXPECT_EQ(vzor::MakeFxParamKey(5, 0), "");
    EXPECT_EQ(vzor::MakeFxParamKey(0, 9), "");
    EXPECT_EQ(vzor::MakeFxParamKey(-1, 0), "");
}

TEST(FxBlock, TypeEntriesStepToTheNearestType) {
    EXPECT_EQ(vzor::dsp::effectTypeChoiceFromNormalised(4.0 / 15.0), vzor::dsp::kEffectDelay);
    EXPECT_EQ(vzor::dsp::effectTypeChoiceFromNormalised(10.0 / 15.0), vzor::dsp::kEffectReverb);
    EXPECT_EQ(vzor::dsp::effectTypeChoiceFromNormalised(0.3), vzor::dsp::kEffectPhaser);  // 4.5
    EXPECT_EQ(vzor::dsp::effectTypeChoiceFromNormalised(1.0), 15);
    // Applied: truncated, 1 to 12 only.
    EXPECT_EQ(vzor::dsp::effectTypeFromParamValue(4.0), vzor::dsp::kEffectDelay);
    EXPECT_EQ(vzor::dsp::effectTypeFromParamValue(12.9), vzor::dsp::kEffectArpeggiator);
    EXPECT_EQ(vzor::dsp::effectTypeFromParamValue(13.0), vzor::dsp::kEffectOff);
    EXPECT_EQ(vzor::dsp::effectTypeFromParamValue(0.99), vzor::dsp::kEffectOff);
    EXPECT_EQ(vzor::dsp::effectTypeFromParamValue(std::numeric_limits<double>::quiet_NaN()), vzor::dsp::kEffectOff);
}

TEST(EffectsJson, ReadChecksKindsAndClamps) {
    FxBlock defaults{};
    defaults.fill(0.25);
    FxBlock out{};
    for (const json& notAnObject : {json::array({1, 2}), json("fx"), json(nullptr), json(0.5)}) {
        out.fill(0.9);
        vzor::ReadEffectsJson(out, notAnObject, defaults);
        EXPECT_EQ(out, defaults) << notAnObject.dump();
    }

    const json effects = {
        {"fx1.type", 4.0 / 15.0}, {"fx2.p0", 1.7},      {"fx2.p1", -3},          {"fx3.p2", "0.5"},
        {"fx3.p3", true},         {"fx3.p4", nullptr},  {"fx3.p5", json::array()}, {"fx3.p6", json::object()},
        {"fx4.p7", 1u},           {"fx5.type", 0},      {"fx6.type", 0.5},       {"other", 1},
    };
    vzor::ReadEffectsJson(out, effects, defaults);
    FxBlock expected = defaults;
    expected[0] = 4.0 / 15.0;
    expected[9 + 1] = 1.0;
    expected[9 + 2] = 0.0;
    expected[27 + 8] = 1.0;
    expected[36] = 0.0;
    EXPECT_EQ(out, expected);
}

TEST(EffectsJson, WriteKeepsOtherMembersAndReadsBackTheSameBlock) {
    FxBlock block{};
    for (int i = 0; i < vzor::kFxBlockSize; ++i) block[static_cast<std::size_t>(i)] = (i + 1) / 64.0;
    json doc = {{"name", "Init"}, {"fx1.p0", "old"}};
    vzor::WriteEffectsJson(doc, block);
    EXPECT_EQ(doc.size(), 46u);
    EXPECT_EQ(doc["name"], "Init");
    EXPECT_TRUE(doc["fx1.p0"].is_number_float());
    EXPECT_EQ(doc.begin().key(), "fx1.p0");  // library key order

    FxBlock back{};
    vzor::ReadEffectsJson(back, json::parse(doc.dump()), zeros());
    EXPECT_EQ(back, block);

    json empty;
    vzor::WriteEffectsJson(empty, zeros());
    EXPECT_TRUE(empty.is_object());
    EXPECT_EQ(empty.size(), 45u);
}

// Records what applying a block does to the plug-in object, in order.
class RecordingTarget final : public vzor::FxParamTarget {
public:
    struct Step { std::string what; int index; double value; bool applying; };
    std::vector<Step> steps;
    bool applying = false;

    void setFxParameterNormalised(int index, double v) override { steps.push_back({"set", index, v, applying}); }
    void resetCurrentEffects() override { steps.push_back({"reset", 0, 0.0, applying}); }
    void setFxBlockApplying(bool on) override {
        applying = on;
        steps.push_back({on ? "raise" : "lower", 0, 0.0, on});
    }
};

TEST(ApplyFxBlock, RaisesTheFlagResetsFirstAndSetsEveryParameterInOrder) {
    FxBlock block{};
    block[0] = 10.0 / 15.0;
    block[1] = 1.5;
    block[2] = std::numeric_limits<double>::quiet_NaN();
    block[44] = 0.75;
    RecordingTarget target;
    json reply = {{"operation", "loadPerformance"}};
    vzor::ApplyFxBlock(target, block, &reply);

    ASSERT_EQ(target.steps.size(), 48u);
    EXPECT_EQ(target.steps[0].what, "raise");
    EXPECT_EQ(target.steps[1].what, "reset");
    EXPECT_TRUE(target.steps[1].applying);
    for (int i = 0; i < 45; ++i) {
        const auto& s = target.steps[static_cast<std::size_t>(i + 2)];
        EXPECT_EQ(s.what, "set");
        EXPECT_EQ(s.index, 107 + i);
        EXPECT_TRUE(s.applying);
    }
    EXPECT_EQ(target.steps[47].what, "lower");
    EXPECT_FALSE(target.applying);
    EXPECT_EQ(target.steps[2].value, 10.0 / 15.0);
    EXPECT_EQ(target.steps[3].value, 1.0);
    EXPECT_EQ(target.steps[4].value, 0.0);

    EXPECT_EQ(reply.size(), 46u);
    EXPECT_EQ(reply["operation"], "loadPerformance");
    for (int i = 107; i <= 151; ++i) ASSERT_TRUE(reply.contains(std::to_string(i))) << i;
    EXPECT_EQ(reply["108"], 1.0);
    EXPECT_EQ(reply["151"], 0.75);

    RecordingTarget quiet;
    vzor::ApplyFxBlock(quiet, block, nullptr);
    EXPECT_EQ(quiet.steps.size(), 48u);
}

TEST(ApplyEffectsJson, SetsAll45FromTheObjectAndDefaultsTheRest) {
    RecordingTarget target;
    json reply = json::object();
    EXPECT_EQ(vzor::ApplyEffectsJson(target, json{{"fx1.type", 4.0 / 15.0}, {"fx2.p0", 7}}, reply), 45);
    ASSERT_EQ(target.steps.size(), 45u);  // no reset, no flag
    for (int i = 0; i < 45; ++i) {
        const auto& s = target.steps[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.what, "set");
        EXPECT_EQ(s.index, 107 + i);
        const double expected = i == 0 ? 4.0 / 15.0 : (i == 10 ? 1.0 : 0.0);
        EXPECT_EQ(s.value, expected) << i;
        EXPECT_EQ(reply[std::to_string(107 + i)], expected);
    }
    EXPECT_EQ(reply.size(), 45u);
}

TEST(ApplyEffectsJson, AValueThatIsNotAnObjectLeavesTheEffectsAlone) {
    for (const json& notAnObject : {json::array({0.5}), json("x"), json(nullptr), json(3)}) {
        RecordingTarget target;
        json reply = json::object();
        EXPECT_EQ(vzor::ApplyEffectsJson(target, notAnObject, reply), 0) << notAnObject.dump();
        EXPECT_TRUE(target.steps.empty());
        EXPECT_TRUE(reply.empty());
    }
}

}  // namespace
