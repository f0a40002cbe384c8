/*
 * Checks how imported names are kept apart by a map carried from call to call: names are compared
 * without regard to case, and the voice values decide whether a repeated name is a duplicate or
 * gets a number.
 */
#include "presets/import_names.h"

#include <gtest/gtest.h>

namespace vzor {
namespace {

TEST(ImportNames, SameValuesAreDuplicatesOtherValuesAreNumbered) {
  ImportNameMap map;
  VoiceParams a{}, b{};
  b[7] = 50;
  bool duplicate = true;
  EXPECT_EQ(UniqueImportName(map, "Brass", &a, duplicate), "Brass");
  EXPECT_FALSE(duplicate);
  EXPECT_EQ(UniqueImportName(map, "BRASS", &a, duplicate), "BRASS");  // same key, same values
  EXPECT_TRUE(duplicate);
  EXPECT_EQ(UniqueImportName(map, "brass", &b, duplicate), "brass (2)");
  EXPECT_FALSE(duplicate);
  VoiceParams c = b;
  c[103] = 1;
  EXPECT_EQ(UniqueImportName(map, "Brass", &c, duplicate), "Brass (3)");
  // These values came in earlier as "brass (2)", yet the name returns as given: a duplicate gets
  // no number.
  EXPECT_EQ(UniqueImportName(map, "Brass", &b, duplicate), "Brass");
  EXPECT_TRUE(duplicate);
}

TEST(ImportNames, WithoutValuesEveryNameIsNew) {
  ImportNameMap map;
  bool duplicate = true;
  EXPECT_EQ(UniqueImportName(map, "Split", nullptr, duplicate), "Split");
  EXPECT_EQ(UniqueImportName(map, "Split", nullptr, duplicate), "Split (2)");
  EXPECT_FALSE(duplicate);
  EXPECT_EQ(UniqueImportName(map, "Other", nullptr, duplicate), "Other");
}

}  // namespace
}  // namespace vzor
