/*
 * Checks display names, slot prefixes, the creation of the library folders and the saving of a
 * preset into a numbered slot. The file tests work in temporary folders. Together the two save
 * tests fix the order of a slot save: the new file is written first, and the earlier one goes
 * after that has worked.
 */
#include "presets/preset_library.h"

#include <climits>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "presets/preset_tags.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;

TEST(PresetNames, DisplayNameAndSlotPrefix) {
  EXPECT_EQ(vzor::DisplayNameFromPath("/lib/Voices/Bass/Fat Bass.klv"), "Fat Bass");
  // Backslashes separate folders here, and just the last extension is removed.
  EXPECT_EQ(vzor::DisplayNameFromPath("C:\\Lib\\Pad.old.klv"), "Pad.old");
  EXPECT_EQ(vzor::DisplayNameFromPath("/lib/.klv"), ".klv");
  EXPECT_EQ(vzor::DisplayNameFromPath(""), "Init");
  EXPECT_EQ(vzor::NumberedPrefix("PF", 0), "PF01 ");
  EXPECT_EQ(vzor::NumberedPrefix("I", 31), "I32 ");
  // The number shown is the index plus one, 2147483648, which does not fit in an int.
  EXPECT_EQ(vzor::NumberedPrefix("I", INT_MAX), "I2147483648 ");  // no overflow at the largest index
  EXPECT_EQ(vzor::VoiceDocument::PatchJson(-3.5), nlohmann::json({{"volumeDb", -3.5}}));
}

TEST(PresetLibrary, RootsAreCreatedInTheDocumentsFolder) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  env.Set("HOME", dir.path().string());
  // Points the configuration at an empty place, so that the user's own folder settings cannot
  // change the result.
  env.Set("XDG_CONFIG_HOME", (dir / "config").string());
  vzor::LibraryRoots roots = vzor::PresetLibrary::Roots();
  EXPECT_EQ(roots.root, dir / "Documents" / "Kelvorin");
  for (const fs::path& folder : {roots.voices, roots.performances, roots.tunings}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_EQ(folder.parent_path(), roots.root);
  }
}

TEST(PresetLibrary, SaveUniqueReplacesTheEarlierFileOfTheSlot) {
  testsupport::TempDir dir;
  // Of these, "I05 Old Name.klv" alone is removed. The others differ in slot or extension, where
  // case counts, or are the file being written.
  for (const char* name : {"I05 Old Name.klv", "I05 Other.klp", "I06 Keep.klv", "I05 New.klv", "I05 Caps.KLV"}) {
    testsupport::WriteAll(dir / name, "{}");
  }
  fs::create_directory(dir / "I05 Folder.klv");  // a folder is the user's, never removed
  std::string error;
  ASSERT_TRUE(vzor::PresetLibrary::SaveUnique(dir.path(), "I05 ", "I05 New", ".klv", {{"name", "New"}}, error));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"I05 Caps.KLV", "I05 Folder.klv", "I05 New.klv", "I05 Other.klp",
                                              "I06 Keep.klv"}));
  EXPECT_EQ(testsupport::ReadAll(dir / "I05 New.klv"), "{\n  \"name\": \"New\"\n}\n");
}

TEST(PresetLibrary, SaveUniqueThatCannotWriteKeepsTheEarlierFile) {
  testsupport::TempDir dir;
  testsupport::WriteAll(dir / "I05 Old Name.klv", "{}");
  // A folder cannot be opened for writing, so the save fails before the earlier file is touched.
  fs::create_directory(dir / "I05 New.klv");  // the new name is taken by a folder
  std::string error;
  EXPECT_FALSE(vzor::PresetLibrary::SaveUnique(dir.path(), "I05 ", "I05 New", ".klv", {{"name", "New"}}, error));
  EXPECT_EQ(error, "Failed to open file for writing: " + (dir / "I05 New.klv").string() + " (Is a directory)");
  EXPECT_EQ(testsupport::ReadAll(dir / "I05 Old Name.klv"), "{}");
}

}  // namespace
