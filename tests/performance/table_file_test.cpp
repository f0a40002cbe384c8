/*
 * Checks the way of a tuning, chord or program table between a state and a JSON file, and the
 * loading of Program Change tables with unset entries. Write turns one kind of table from a state
 * into a document, Read checks a document and fills a TableFile, and ApplyTo copies that into a
 * state. Because Read refuses a bad document before anything is applied, the state changes only in
 * the last step. Kinds are numbered 0 to 3 throughout, and an expected kind of -1 accepts
 * whichever kind the file has.
 */
#include "performance/table_file.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "performance/program_change_table.h"
#include "support/temp_env.h"

namespace vzor {
namespace {

std::filesystem::path Fixture(const std::string& name) {
  // Without the environment variable the fixtures are looked for under the working directory.
  const char* root = std::getenv("KELVORIN_TEST_DATA");
  return std::filesystem::path(root ? root : ".") / "data" / "tables" / name;
}

TEST(TableFile, EveryMessageFromItsFixture) {
  struct Case { const char* file; int expected; const char* message; };
  const Case cases[] = {
      {"not_object.klfulltune", -1, "Not a Kelvorin table file"},
      {"format_2.klfulltune", 1, "Unsupported table file format"},
      {"format_float.klfulltune", 1, "Unsupported table file format"},
      {"format_text.klfulltune", 1, "Unsupported table file format"},
      {"format_true.klfulltune", 1, "Unsupported table file format"},
      {"no_kind.klfulltune", -1, "The table file has no valid kind (octave / full / chord / program)"},
      {"unknown_kind.klfulltune", -1, "The table file has no valid kind (octave / full / chord / program)"},
      {"chord_kind.klchord", 1, "This file holds a Chord table; open it from the Chord editor"},
      {"full_127.klfulltune", 1, "The tuning table file must hold 128 values"},
      {"octave_831.klocttune", -1, "The tuning table file holds a value outside C#-1 .. C7"},
      {"chord_11_keys.klchord", 2, "The chord table file must hold 12 keys"},
      {"chord_3_notes.klchord", 2, "Each chord key needs 4 notes"},
      {"chord_note_25.klchord", -1, "A chord note is outside -24 .. +24 semitones"},
      {"program_127.klpctable", 3, "The Program Change table file must hold 128 entries"},
      {"program_184.klpctable", -1, "A Program Change entry is outside I01 .. PF24"},
  };
  // The fixtures are all readable JSON, so each refusal has to come from Read. The expected kind
  // matters: the chord file is refused as the wrong kind when 1 is asked for, while the chord
  // files with a bad count are read as kind 2 and so get as far as the count.
  for (const Case& c : cases) {
    nlohmann::json document;
    std::string error;
    ASSERT_TRUE(ReadJsonFile(Fixture(c.file), document, error)) << c.file << ": " << error;
    TableFile table;
    std::string message;
    EXPECT_FALSE(TableFile::Read(document, c.expected, table, message)) << c.file;
    EXPECT_EQ(message, c.message) << c.file;
  }
}

TEST(TableFile, MalformedFileChangesNothing) {
  PerformanceState state;
  state.tuning.Reset(1);
  state.tuning.SetEntry(1, 60, 4000);
  const PerformanceState before = state;
  nlohmann::json document;
  std::string error;
  ASSERT_TRUE(ReadJsonFile(Fixture("octave_831.klocttune"), document, error));
  TableFile table;
  // Callers apply a table only after Read has accepted it. The full table is given a changed entry
  // beforehand, so that a reset to defaults would show as well as a stray octave value.
  if (TableFile::Read(document, -1, table, error)) TableFile::ApplyTo(table, state);
  EXPECT_EQ(std::memcmp(&state, &before, sizeof state), 0);
}

TEST(TableFile, ChordFileCoding) {
  nlohmann::json document;
  std::string error;
  ASSERT_TRUE(ReadJsonFile(Fixture("chord_kind.klchord"), document, error));
  TableFile table;
  ASSERT_TRUE(TableFile::Read(document, 2, table, error)) << error;
  EXPECT_EQ(table.kind, 2);
  EXPECT_EQ(table.name, "x");
  // The 48 codes are 12 keys of 4 notes. A code is the semitones plus 24, so 24 is no shift, 36 is
  // +12 and 0 is -24; 49 lies past +24 (48) and is what a chord slot holds by default.
  EXPECT_EQ(table.chords[0], 24);
  EXPECT_EQ(table.chords[1], 36);
  EXPECT_EQ(table.chords[2], 49);
  EXPECT_EQ(table.chords[3], 0);
  EXPECT_EQ(table.chords[47], 49);
}

TEST(TableFile, WriteReadApplyRoundTripsEveryKind) {
  PerformanceState source;
  source.tuning.Reset(0);
  source.tuning.Reset(1);
  source.tuning.SetEntry(0, 4, 4200);
  source.tuning.SetEntry(1, 127, 6975);
  // Chord bytes start at 7, after the seven single settings, which stay at their defaults here.
  // That is why case 2 below can compare the whole effect with a fresh target, although the file
  // is about chords.
  source.effect.bytes[7] = 0;
  source.effect.bytes[8] = 48;
  source.effect.bytes[54] = 30;
  source.programTable[3] = 183;
  source.programTable[127] = 0;
  testsupport::TempDir dir;
  for (int kind = 0; kind <= 3; ++kind) {
    nlohmann::json document;
    ASSERT_TRUE(TableFile::Write(source, kind, "My table", document)) << kind;
    EXPECT_EQ(document["format"], 1);
    EXPECT_EQ(document["kind"], TableKindName(kind));
    const auto path = dir.path() / ("t" + TableFileExtension(kind));
    std::string error;
    ASSERT_TRUE(WriteTextFile(path, document, error)) << error;
    nlohmann::json back;
    ASSERT_TRUE(ReadJsonFile(path, back, error)) << error;
    TableFile table;
    ASSERT_TRUE(TableFile::Read(back, kind, table, error)) << error;
    EXPECT_EQ(table.name, "My table");
    // A fresh target starts without tuning tables, so IsPresent below proves that ApplyTo marks
    // the table as loaded and does not just copy its values.
    PerformanceState target;
    TableFile::ApplyTo(table, target);
    switch (kind) {
      case 0: EXPECT_EQ(std::memcmp(target.tuning.octave, source.tuning.octave, 24), 0); EXPECT_TRUE(target.tuning.IsPresent(0)); break;
      case 1: EXPECT_EQ(std::memcmp(target.tuning.full, source.tuning.full, 256), 0); EXPECT_TRUE(target.tuning.IsPresent(1)); break;
      case 2: EXPECT_EQ(target.effect.bytes, source.effect.bytes); break;
      default: EXPECT_EQ(std::memcmp(target.programTable, source.programTable, 128), 0); break;
    }
  }
  nlohmann::json document;
  EXPECT_FALSE(TableFile::Write(PerformanceState{}, 0, "n", document));  // absent octave table
  EXPECT_FALSE(TableFile::Write(PerformanceState{}, 1, "n", document));
  EXPECT_FALSE(TableFile::Write(source, 4, "n", document));
}

TEST(TableFile, ApplyIgnoresValuesNoTableCanHold) {
  TableFile tuning;
  tuning.kind = 0;
  // Filled by hand, past the checks of Read, so ApplyTo must hold the limits itself. 831 is below
  // the lowest tuning value and is skipped, and the thirteenth value, 4300, has no place in an
  // octave of 12 entries.
  tuning.values = {4000, 831, 4100, 4200, 4200, 4200, 4200, 4200, 4200, 4200, 4200, 4200, 4300};
  PerformanceState s;
  TableFile::ApplyTo(tuning, s);
  EXPECT_EQ(s.tuning.GetEntry(0, 0), 4000);
  EXPECT_EQ(s.tuning.GetEntry(0, 1), 3904);  // default kept
  EXPECT_EQ(s.tuning.GetEntry(0, 11), 4200);
  TableFile program;
  program.kind = 3;
  // 200 is above the highest entry, 183, so program 1 keeps its identity value. The list is also
  // short: programs from 3 on are left as they were.
  program.values = {5, 200, 7};
  TableFile::ApplyTo(program, s);
  EXPECT_EQ(s.programTable[0], 5);
  EXPECT_EQ(s.programTable[1], 1);  // not a target: left alone
  EXPECT_EQ(s.programTable[2], 7);
  EXPECT_EQ(s.programTable[3], 3);
  EXPECT_TRUE(PerformanceState::IsValid(s));
}

TEST(TableFile, KindNamesAndExtensions) {
  const char* names[] = {"octave", "full", "chord", "program"};
  const char* extensions[] = {".klocttune", ".klfulltune", ".klchord", ".klpctable"};
  for (int kind = 0; kind < 4; ++kind) {
    EXPECT_EQ(TableKindName(kind), names[kind]);
    EXPECT_EQ(TableFileExtension(kind), extensions[kind]);
    EXPECT_EQ(TableKindFromName(names[kind]), kind);
  }
  EXPECT_EQ(TableKindName(4), "");
  EXPECT_EQ(TableFileExtension(-1), "");
  // Names are matched with their case, and an unknown one gives -1 and not a default kind.
  EXPECT_EQ(TableKindFromName("Octave"), -1);
  EXPECT_EQ(TableKindFromName(""), -1);
}

TEST(ProgramChangeTable, LoadAndInverse) {
  ProgramChangeTable t;
  int32_t values[128];
  // -1 stands for a program without an entry: loading leaves its set flag at 0, and
  // ProgramTableToInts turns it back into -1.
  for (int32_t& v : values) v = -1;
  values[5] = 183;
  ASSERT_TRUE(LoadProgramTable(t, values));
  int set = 0;
  for (uint8_t s : t.set) set += s;
  EXPECT_EQ(set, 1);
  EXPECT_EQ(t.entries[5], 183);
  int32_t back[128];
  ProgramTableToInts(t, back);
  EXPECT_EQ(std::memcmp(back, values, sizeof values), 0);

  for (int32_t bad : {-2, 184}) {
    const ProgramChangeTable before = t;
    int32_t wrong[128];
    std::copy(std::begin(back), std::end(back), wrong);
    // The good change comes first and the bad value last, so a loader that stored entries while
    // still checking them would leave the 3 behind and fail the comparison.
    wrong[0] = 3;
    wrong[127] = bad;
    EXPECT_FALSE(LoadProgramTable(t, wrong));
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
  }
  IdentityProgramTable(t.entries);
  for (int p = 0; p < 128; ++p) EXPECT_EQ(t.entries[p], p);
  EXPECT_EQ(t.set[5], 1);  // flags untouched
  EXPECT_EQ(t.set[6], 0);
}

}  // namespace
}  // namespace vzor
