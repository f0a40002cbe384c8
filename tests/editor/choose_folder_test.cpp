/*
 * Runs folder requests through ChooseFolderForAction on a real temporary directory tree, with
 * scripted dialogs answering for the user. A folder inside the library is taken without asking and
 * created if needed, while a missing, relative, non-string or outside one opens the dialog, whose
 * answer becomes the result. An empty status means success; a file where the folder should be
 * gives an error and no dialog.
 */
#include "editor/choose_folder.h"

#include <gtest/gtest.h>

#include "support/scripted_file_dialogs.h"
#include "support/temp_env.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;

TEST(ChooseFolderForAction, PageFoldersAreTakenOnlyInsideTheLibrary) {
  testsupport::TempDir dir;
  const fs::path library = dir / "Library", outside = dir / "Elsewhere";
  fs::create_directories(library / "Exports");
  fs::create_directories(outside);
  // Spelled out, a path through this link lies inside the library, but it resolves to the outside
  // folder, so comparing the text alone would accept it.
  fs::create_symlink(outside, library / "Exports" / "link");
  testsupport::WriteAll(library / "file.klv", "{}");
  const fs::path picked = dir / "Picked";
  fs::create_directories(picked);

  const struct {
    const char* what;
    nlohmann::json request;
    bool dialog;             // the folder dialog opens (and answers with picked)
    const char* status;
    fs::path chosen;
  } cases[] = {
      {"missing", nlohmann::json::object(), true, "", picked},
      {"empty", {{"folder", ""}}, true, "", picked},
      {"relative", {{"folder", "rel/dir"}}, true, "", picked},
      {"not a string", {{"folder", 7}}, true, "", picked},
      {"new folder inside", {{"folder", (library / "Exports" / "New" / "Deep").string()}}, false, "",
       library / "Exports" / "New" / "Deep"},
      {"outside", {{"folder", outside.string()}}, true, "", picked},
      {"dot-dot out", {{"folder", (library / ".." / "Escape").string()}}, true, "", picked},
      {"through a link", {{"folder", (library / "Exports" / "link" / "sub").string()}}, true, "", picked},
      {"a file inside", {{"folder", (library / "file.klv").string()}}, false, "error", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScriptedFileDialogs dialogs;
    dialogs.Queue(picked.string());
    fs::path chosen;
    EXPECT_EQ(ChooseFolderForAction(c.request, "folder", "Export to", library, library, nullptr, chosen), c.status);
    EXPECT_EQ(chosen, c.chosen);
    // Has to end the test on a mismatch, because the checks below index the first dialog.
    ASSERT_EQ(dialogs.Dialogs().size(), c.dialog ? 1u : 0u);
    if (c.dialog) {
      EXPECT_TRUE(dialogs.Dialogs()[0].folder);
      EXPECT_EQ(dialogs.Dialogs()[0].title, "Export to");
      EXPECT_EQ(dialogs.Dialogs()[0].startFolder, library.string());
    }
  }
  // The accepted folder was created along with its missing parent, and the refused paths left
  // nothing on disk.
  EXPECT_TRUE(fs::is_directory(library / "Exports" / "New" / "Deep"));
  EXPECT_FALSE(fs::exists(dir / "Escape"));
  EXPECT_FALSE(fs::exists(outside / "sub"));

  testsupport::ScriptedFileDialogs cancelling;
  cancelling.Queue(std::nullopt);
  fs::path chosen;
  EXPECT_EQ(ChooseFolderForAction({{"folder", "rel"}}, "folder", "", library, library, nullptr, chosen), "cancelled");
  EXPECT_TRUE(chosen.empty());
}

}  // namespace
}  // namespace vzor
