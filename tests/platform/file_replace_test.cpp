/*
 * Checks that replacing a file swaps its whole contents while keeping its permissions and the
 * links that lead to it, and that a place worked out in advance cannot be redirected by links made
 * later. The tests use real files in a temporary folder and look at the folder afterwards for
 * leftovers.
 */
#include "platform/file_replace.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadAll;
using testsupport::TempDir;

TEST(ReplaceFileContents, WritesThroughALinkAndKeepsThePermissions) {
  TempDir dir;
  fs::create_directory(dir / "real");
  testsupport::WriteAll(dir / "real" / "voice.klv", "old");
  // 0640 differs from the usual mode of a new file, so finding it afterwards shows that the mode
  // was carried over.
  chmod((dir / "real" / "voice.klv").c_str(), 0640);
  fs::create_symlink(dir / "real" / "voice.klv", dir / "link.klv");

  ASSERT_TRUE(vzor::platform::ReplaceFileContents(dir / "link.klv", "new", 3).ok());
  EXPECT_TRUE(fs::is_symlink(dir / "link.klv"));
  EXPECT_EQ(ReadAll(dir / "real" / "voice.klv"), "new");
  struct stat st {};
  stat((dir / "real" / "voice.klv").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // One entry in the folder means that no temporary file was left beside the voice.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
}

TEST(ReplaceFileContents, CreatesMissingFoldersAndEmptyFiles) {
  TempDir dir;
  fs::path target = dir / "x" / "y" / "empty.bin";
  ASSERT_TRUE(vzor::platform::ReplaceFileContents(target, "", 0).ok());
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(ReplaceFileContents, TakesNamesUpToTheFileSystemLimit) {
  TempDir dir;
  // File names commonly end at 255 bytes, so a temporary name made by adding a longer suffix to
  // this one would not fit.
  fs::path target = dir / std::string(250, 'n');
  testsupport::WriteAll(target, "old");
  ASSERT_TRUE(vzor::platform::ReplaceFileContents(target, "new", 3).ok());
  EXPECT_EQ(ReadAll(target), "new");
  EXPECT_EQ(vzor::platform::ReplaceFileContents(dir.path() / "", "x", 1).stage, vzor::platform::ReplaceStage::kOpen);
}

// The place is worked out before the write: links put on the way after it
// (or a folder swapped for one) are not followed, and a link put at the
// file's name is replaced, not written through.
TEST(ReplaceFileAt, LinksThatAppearAfterThePlaceWasFoundLeadNowhere) {
  TempDir dir;
  const fs::path lib = dir / "lib", out = dir / "out";
  fs::create_directories(lib / "sub");
  fs::create_directories(out);
  testsupport::WriteAll(out / "victim.klv", "outside");
  vzor::platform::FolderPlace inSub, atTop;
  ASSERT_EQ(vzor::platform::PlaceInFolder(lib, lib / "sub" / "x.klv", inSub), 0);
  ASSERT_EQ(vzor::platform::PlaceInFolder(lib, lib / "x.klv", atTop), 0);
  // The folder found earlier still exists under another name, but its old path now leads out of
  // the library, so the write must stop with kOutside.
  fs::rename(lib / "sub", lib / "sub-old");
  fs::create_directory_symlink(out, lib / "sub");
  fs::create_symlink(out / "victim.klv", lib / "x.klv");

  EXPECT_EQ(vzor::platform::ReplaceFileAt(inSub, "new", 3).stage, vzor::platform::ReplaceStage::kOutside);
  ASSERT_TRUE(vzor::platform::ReplaceFileAt(atTop, "new", 3).ok());
  EXPECT_FALSE(fs::is_symlink(lib / "x.klv"));
  EXPECT_EQ(ReadAll(lib / "x.klv"), "new");
  EXPECT_EQ(ReadAll(out / "victim.klv"), "outside");
  // Only the victim is there: the refused write left no x.klv or temporary file in the outside
  // folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

}  // namespace
