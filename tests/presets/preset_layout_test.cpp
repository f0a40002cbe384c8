// Moving an older library layout into the current one.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "platform/file_move.h"
#include "presets/builtin_performances.h"
#include "presets/preset_layout.h"
#include "presets/preset_library.h"
#include "support/log_mark.h"
#include "private_folders.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using vzor::test::LogMark;

// An empty library in the current layout inside a temporary folder. Tests add older files with
// Put, run Migrate and look at the result; paths are relative to the library root.
struct Library {
  testsupport::TempDir dir;
  vzor::LibraryRoots roots;
  Library() {
    roots.root = dir / "Kelvorin";
    roots.voices = roots.root / "Voices";
    roots.performances = roots.root / "Performances";
    roots.tunings = roots.root / "Tunings";
    for (const fs::path& f : {roots.voices, roots.performances, roots.tunings}) fs::create_directories(f);
  }
  void Put(const std::string& relative, const std::string& text = "{}") {
    const fs::path path = roots.root / relative;
    fs::create_directories(path.parent_path());
    testsupport::WriteAll(path, text);
  }
  bool Has(const std::string& relative) const {
    std::error_code ec;
    // Looks at the entry itself without following it, so a link counts as present even when its
    // target is gone.
    return fs::exists(fs::symlink_status(roots.root / relative, ec));
  }
  std::string Read(const std::string& relative) const { return testsupport::ReadAll(roots.root / relative); }
  // Folders move first, so that .json files from an old Performance folder are already in
  // Performances when the extensions are changed.
  void Migrate() {
    vzor::PresetLayout::Migrate(roots);
    vzor::PresetLayout::MigratePerformanceJsonFiles(roots);
  }
};

TEST(PresetLayout, OldVoiceFolderMovesAndASecondRunSaysNothing) {
  Library lib;
  lib.Put("Voice/Bass/A.klv", "a");
  lib.Put("Voice/Bass/B.klv", "b");
  LogMark mark;
  lib.Migrate();
  EXPECT_TRUE(lib.Has("Voices/Bass/A.klv") && lib.Has("Voices/Bass/B.klv"));
  EXPECT_FALSE(lib.Has("Voice"));
  // Voices has no Bass yet, so the folder moves as a whole and counts as one item, although it
  // holds two files.
  EXPECT_TRUE(mark.Has("PresetLayout: moved 1 item(s) into Voices/ and Performances/"));
  // Starts after the first run's messages. Both kinds of migration message begin with "P", so a
  // count of 0 covers them both.
  LogMark second;
  lib.Migrate();
  EXPECT_EQ(second.CountStartingWith("P"), 0u);
}

TEST(PresetLayout, MergeNeverReplaces) {
  Library lib;
  lib.Put("Voices/Bass/Same.klv", "same");
  lib.Put("Voices/Bass/Differs.klv", "mine");
  lib.Put("Voice/Bass/Same.klv", "same");
  lib.Put("Voice/Bass/Differs.klv", "old");
  lib.Put("Voice/Voices/Lead/L.klv", "l");  // a nested Voices merges into the top
  lib.Migrate();
  // An old file with the same content as the one in place is a spare copy and is removed.
  EXPECT_FALSE(lib.Has("Voice/Bass/Same.klv"));
  EXPECT_EQ(lib.Read("Voices/Bass/Differs.klv"), "mine");
  // With different content neither file may be lost, so the old one stays where it was and its
  // folder stays with it.
  EXPECT_EQ(lib.Read("Voice/Bass/Differs.klv"), "old");
  EXPECT_TRUE(lib.Has("Voices/Lead/L.klv"));
  EXPECT_FALSE(lib.Has("Voice/Voices"));
}

TEST(PresetLayout, LooseItemsInTheRoot) {
  Library lib;
  lib.Put("Loose.klv");
  lib.Put("Loose.klp");
  lib.Put("Pads/P.klv");
  lib.Put("Deep/Sub/D.klv");  // voice files only in a sub-folder: stays
  lib.Put("Tunings/t.klv");   // Tunings is a folder with a voice file... still only its own entries count
  lib.Put("Performance/Old.klp");
  lib.Migrate();
  EXPECT_TRUE(lib.Has("Voices/Loose.klv"));
  // A loose Performance file in the root is left alone, unlike a loose voice file.
  EXPECT_TRUE(lib.Has("Loose.klp"));
  // A folder moves when a voice file lies directly in it, and it keeps its name below Voices.
  EXPECT_TRUE(lib.Has("Voices/Pads/P.klv"));
  EXPECT_TRUE(lib.Has("Deep/Sub/D.klv"));
  EXPECT_TRUE(lib.Has("Performances/Old.klp"));
}

