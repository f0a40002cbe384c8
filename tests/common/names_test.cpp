/*
 * Tables of inputs and expected results for turning display names into file names and into the
 * short names a unit shows, plus a case-sensitive suffix test.
 */
#include "common/names.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* input;
  const char* expected;
};

TEST(SanitizeFileName, CleansDisplayNames) {
  // Trailing dots and spaces go, but a leading dot stays. Names with nothing left become the
  // fallback.
  const Case cases[] = {
      {"  My:Voice?. .", "My_Voice_"},
      {"...", "Untitled"},
      {".hidden", ".hidden"},
      {"a\"b*c/d:e<f>g?h\\i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"tab\there\x01\x1f", "tab_here__"},
      {"del\x7f and \xc3\xa9t\xc3\xa9", "del\x7f and \xc3\xa9t\xc3\xa9"},  // 127 and UTF-8 stay
      {" . ", "Untitled"},
      {"", "Untitled"},
      {"Pad .", "Pad"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vzor::SanitizeFileName(c.input, "Untitled"), c.expected) << '[' << c.input << ']';
  }
}

TEST(FitUnitName, ShortensToWhatTheUnitShows) {
  // Names over ten characters lose spaces from the right until they fit: "E. Piano 1 B" (12) drops
  // two and keeps the first. "My Brass Pad 2" is still 11 without its three, so its end is cut.
  const Case cases[] = {
      {"My Brass Pad 2", "MyBrassPad"},
      {"E. Piano 1 B", "E. Piano1B"},
      {"  Piano  ", "Piano"},
      {"Solo Horn", "Solo Horn"},
      {"\xc3\xa9\xc3\xa0\xc3\xbc", ""},
      {"   ", ""},
      {"Str\xc3\xa9ings~", "Strings~"},
      {"ABCDEFGHIJKLMN", "ABCDEFGHIJ"},
      {"A\tB", "AB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vzor::FitUnitName(c.input), c.expected) << '[' << c.input << ']';
  }
}

TEST(EndsWith, ComparesBytes) {
  EXPECT_TRUE(vzor::EndsWith("voice.klv", ".klv"));
  EXPECT_FALSE(vzor::EndsWith("voice.KLV", ".klv"));
  // The text is shorter than the suffix.
  EXPECT_FALSE(vzor::EndsWith("lv", ".klv"));
  EXPECT_TRUE(vzor::EndsWith("", ""));
  EXPECT_TRUE(vzor::EndsWith("abc", ""));
}

}  // namespace
