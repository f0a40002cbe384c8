// The active Performance's tables saved to and loaded from table files
// through the editor's preset actions.

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "common/file_io.h"
#include "performance/table_file.h"
#include "preset_editor_fixture.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Editor;

// The tests send preset actions as JSON through Editor, whose file dialogs return paths queued in
// advance, and then look at the reply, the files and the model. Scramble changes one entry of a
// table behind the editor's back and Fingerprint reads that entry, which shows whether a load
// restored it. Current takes a copy of the state with its generation and dirty flag, so that a
// successful load can be told from a refused one.
struct Shown {
  uint64_t generation;
  bool dirty;
  PerformanceState state;
};

// All three values are copied under one lock and so belong to the same moment. The caller must not
// hold the state mutex.
Shown Current(Kelvorin& k) {
  std::lock_guard<std::mutex> lock(k.StateMutex());
  return {k.Model().performanceGeneration, k.Model().performanceDirty, k.Model().activePerformance};
}

// Changes the active Performance's table of the kind, so that a load has
// something to restore; returns a fingerprint of the table.
void Scramble(Kelvorin& k, int kind, int seed) {
  // The table is written directly, without raising the generation or setting the dirty flag, so a
  // later change of either comes from the action under test.
  std::lock_guard<std::mutex> lock(k.StateMutex());
  PerformanceState& s = k.Model().activePerformance;
  switch (kind) {
    // After the reset and the new entry the table counts as present, which saving requires. The
    // seed tells versions apart: 1 stores 3001 and 2 stores 3002.
    case kTableOctave: s.tuning.Reset(kTableOctave), s.tuning.SetEntry(kTableOctave, 3, 3000 + seed); break;
    case kTableFull: s.tuning.Reset(kTableFull), s.tuning.SetEntry(kTableFull, 100, 4000 + seed); break;
    case kTableChord: s.effect.bytes[kChordBytesOffset + 5] = static_cast<uint8_t>(10 + seed); break;
    default: s.programTable[10] = static_cast<uint8_t>(20 + seed); break;
  }
}

// Reads the very entry that Scramble writes for each kind; the two switches have to change
// together.
int Fingerprint(const PerformanceState& s, int kind) {
  switch (kind) {
    case kTableOctave: return s.tuning.GetEntry(kTableOctave, 3);
    case kTableFull: return s.tuning.GetEntry(kTableFull, 100);
    case kTableChord: return s.effect.bytes[kChordBytesOffset + 5];
    default: return s.programTable[10];
  }
}

TEST(TableFiles, RefusalsBeforeAnyFile) {
  Editor e;
  for (const char* op : {"saveTableFile", "loadTableFile"}) {
    // The table name is checked before anything else, since no Performance is active yet either.
    EXPECT_EQ(e.One({{"operation", op}, {"table", "bogus"}})["message"], "Invalid table request");
  }
  EXPECT_EQ(e.One({{"operation", "saveTableFile"}, {"table", "octave"}})["message"], "No Performance is active");
  e.One({{"operation", "selectPerformance"}});
  // The full table must still be absent here, or the next request would go on to the dialog.
  ASSERT_FALSE(Current(e.p.plug()).state.tuning.IsPresent(kTableFull));
  EXPECT_EQ(e.One({{"operation", "saveTableFile"}, {"table", "full"}})["message"],
            "This table has not been received or edited yet");
  // Each refusal so far came before the user was asked for a file.
  EXPECT_TRUE(e.dialogs.shown.empty());
  // A closed dialog.
  const json cancelled = e.One({{"operation", "saveTableFile"}, {"table", "program"}});
  // No answer was queued, so the dialog counts as closed by the user. That is reported as a
  // cancellation without an error text.
  EXPECT_EQ(cancelled["status"], "cancelled");
  EXPECT_TRUE(cancelled.value("message", "").empty());
}

TEST(TableFiles, SaveForcesTheExtensionAndNamesTheDocumentAfterTheFile) {
  Editor e;
  e.One({{"operation", "selectPerformance"}});
  Scramble(e.p.plug(), kTableOctave, 0);
  const fs::path tunings = e.home / "Documents/Kelvorin/Tunings";
  // The chosen name ends in .txt; the extension is replaced, not appended, so the result is
  // Tuning.klocttune.
  e.dialogs.answers = {(tunings / "Tuning.txt").string()};
  const json reply = e.One({{"operation", "saveTableFile"}, {"table", "octave"}});
  EXPECT_EQ(reply["status"], "ok") << reply;
  EXPECT_EQ(reply["filePath"], (tunings / "Tuning.klocttune").string());
  ASSERT_EQ(e.dialogs.shown.size(), 1u);
  EXPECT_EQ(e.dialogs.shown[0].kind, FileDialog::kOctaveTuning);
  EXPECT_EQ(e.dialogs.shown[0].mode, FileDialog::kSave);
  EXPECT_EQ(e.dialogs.shown[0].name, "Octave.klocttune");
  EXPECT_EQ(fs::path(e.dialogs.shown[0].startFolder), tunings);
  json document;
  std::string error;
  ASSERT_TRUE(ReadJsonFile(tunings / "Tuning.klocttune", document, error)) << error;
  // The document takes the file name without its extension.
  EXPECT_EQ(document["name"], "Tuning");
  EXPECT_EQ(document["kind"], "octave");
  EXPECT_FALSE(fs::exists(tunings / "Tuning.txt"));
}