TEST(PresetLayout, PerformanceJsonFilesGetTheirExtension) {
  Library lib;
  // A built-in Performance gives a document that really reads as one, which the migration requires
  // before it renames a file.
  const std::string performance =
      vzor::PresetLibrary::FindBuiltinPerformance(std::string(vzor::kInitSingleReference))->document.dump();
  lib.Put("Performances/A.json", performance);
  // Shaped like a Performance document, but it does not read as one.
  lib.Put("Performances/Shape.json", "{\"format\": 1, \"data\": [0]}");
  lib.Put("Performances/B.json", performance);
  lib.Put("Performances/B.klp", "taken");
  // Files in sub-folders of Performances keep their .json name; just the folder's own entries are
  // converted.
  lib.Put("Performances/Sub/C.json", performance);
  lib.Put("Performances/Map.json", "{\"mappings\": []}");
  LogMark mark;
  lib.Migrate();
  EXPECT_EQ(lib.Read("Performances/A.klp"), performance);
  EXPECT_TRUE(lib.Has("Performances/B.json"));
  EXPECT_EQ(lib.Read("Performances/B.klp"), "taken");
  EXPECT_TRUE(lib.Has("Performances/Sub/C.json"));
  EXPECT_TRUE(lib.Has("Performances/Map.json"));
  EXPECT_TRUE(lib.Has("Performances/Shape.json"));
  EXPECT_TRUE(mark.Has("Performances: migrated 1 file(s) from .json to .klp"));
  // The files left behind add no message of their own: A.json is the one conversion, and its
  // summary is the one line.
  EXPECT_EQ(mark.CountStartingWith("P"), 1u);
}

TEST(PresetLayout, LinksAreNeverFollowedIntoDeletions) {
  {
    Library lib;  // Voice is a link to Voices
    lib.Put("Voices/Bass/A.klv", "a");
    // Merging this folder would compare each file with itself, find it equal and delete it as a
    // spare copy, which would destroy the real file.
    fs::create_directory_symlink(lib.roots.voices, lib.roots.root / "Voice");
    LogMark mark;
    lib.Migrate();
    EXPECT_EQ(lib.Read("Voices/Bass/A.klv"), "a");
    EXPECT_TRUE(lib.Has("Voice"));
    EXPECT_EQ(mark.CountStartingWith("P"), 0u);
  }
  {
    Library lib;  // Voice/Bass is a link to Voices/Bass
    lib.Put("Voices/Bass/A.klv", "a");
    fs::create_directories(lib.roots.root / "Voice");
    // The same danger one level down: Voice is a real folder here, so a check of the top folder
    // alone would not notice it.
    fs::create_directory_symlink(lib.roots.voices / "Bass", lib.roots.root / "Voice/Bass");
    lib.Migrate();
    EXPECT_EQ(lib.Read("Voices/Bass/A.klv"), "a");
  }
  {
    Library lib;  // Voice/Voices is a link to Voice: ends
    lib.Put("Voice/A.klv", "a");
    // Following this link would lead back into Voice again and again; the test finishes only if
    // the migration stops.
    fs::create_directory_symlink(lib.roots.root / "Voice", lib.roots.root / "Voice/Voices");
    lib.Migrate();
    EXPECT_EQ(lib.Read("Voices/A.klv"), "a");
  }
}

TEST(PresetLayout, MoveNeverReplacesATargetMadeAfterTheCheck) {
  testsupport::TempDir dir;
  testsupport::WriteAll(dir / "from", "new");
  testsupport::WriteAll(dir / "to", "theirs");
  // The move itself has to refuse an existing target and report it as an error code. A separate
  // check beforehand would leave a gap in which another program could create the file.
  EXPECT_EQ(vzor::platform::MoveNoReplace(dir / "from", dir / "to"), EEXIST);
  EXPECT_EQ(testsupport::ReadAll(dir / "to"), "theirs");
  EXPECT_EQ(testsupport::ReadAll(dir / "from"), "new");
}

TEST(PresetLayout, StateKeysOfOlderVersions) {
  // Old folder names and the .json extension are updated, and a bare voice file name gets the
  // Voices folder. Keys that are already current come back unchanged, as do a folder name with
  // nothing after it and unknown files.
  const std::pair<const char*, const char*> cases[] = {
      {"Voices/Bass/A.klv", "Voices/Bass/A.klv"},
      {"Voice/Bass/A.klv", "Voices/Bass/A.klv"},
      {"Performance/x.json", "Performances/x.klp"},
      {"Performances/Pad/x.json", "Performances/Pad/x.klp"},
      {"Performances/x.klp", "Performances/x.klp"},
      {"Performance/", "Performance/"},
      {"x.klv", "Voices/x.klv"},
      {"other.txt", "other.txt"},
  };
  for (const auto& [old, current] : cases) EXPECT_EQ(vzor::PresetLayout::MigrateStateKey(old), current) << old;
}

}  // namespace
