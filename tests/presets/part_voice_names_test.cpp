/*
 * Checks that each part gets a ten-character name from its source: the path's file name first,
 * then the hardware name, then "INST" with the part number.
 */
#include "presets/part_voice_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vzor {
namespace {

TEST(PartVoiceNames, NamesFromSourcesFittedToTheUnit) {
  PerformanceState s;
  std::strcpy(s.sources[0].path, "builtin:init");
  // Too long at 14 characters, so the spaces go ("MyBrassPad2", 11) and the rest is cut to 10;
  // "Deep Sub" fits and keeps its space.
  std::strcpy(s.sources[1].path, "Voices/My Brass Pad 2.klv");
  std::strcpy(s.sources[2].hardwareName, "");  // neither: "INST 3"
  std::strcpy(s.sources[3].hardwareName, "E.PIANO 1");
  std::strcpy(s.sources[4].path, "Voices/Bass/Deep Sub.klv");
  std::strcpy(s.sources[4].hardwareName, "IGNORED");  // a path wins
  std::strcpy(s.sources[5].hardwareName, "\x01\x02");  // nothing printable left
  char names[kPartCount][kPerformanceNameLength];
  PartVoiceNames(s, names);
  const char* expected[kPartCount] = {"Init      ", "MyBrassPad", "INST 3    ", "E.PIANO 1 ",
                                      "Deep Sub  ", "INST 6    ", "INST 7    ", "INST 8    "};
  for (int p = 0; p < kPartCount; ++p) EXPECT_EQ(std::string(names[p], 10), expected[p]) << p;
}

}  // namespace
}  // namespace vzor