TEST(TableFiles, EachKindRoundTripsAndRepublishesTheDirtyPerformance) {
  Editor e;
  e.One({{"operation", "selectPerformance"}});
  const fs::path tunings = e.home / "Documents/Kelvorin/Tunings";
  for (int kind : {kTableOctave, kTableFull, kTableChord, kTableProgram}) {
    const std::string name = TableKindName(kind);
    Scramble(e.p.plug(), kind, 1);
    const int saved = Fingerprint(Current(e.p.plug()).state, kind);
    // This answer has no extension at all, so saving has to add the one of the kind.
    e.dialogs.answers = {(tunings / ("T " + name)).string()};
    ASSERT_EQ(e.One({{"operation", "saveTableFile"}, {"table", name}})["status"], "ok") << name;
    const fs::path file = tunings / ("T " + name + TableFileExtension(kind));
    ASSERT_TRUE(fs::exists(file)) << name;

    // The table in memory now differs from the file. For the octave table the file holds 3001 and
    // memory 3002, and the load has to bring 3001 back.
    Scramble(e.p.plug(), kind, 2);
    ASSERT_NE(Fingerprint(Current(e.p.plug()).state, kind), saved);
    // Taken after the second Scramble, so the rise checked below belongs to the load alone.
    const uint64_t before = Current(e.p.plug()).generation;
    e.dialogs.answers = {file.string()};
    const json reply = e.One({{"operation", "loadTableFile"}, {"table", name}});
    EXPECT_EQ(reply["status"], "ok") << reply;
    EXPECT_EQ(reply["table"], name);
    EXPECT_EQ(reply["name"], "T " + name);
    EXPECT_EQ(reply["filePath"], file.string());
    const Shown after = Current(e.p.plug());
    EXPECT_EQ(Fingerprint(after.state, kind), saved) << name;
    EXPECT_GT(after.generation, before);
    EXPECT_TRUE(after.dirty);
    EXPECT_TRUE(e.p.plug().UiRefreshPending());
    EXPECT_EQ(e.dialogs.shown.back().mode, FileDialog::kOpen);
    // The dialog kinds follow the table kinds in the same order, starting with the octave table;
    // an entry inserted in only one of the two enums would break this sum.
    EXPECT_EQ(e.dialogs.shown.back().kind, FileDialog::kOctaveTuning + kind);
  }
}

TEST(TableFiles, DamagedOrWrongKindFilesChangeNothing) {
  Editor e;
  e.One({{"operation", "selectPerformance"}});
  Scramble(e.p.plug(), kTableOctave, 0);
  const fs::path tunings = e.home / "Documents/Kelvorin/Tunings";
  e.dialogs.answers = {(tunings / "Oct").string()};
  ASSERT_EQ(e.One({{"operation", "saveTableFile"}, {"table", "octave"}})["status"], "ok");
  // The JSON ends in the middle of the object, so parsing fails before its contents are looked at.
  testsupport::WriteAll(tunings / "Broken.klpctable", "{\"format\": 1,");
  json octave;
  std::string error;
  ASSERT_TRUE(ReadJsonFile(tunings / "Oct.klocttune", octave, error));
  TableFile unused;
  std::string wrongKind;
  // Reading the octave file as a program table yields the very error text the action has to pass
  // on, so the expected message is not written out a second time.
  ASSERT_FALSE(TableFile::Read(octave, kTableProgram, unused, wrongKind));

  const Shown before = Current(e.p.plug());
  struct Case {
    fs::path file;
    std::string message;
  };
  // The file that does not exist has an empty message, which means that only the error status is
  // checked.
  for (const Case& c : {Case{tunings / "Broken.klpctable", "Failed to parse JSON: " + (tunings / "Broken.klpctable").string()},
                        Case{tunings / "Oct.klocttune", wrongKind},
                        Case{tunings / "Missing.klpctable", ""}}) {
    e.dialogs.answers = {c.file.string()};
    const json reply = e.One({{"operation", "loadTableFile"}, {"table", "program"}});
    EXPECT_EQ(reply["status"], "error") << c.file;
    if (!c.message.empty()) {
      EXPECT_EQ(reply["message"], c.message);
    }
    const Shown after = Current(e.p.plug());
    // An unchanged generation and dirty flag show that a failed load published nothing.
    EXPECT_EQ(after.generation, before.generation);
    EXPECT_EQ(after.dirty, before.dirty);
  }
}

TEST(TableFiles, PathsFromThePageOutsideTheLibraryAskTheUser) {
  Editor e;
  e.One({{"operation", "selectPerformance"}});
  Scramble(e.p.plug(), kTableOctave, 0);
  const fs::path outside = e.home / "elsewhere.klocttune";
  const json reply = e.One({{"operation", "saveTableFile"}, {"table", "octave"}, {"path", outside.string()}});
  // A path outside the library is not written to directly; the user has to confirm it in the
  // dialog, and with no answer queued nothing is saved.
  EXPECT_EQ(reply["status"], "cancelled");  // the dialog opened and was closed
  EXPECT_EQ(e.dialogs.shown.size(), 1u);
  EXPECT_FALSE(fs::exists(outside));
  const fs::path inside = e.home / "Documents/Kelvorin/Tunings/Given.klocttune";
  EXPECT_EQ(e.One({{"operation", "saveTableFile"}, {"table", "octave"}, {"path", inside.string()}})["status"], "ok");
  // Still the one dialog from before: a path inside the library is used without asking.
  EXPECT_EQ(e.dialogs.shown.size(), 1u);
  EXPECT_TRUE(fs::exists(inside));
}

}  // namespace
}  // namespace vzor
