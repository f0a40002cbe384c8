// The process-wide parts of the library under several threads: the
// synchronisation's once-guard and the tag cache.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "presets/factory_presets.h"
#include "presets/preset_tags.h"
#include "private_folders.h"
#include "support/log_mark.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;

// Two threads call SyncOnce with the same roots, as two plugin instances listing together would.
// One does the work and the other has to wait for it.
TEST(LibraryThreads, TwoInstancesListingAtOnceSyncOnce) {
  presets_test::PrivateFolders();
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  env.Set("XDG_DATA_HOME", (dir / "data").string());
  vzor::LibraryRoots roots{dir / "K", dir / "K/Voices", dir / "K/Performances", dir / "K/Tunings"};
  vzor::FactoryPresets::SetTableForTesting({{"Voices/Bass/A.klv", "{}\n"}});
  // The once-guard belongs to the whole process, so an earlier test may have used it up; without
  // the reset neither thread would sync.
  vzor::FactoryPresets::ResetSyncForTesting();
  vzor::test::LogMark mark;
  std::atomic<int> doneSeen{0};
  auto instance = [&] {
    vzor::FactoryPresets::SyncOnce(roots);
    // Whoever returns finds it complete: the other one waited.
    doneSeen += fs::exists(dir / "K/Voices/Bass/A.klv") ? 1 : 0;
  };
  std::thread a(instance), b(instance);
  a.join();
  b.join();
  EXPECT_EQ(doneSeen.load(), 2);
  // A single log line shows that one thread synced; the count of 2 above shows that neither
  // returned before the file was there.
  EXPECT_EQ(mark.CountStartingWith("FactoryPresets: synced"), 1u);
}

TEST(LibraryThreads, ListingWithTagsWhileAnotherThreadRetags) {
  testsupport::TempDir dir;
  std::vector<fs::path> files;
  for (int i = 0; i < 8; ++i) {
    files.push_back(dir / ("v" + std::to_string(i) + ".klv"));
    testsupport::WriteAll(files.back(), "{\"format\": \"com.kelvorin.voice\", \"kind\": \"voice\", \"meta\": {\"tags\": [\"A\"]}}");
  }
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  auto lister = [&] {
    while (!stop.load()) {
      for (const fs::path& f : files) {
        // Both tag sets written below hold exactly one tag, so any other count means a partial or
        // failed read.
        const vzor::PresetTagInfo info = vzor::PresetTags::Lookup(f);
        // Either the old or the new tags, never a half-written file.
        if (!info.isPreset || !info.hasTags || info.tags.size() != 1) ++bad;
      }
    }
  };
  std::thread l1(lister), l2(lister);
  std::string error;
  for (int round = 0; round < 20; ++round) {
    for (const fs::path& f : files) {
      // Round 0 writes "Bee" over the initial "A" and later rounds alternate, so each of the 160
      // writes changes its file.
      ASSERT_TRUE(vzor::PresetTags::WriteTags(f, f.parent_path(), vzor::TagList{round % 2 ? "A" : "Bee"}, error)) << error;
      // Drops the cached entry while the listers may be looking up the same file, which exercises
      // the cache's locking too.
      vzor::PresetTags::Forget(f);
    }
  }
  // The listers loop until this is set, so it has to come before the joins.
  stop = true;
  l1.join();
  l2.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
