/*
 * Checks the built-in Performances from their embedded JSON text to the file the program writes.
 * Expected states are built by hand from InitVoice and Expected, then compared with what
 * ReadPerformanceJson makes of the rows of BuiltinPerformanceTable. Further tests look at raw data
 * bytes of one row, at the lookup by reference in PresetLibrary, and at a read and write round
 * trip against a stored file. Rows are addressed by index, so the order of the table matters to
 * the expectations here.
 */
#include "presets/builtin_performances.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/file_io.h"
#include "engine/voice_params.h"
#include "support/temp_env.h"
#include "presets/preset_library.h"
#include "sysex/performance_file.h"

namespace vzor {
namespace {

using nlohmann::json;

// The Init voice of every part: 25 values that are not 0.
VoiceParams InitVoice() {
  // Value-initialised, so a parameter not set below is expected to be 0. The settings add up to 4
  // operators x 5 values + 5 single ones = 25.
  VoiceParams v{};
  for (int op = 1; op <= 4; ++op) {
    v[OperatorParamIndex(op, kOpEnable)] = 1;
    v[OperatorParamIndex(op, kOpFrequency)] = 4;
    v[OperatorParamIndex(op, kOpDetune)] = 3;
    v[OperatorParamIndex(op, kOpAttackRate)] = 31;
    v[OperatorParamIndex(op, kOpReleaseRate)] = 15;
  }
  v[OperatorParamIndex(1, kOpOutputLevel)] = 99;
  v[kBreathPitchBias] = 50;
  v[kFootVolume] = 99;
  v[kPitchBendRange] = 2;
  v[kTranspose] = 24;
  return v;
}

// What a row must read as: Init SINGLE's parts with the listed differences.
PerformanceState Expected(const std::string& name, const int (&notes)[8]) {
  PerformanceState s;
  for (int p = 0; p < kPartCount; ++p) {
    PerformancePart& part = s.pced.parts[p];
    // A list shorter than eight, such as {4, 4}, leaves the remaining entries 0, so parts 3 to 8
    // are expected with no notes.
    part.maxNotes = static_cast<uint8_t>(notes[p]);
    part.receiveChannel = static_cast<uint8_t>(p);
    part.lfoSelect = static_cast<uint8_t>(p == 0 ? 1 : p == 1 ? 2 : 3);
    s.partVoices[static_cast<size_t>(p)] = InitVoice();
    s.lfoOwn[p] = true;
    std::strcpy(s.sources[p].path, "builtin:init");
  }
  s.multiTimbral = false;
  // Copies exactly kPerformanceNameLength bytes without a terminator, so callers must pass names
  // padded with spaces to that length; a shorter one would be read past its end.
  std::memcpy(s.pced.name, name.data(), kPerformanceNameLength);
  return s;
}

TEST(BuiltinPerformances, EachRowReadsAsItsTableSettings) {
  PerformanceState dual = Expected("Init DUAL ", {4, 4});
  // Both sounding parts share channel 0, replacing the one channel per part that Expected sets.
  dual.pced.parts[1].receiveChannel = 0;
  dual.pced.parts[1].detune = 9;
  PerformanceState mono8 = Expected("Init MONO8", {1, 1, 1, 1, 1, 1, 1, 1});
  PerformanceState poly4 = Expected("Init POLY4", {2, 2, 2, 2});
  // Starts at 1 because part 0 keeps the default voice number. POLY4 gets the numbers on all its
  // parts, including the four without notes.
  for (int p = 1; p < kPartCount; ++p) {
    mono8.pced.parts[p].voiceNumber = static_cast<uint8_t>(p);
    poly4.pced.parts[p].voiceNumber = static_cast<uint8_t>(p);
  }
  const PerformanceState single = Expected("Init      ", {8});
  PerformanceState split = Expected("Init SPLIT", {4, 4});
  split.pced.parts[1].receiveChannel = 0;
  // The two ranges meet without overlap: key 60 and up belongs to part 0, key 59 and down to part
  // 1.
  split.pced.parts[0].lowNote = 60;
  split.pced.parts[1].highNote = 59;
  // Must stand in the order of the table's rows, as the loop below pairs both arrays with the
  // table by index.
  const PerformanceState* expected[kBuiltinPerformanceCount] = {&dual, &mono8, &poly4, &single, &split};
  const char* references[kBuiltinPerformanceCount] = {
      "- Initialize/Init DUAL.klp", "- Initialize/Init MONO8.klp", "- Initialize/Init POLY4.klp",
      "- Initialize/Init SINGLE.klp", "- Initialize/Init SPLIT.klp"};
  for (size_t row = 0; row < kBuiltinPerformanceCount; ++row) {
    const BuiltinPerformanceRow& r = BuiltinPerformanceTable()[row];
    EXPECT_EQ(r.reference, references[row]);
    const json doc = json::parse(r.text);
    // Exactly the members the built-ins carry.
    EXPECT_EQ(doc.size(), 4u) << r.reference;
    for (const char* member : {"data", "format", "layer", "programTable"}) EXPECT_TRUE(doc.contains(member)) << member;
    for (const json& voice : doc["layer"]["voices"]) EXPECT_EQ(voice, json({{"edited", false}, {"path", "builtin:init"}}));
    PerformanceState read;
    ASSERT_TRUE(ReadPerformanceJson(doc, read)) << r.reference;
    // Compares the whole object, so a field that Expected leaves alone must also come out of the
    // reader with its default value.
    EXPECT_EQ(std::memcmp(&read, expected[row], sizeof read), 0) << r.reference;
  }
}

TEST(BuiltinPerformances, InitSingleHeaderAndPcedBytes) {
  // Row 3 is Init SINGLE in the order checked above.
  const json doc = json::parse(BuiltinPerformanceTable()[3].text);
  const json& data = doc["data"];
  EXPECT_EQ(json({data[0], data[1], data[2], data[3]}), json({1, 1, 1, 0}));
  // Part 1 follows the four header bytes and is compared over 12 bytes, indices 4 to 15.
  const json part1(data.begin() + 4, data.begin() + 16);
  EXPECT_EQ(part1, json({0x08, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x07, 0x18, 0x63, 0x03, 0x01, 0x00}));
  std::string name;
  // The name lies 100 bytes after the header, so it is read from indices 104 to 113.
  for (int i = 0; i < 10; ++i) name += static_cast<char>(data[4 + 100 + i].get<int>());
  EXPECT_EQ(name, "Init      ");
}

TEST(BuiltinPerformances, FindByReference) {
  struct Case {
    const char* reference;
    const char* found;  // null: none
  };
  // The first five references find themselves and the next two are aliases of Init SINGLE. The
  // last three find nothing: matching depends on case, and an empty reference has no default.
  const Case cases[] = {
      {"- Initialize/Init DUAL.klp", "- Initialize/Init DUAL.klp"},
      {"- Initialize/Init MONO8.klp", "- Initialize/Init MONO8.klp"},
      {"- Initialize/Init POLY4.klp", "- Initialize/Init POLY4.klp"},
      {"- Initialize/Init SINGLE.klp", "- Initialize/Init SINGLE.klp"},
      {"- Initialize/Init SPLIT.klp", "- Initialize/Init SPLIT.klp"},
      {"builtin:init", "- Initialize/Init SINGLE.klp"},
      {"- Initialize/Init.klp", "- Initialize/Init SINGLE.klp"},
      {"- Initialize/Init Single.klp", nullptr},
      {"- initialize/Init DUAL.klp", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto entry = PresetLibrary::FindBuiltinPerformance(c.reference);
    if (!c.found) {
      EXPECT_FALSE(entry) << c.reference;
      continue;
    }
    ASSERT_TRUE(entry) << c.reference;
    EXPECT_EQ(entry->libraryPath, c.found);
    PerformanceState s;
    EXPECT_TRUE(ReadPerformanceJson(entry->document, s)) << c.reference;
  }
}

// Init SINGLE as the program writes it back (with the hardware names the
// built-in text leaves out), byte for byte.
TEST(BuiltinPerformances, InitSingleWrittenMatchesTheGoldenText) {
  PerformanceState s;
  ASSERT_TRUE(ReadPerformanceJson(json::parse(BuiltinPerformanceTable()[3].text), s));
  json doc;
  ASSERT_TRUE(WritePerformanceJson(s, doc));
  testsupport::TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteJsonFile(dir.path() / "Init SINGLE.klp", doc, error)) << error;
  // Without the variable the stored file is looked up under the working directory, as
  // ./data/init-single-written.klp.
  const char* data = std::getenv("KELVORIN_TEST_DATA");
  EXPECT_TRUE(FilesEqual(dir.path() / "Init SINGLE.klp",
                         std::filesystem::path(data ? data : ".") / "data" / "init-single-written.klp"));
}

}  // namespace
}  // namespace vzor
