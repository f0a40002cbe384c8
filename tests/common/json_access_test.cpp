/*
 * Checks readers of parsed JSON that hand back a fallback when a member is absent or has the wrong
 * type, and a range check that answers false instead. Several values are picked so that a silent
 * conversion, such as 5.0 to 5, would show up as a wrong result.
 */
#include "common/json_access.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(JsonAccess, IntOrTakesIntegersOnly) {
  json doc = json::parse(R"({"i": 5, "f": 5.0, "b": true, "s": "5", "big": 4294967297, "neg": -3})");
  EXPECT_EQ(vzor::JsonIntOr(doc, "i", -1), 5);
  EXPECT_EQ(vzor::JsonIntOr(doc, "f", -1), -1);
  EXPECT_EQ(vzor::JsonIntOr(doc, "b", -1), -1);
  EXPECT_EQ(vzor::JsonIntOr(doc, "s", -1), -1);
  EXPECT_EQ(vzor::JsonIntOr(doc, "neg", 0), -3);
  // The value is 2^32 + 1, so its low 32 bits are 1, distinct from the fallback 0.
  EXPECT_EQ(vzor::JsonIntOr(doc, "big", 0), 1);  // narrowed to 32 bits
  EXPECT_EQ(vzor::JsonIntOr(doc, "missing", 7), 7);
  EXPECT_EQ(vzor::JsonIntOr(json::array({1}), "i", 7), 7);
}

TEST(JsonAccess, IntWithinIsInclusive) {
  json doc = json::parse(R"({"zero": 0, "max": 127, "neg": -1, "over": 128, "frac": 127.5, "t": true})");
  EXPECT_TRUE(vzor::JsonIntWithin(doc, "zero", 127));
  EXPECT_TRUE(vzor::JsonIntWithin(doc, "max", 127));
  // 127.5 would pass if it were truncated to 127, and true if it were read as 1.
  for (const char* name : {"neg", "over", "frac", "t", "missing"}) {
    EXPECT_FALSE(vzor::JsonIntWithin(doc, name, 127)) << name;
  }
}

TEST(JsonAccess, OtherMembersFallBack) {
  json doc = json::parse(R"({"arr": [1], "obj": {"k": 1}, "flag": false, "num": 0, "text": "hi"})");
  EXPECT_EQ(vzor::JsonObjectOr(doc, "arr"), json::object());
  EXPECT_EQ(vzor::JsonObjectOr(doc, "obj"), json({{"k", 1}}));
  EXPECT_FALSE(vzor::JsonBoolOr(doc, "flag", true));
  EXPECT_TRUE(vzor::JsonBoolOr(doc, "num", true));
  EXPECT_EQ(vzor::JsonStringOr(doc, "text", "x"), "hi");
  EXPECT_EQ(vzor::JsonStringOr(doc, "num", "x"), "x");
  EXPECT_EQ(vzor::JsonStringOr(json("text"), "text", "x"), "x");
}

}  // namespace
