// Installing the factory table and keeping it in step through the state file.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "presets/factory_presets.h"
#include "private_folders.h"
#include "support/log_mark.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vzor::test::LogMark;

// Carries a "meta" member, which makes it the one row in this table whose installed file may need
// tags.
const std::string kTagged =
    "{\n  \"format\": \"com.kelvorin.voice\",\n  \"kind\": \"voice\",\n  \"meta\": {\n    \"tags\": [\n      \"Bass\"\n"
    "    ]\n  },\n  \"name\": \"Tagged\"\n}\n";
// Has no tags, so it also serves as the content of a tagged preset that lost them.
const std::string kPlain = "{\n  \"format\": \"com.kelvorin.voice\",\n  \"kind\": \"voice\",\n  \"name\": \"Plain\"\n}\n";
// Larger than the others, so that a small file size limit stops it alone.
const std::string kPerformance = "{\n  \"data\": [" + std::string(6000, ' ') + "0],\n  \"format\": 1\n}\n";

// Paths are relative to the library root and double as the keys of the state file.
const char* kTaggedPath = "Voices/- Guest/Tagged.klv";
const char* kPlainPath = "Voices/Bass/Plain.klv";
const char* kPerformancePath = "Performances/Pad/P.klp";

struct SyncFixture : presets_test::LibraryFixture {
  void SetUp() override {
    LibraryFixture::SetUp();
    // Replaces the generated table with three small rows, one of each case, so the tests can state
    // exact counts.
    vzor::FactoryPresets::SetTableForTesting(
        {{kPerformancePath, kPerformance}, {kTaggedPath, kTagged}, {kPlainPath, kPlain}});
  }
  fs::path StatePath() const { return dir / "data/Kelvorin/factory-presets.json"; }
  json State() const { return json::parse(testsupport::ReadAll(StatePath())); }
  fs::path At(const char* relative) const { return roots.root / relative; }
  // Runs the synchronisation and returns its synced line.
  std::string Sync() {
    // Taken before the run, so that a synced line from an earlier run in the same test is not
    // picked up.
    LogMark mark;
    vzor::FactoryPresets::Sync(roots);
    return SyncedLine(mark);
  }
  std::string SyncedLine(const LogMark& mark) const {
    for (const std::string& line : mark.Lines()) {
      // Cuts just after the closing bracket of the counts and drops the rest of the line. If ")
      // ->" is absent, npos + 1 is 0 and the result is empty, which matches no expected text.
      if (line.rfind("FactoryPresets: synced", 0) == 0) return line.substr(0, line.find(") ->") + 1);
    }
    return "no synced line";
  }
  // Must follow the logged wording exactly, as the tests compare whole strings.
  static std::string Counts(int copied, int kept, int removed, int tagged = 0, int tagFailed = 0) {
    return "FactoryPresets: synced (copied=" + std::to_string(copied) + " kept=" + std::to_string(kept) +
           " removed=" + std::to_string(removed) + " tagged=" + std::to_string(tagged) +
           " tagFailed=" + std::to_string(tagFailed) + ")";
  }
  // Runs the synchronisation in a child process whose files may grow to
  // limit bytes at most (a full disk; the log cannot grow there either, so
  // the child checks the report); true when check held.
  bool SyncWithFileLimit(rlim_t limit, const std::function<bool(const vzor::FactoryPresets::SyncReport&)>& check) {
    int status = testsupport::RunInChild([&] {
      // Ignoring the signal lets a write past the limit fail with an error, "File too large",
      // instead of ending the child.
      signal(SIGXFSZ, SIG_IGN);
      rlimit rl{limit, limit};
      // Set inside the child, so the limit does not reach the test process.
      setrlimit(RLIMIT_FSIZE, &rl);
      // _exit skips destructors and exit handlers, so the child does not clean up what the parent
      // still uses, such as the temporary folder. The exit code carries the result of the check.
      _exit(check(vzor::FactoryPresets::Sync(roots)) ? 0 : 1);
    });
    // A child that was ended by a signal counts as a failed check.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_F(SyncFixture, FirstRunInstallsEverythingAndTheSecondKeepsIt) {
  EXPECT_EQ(Sync(), Counts(3, 0, 0));
  EXPECT_EQ(testsupport::ReadAll(At(kTaggedPath)), kTagged);
  EXPECT_EQ(testsupport::ReadAll(At(kPerformancePath)), kPerformance);
  EXPECT_EQ(State(), json({{kPerformancePath, "validated"}, {kTaggedPath, "validated"}, {kPlainPath, "validated"}}));
  EXPECT_EQ(testsupport::ReadAll(StatePath()).back(), '\n');
  EXPECT_EQ(Sync(), Counts(0, 3, 0));
  // A file that lost its tags gets them back; the others are not touched.
  testsupport::WriteAll(At(kTaggedPath), kPlain);
  // Tagging is counted on top of keeping: all three files are kept, and one of them is also
  // tagged.
  EXPECT_EQ(Sync(), Counts(0, 3, 0, 1));
  EXPECT_EQ(json::parse(testsupport::ReadAll(At(kTaggedPath)))["meta"], json({{"tags", {"Bass"}}}));
  EXPECT_EQ(testsupport::ReadAll(At(kPlainPath)), kPlain);
}

TEST_F(SyncFixture, DeletedPresetsStayDeletedUntilPutBack) {
  Sync();
  fs::remove(At(kPlainPath));
  // The state says the file was installed and it is now absent, which is taken as a deletion by
  // the user.
  EXPECT_EQ(Sync(), Counts(0, 2, 1));
  EXPECT_EQ(State()[kPlainPath], "removed");
  // The count covers every preset that stays removed, not just new deletions, so it is 1 again.
  EXPECT_EQ(Sync(), Counts(0, 2, 1));
  EXPECT_FALSE(fs::exists(At(kPlainPath)));
  testsupport::WriteAll(At(kPlainPath), "my own");
  // A file at the path, whatever it contains, ends the removed state. It is kept as it is and not
  // replaced by the factory text.
  EXPECT_EQ(Sync(), Counts(0, 3, 0));
  EXPECT_EQ(State()[kPlainPath], "validated");
  EXPECT_EQ(testsupport::ReadAll(At(kPlainPath)), "my own");
}

TEST_F(SyncFixture, OlderStateMembersAreUnderstood) {
  fs::create_directories(StatePath().parent_path());
  // Three entries use older forms of the paths: singular folder names, a .json ending, or no
  // leading folder. The other two match no row, and one of them is not even a string.
  testsupport::WriteAll(StatePath(), json({{"Voice/Bass/Plain.klv", "validated"},
                                           {"Performance/Pad/P.json", "removed"},
                                           {"- Guest/Tagged.klv", "validated"},
                                           {"Voices/Gone.klv", "validated"},
                                           {"Voices/Bass/Number.klv", 3}})
                                         .dump());
  // The older entries are recognised although no file exists, so all three presets count as
  // deleted. Had they been ignored, the presets would have been copied.
  EXPECT_EQ(Sync(), Counts(0, 0, 3));
  // The state is written back under the current paths, and the two entries without a row are gone.
  EXPECT_EQ(State(), json({{kPerformancePath, "removed"}, {kTaggedPath, "removed"}, {kPlainPath, "removed"}}));
}

TEST_F(SyncFixture, OccupiedDestinationsAreKeptAndNeverWrittenThrough) {
  fs::create_directories(At(kTaggedPath));  // a folder
  fs::create_directories(At(kPlainPath).parent_path());
  fs::create_symlink(dir / "elsewhere.klv", At(kPlainPath));  // dangling
  // The folder and the dangling link both occupy their paths and count as kept; only the
  // Performance is copied.
  EXPECT_EQ(Sync(), Counts(1, 2, 0));
  // Writing through the link would have created its target.
  EXPECT_FALSE(fs::exists(dir / "elsewhere.klv"));
  EXPECT_TRUE(fs::is_directory(At(kTaggedPath)));
  EXPECT_EQ(State()[kPlainPath], "validated");
}

TEST_F(SyncFixture, AFolderLinkedOutOfTheLibraryIsSkipped) {
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", roots.voices / "Bass");
  LogMark mark;
  vzor::FactoryPresets::Sync(roots);
  // The skipped preset appears in none of the counts, which is why they add up to 2 instead of 3.
  EXPECT_EQ(SyncedLine(mark), Counts(2, 0, 0));
  EXPECT_EQ(mark.CountStartingWith("FactoryPresets: install failed " + At(kPlainPath).string()), 1u);
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
  // Left out of the state, the preset is not mistaken for one the user deleted.
  EXPECT_FALSE(State().contains(kPlainPath));
}

TEST_F(SyncFixture, FullDiskLeavesNoHalfFile) {
  // The Performance has over 6000 bytes and exceeds the limit of 4096, while the two voices fit.
  EXPECT_TRUE(SyncWithFileLimit(4096, [&](const vzor::FactoryPresets::SyncReport& r) {
    return r.copied == 2 && r.installFailures == std::vector<std::string>{At(kPerformancePath).string() +
                                                                           " (File too large)"};
  }));
  // symlink_status does not follow links, so even a dangling link left at the path would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(At(kPerformancePath))));
  // Anything left in the folder, such as a temporary file, fails the test and is named.
  for (const auto& entry : fs::directory_iterator(At(kPerformancePath).parent_path())) ADD_FAILURE() << entry.path();
  EXPECT_FALSE(State().contains(kPerformancePath));
  // The next run installs it.
  EXPECT_EQ(Sync(), Counts(1, 2, 0));
}

TEST_F(SyncFixture, DamagedStateCountsAsEmpty) {
  fs::create_directories(StatePath().parent_path());
  // The closing brace is missing. The "removed" entry before it must not count either, so all
  // three presets are installed.
  testsupport::WriteAll(StatePath(), "{\"Voices/Bass/Plain.klv\": \"removed\"");
  EXPECT_EQ(Sync(), Counts(3, 0, 0));
}

TEST_F(SyncFixture, FailedStateSaveKeepsTheOldState) {
  Sync();
  const std::string old = testsupport::ReadAll(StatePath());
  fs::remove(At(kPlainPath));
  // 16 bytes are too few for the state file. The presets still present are kept without a write,
  // so saving the state is the step that fails.
  EXPECT_TRUE(SyncWithFileLimit(16, [&](const vzor::FactoryPresets::SyncReport& r) {
    return r.stateSaveError == "Failed to write file: " + StatePath().string() + " (File too large)";
  }));
  EXPECT_EQ(testsupport::ReadAll(StatePath()), old);
  // The next run reads it: the file the user deleted stays deleted.
  EXPECT_EQ(Sync(), Counts(0, 2, 1));
}

TEST_F(SyncFixture, StateSaveFailureIsLogged) {
  // The folder makes opening the state file fail, without any limit on file sizes.
  fs::create_directories(StatePath());  // a folder where the file belongs
  LogMark mark;
  vzor::FactoryPresets::Sync(roots);
  EXPECT_TRUE(mark.Has("FactoryPresets: state save failed (Failed to open file for writing: " + StatePath().string() + " (Is a directory))"));
}

TEST_F(SyncFixture, CompleteLibraryReadsOnlyFilesThatMayNeedTags) {
  Sync();
  // Read after the first run, so that only the second run's reads are counted.
  const uint64_t before = vzor::PresetLibrary::PresetFileReads();
  Sync();
  // Only one row has tags to hand on, so just its file is opened; the other two are kept without
  // being read.
  EXPECT_EQ(vzor::PresetLibrary::PresetFileReads() - before, 1u);
}

TEST_F(SyncFixture, PathSetsFollowTheTable) {
  auto sets = vzor::FactoryPresets::PathSets();
  // The sets leave out the leading "Voices/" and "Performances/", unlike the table's own paths.
  EXPECT_EQ(sets->voices, (std::unordered_set<std::string>{"- Guest/Tagged.klv", "Bass/Plain.klv"}));
  EXPECT_EQ(sets->performances, (std::unordered_set<std::string>{"Pad/P.klp"}));
}

}  // namespace
