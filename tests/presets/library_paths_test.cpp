// Preset references, the inside test, file entries and the folder scan.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_replace.h"
#include "presets/preset_library.h"
#include "support/log_mark.h"
#include "private_folders.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using vzor::PresetLibrary::ResolveRelative;

void Touch(const fs::path& path, const std::string& text = "{}") {
  fs::create_directories(path.parent_path());
  testsupport::WriteAll(path, text);
}

// Sorted because the scan returns entries in directory listing order, which differs between file
// systems.
std::vector<std::string> Relative(const std::vector<vzor::ScanEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.relativePath);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(PresetReferences, ResolveRelativeRefusesWhatLeavesTheBase) {
  const fs::path base = "/lib/Voices";
  // The explicit length of 8 keeps the NUL inside the string; without it the text would end at
  // "Fat".
  const std::string withNul("Fat\0.klv", 8);
  // "Bass/.." is refused although it leads back to the base, and "./" because it names the base
  // and no file below it. Backslash forms are refused where they would climb or be absolute
  // elsewhere.
  for (const std::string& bad : {std::string(), withNul, std::string("../x.klv"), std::string("Bass/../x.klv"),
                                 std::string("Bass/.."), std::string("..\\x.klv"), std::string("/elsewhere/x.klv"),
                                 std::string("\\x.klv"), std::string("C:/x.klv"), std::string("C:\\x.klv"),
                                 std::string("//srv/x.klv"), std::string("./")}) {
    // A marker value: a refused reference has to leave the output path as it was.
    fs::path out = "untouched";
    EXPECT_FALSE(ResolveRelative(bad, base, out)) << bad;
    EXPECT_EQ(out, "untouched");
  }
  // Dot parts and doubled slashes are folded away. A colon or backslash alone is no reason to
  // refuse: "C:x.klv" has no slash after the colon, so it is taken as a plain file name.
  const std::pair<std::string, std::string> good[] = {{"Bass/./Fat//Sub.klv", "/lib/Voices/Bass/Fat/Sub.klv"},
                                                      {"C:x.klv", "/lib/Voices/C:x.klv"},
                                                      {"AC\\DC.klv", "/lib/Voices/AC\\DC.klv"},
                                                      {"Bass: deep.klv", "/lib/Voices/Bass: deep.klv"}};
  for (const auto& [reference, expected] : good) {
    fs::path out;
    EXPECT_TRUE(ResolveRelative(reference, base, out)) << reference;
    EXPECT_EQ(out, expected);
  }
}

// The text of "Shared/x.klv" stays below the base, so a check of the text alone would accept it.
// It is refused because the link leads to a folder outside, while "Favs" leads to another folder
// inside and is accepted.
TEST(PresetReferences, KindFolderResolutionFollowsLinks) {
  testsupport::TempDir dir;
  const fs::path voices = dir / "lib/Voices";
  Touch(voices / "Bass/Fat.klv");
  Touch(dir / "outside/x.klv");
  fs::create_directory_symlink(dir / "outside", voices / "Shared");
  fs::create_directory_symlink(voices / "Bass", voices / "Favs");
  fs::path out;
  EXPECT_FALSE(vzor::PresetLibrary::ResolveVoicePath("Shared/x.klv", voices, out));
  EXPECT_FALSE(vzor::PresetLibrary::ResolvePerformancePath("../outside/x.klv", voices, out));
  ASSERT_TRUE(vzor::PresetLibrary::ResolveVoicePath("Favs/Fat.klv", voices, out));
  // The path keeps the link's name and is not rewritten to Bass/Fat.klv, where the link leads.
  EXPECT_EQ(out, voices / "Favs/Fat.klv");
  // The kind folder itself on another disk.
  fs::create_directory_symlink(dir / "outside", dir / "lib/Linked");
  // The base may be a link too: the file has to be inside the folder that the base leads to, not
  // below the spelled path.
  EXPECT_TRUE(vzor::PresetLibrary::ResolveVoicePath("x.klv", dir / "lib/Linked", out));
}

TEST(PresetReferences, EnsurePresetExtension) {
  // An extension that matches in another case is kept, and a different one is replaced. A file
  // named just ".klv" has no extension by the rules of std::filesystem, so one is added; "x." has
  // the extension "." and that is replaced.
  const std::pair<const char*, const char*> cases[] = {
      {"/l/Pad", "/l/Pad.klv"},   {"/l/Pad.KLV", "/l/Pad.KLV"}, {"/l/Pad.old", "/l/Pad.klv"},
      {"/l/.klv", "/l/.klv.klv"}, {"/l/x.", "/l/x.klv"},         {"/l/Bass: deep", "/l/Bass: deep.klv"}};
  for (const auto& [in, expected] : cases) {
    fs::path path = in;
    vzor::PresetLibrary::EnsurePresetExtension(path, true);
    EXPECT_EQ(path, expected) << in;
  }
  // With false the Performance extension is wanted, so even a voice extension is replaced.
  fs::path performance = "/l/Split.klv";
  vzor::PresetLibrary::EnsurePresetExtension(performance, false);
  EXPECT_EQ(performance, "/l/Split.klp");
}

TEST(PresetReferences, FileEntriesInsideAndOutside) {
  testsupport::TempDir dir;
  const fs::path voices = dir / "Voices";
  Touch(voices / "Bass/Fat.klv");
  Touch(dir / "Voices2/Other.klv");
  EXPECT_EQ(vzor::PresetLibrary::FileEntryJson(voices / "Bass/Fat.klv", voices),
            nlohmann::json({{"name", "Fat"}, {"path", "Bass/Fat.klv"}}));
  // "Voices2" begins with the text "Voices", so comparing path strings by prefix would wrongly
  // count this file as inside. Outside files carry their full path and the isExternal flag.
  const fs::path sibling = dir / "Voices2/Other.klv";
  EXPECT_EQ(vzor::PresetLibrary::FileEntryJson(sibling, voices),
            nlohmann::json({{"name", "Other"}, {"path", sibling.string()}, {"isExternal", true}}));
  fs::path relative;
  // The root counts as inside itself, with "." as its relative path.
  EXPECT_TRUE(vzor::PresetLibrary::IsInsideRoot(voices, voices, relative));
  EXPECT_EQ(relative, ".");
  // A "\" is a byte of the name here, never a separator.
  Touch(voices / "AC\\DC.klv");
  EXPECT_EQ(vzor::PresetLibrary::FileEntryJson(voices / "AC\\DC.klv", voices)["path"], "AC\\DC.klv");
}

TEST(PresetScan, FindsPresetFilesBreadthFirstAndReadsEachFolderOnce) {
  testsupport::TempDir dir;
  const fs::path voices = dir / "Voices";
  Touch(voices / "X.KLV");
  // A name made of the extension alone has no extension, so this file must not be listed.
  Touch(voices / ".klv");
  Touch(voices / "notes.txt");
  Touch(voices / "Bass/Fat.klv");
  Touch(dir / "outside/Stolen.klv");
  fs::create_directory_symlink(voices / "Bass", voices / "Again");  // Bass reached twice
  fs::create_directories(voices / "A");
  fs::create_directories(voices / "B");
  fs::create_directory_symlink(voices / "B", voices / "A/toB");  // two links at each other
  fs::create_directory_symlink(voices / "A", voices / "B/toA");
  fs::create_directory_symlink(dir / "outside", voices / "Out");  // leads out of the start folder
  // A link to a single file outside is left out as well, not just a link to a folder.
  fs::create_symlink(dir / "outside/Stolen.klv", voices / "Stolen.klv");
  const auto found = Relative(vzor::PresetLibrary::ScanFolder(voices, {".klv"}));
  // X.KLV and one path to Fat.klv. Bass and Again are the same folder, so the second way in adds
  // nothing, and the loop between A and B ends for the same reason.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1], "X.KLV");
  // Which of the two names wins depends on the order in which the directory lists them.
  EXPECT_TRUE(found[0] == "Bass/Fat.klv" || found[0] == "Again/Fat.klv") << found[0];
}

TEST(PresetScan, StopsAfter4096FoldersInBreadthFirstOrder) {
  // Thousands of folders: made in memory where the machine has it.
  testsupport::ScopedEnv env;
  // Set before dir is constructed, so that the temporary folder can be placed there.
  if (access("/dev/shm", W_OK) == 0) env.Set("TMPDIR", "/dev/shm");
  testsupport::TempDir dir;
  // 4097 folders: the start folder and 4096 children, one of which also has
  // a child. Breadth first, the grandchild comes after every child, and the
  // limit leaves out the child read last (which one is the listing's order).
  const fs::path root = dir / "Voices";
  mkdir(root.c_str(), 0755);
  for (int a = 0; a < 4096; ++a) {
    const fs::path child = root / std::to_string(a);
    mkdir(child.c_str(), 0755);
    close(open((child / "x.klv").c_str(), O_CREAT | O_WRONLY, 0644));
  }
  mkdir((root / "0/deep").c_str(), 0755);
  close(open((root / "0/deep/x.klv").c_str(), O_CREAT | O_WRONLY, 0644));
  const auto found = vzor::PresetLibrary::ScanFolder(root, {".klv"});
  // The start folder uses one of the 4096 reads and holds no preset itself, which leaves 4095
  // children with one file each.
  EXPECT_EQ(found.size(), 4095u);
  // A depth-first scan could reach 0/deep within the limit, so its absence shows the order.
  for (const auto& entry : found) EXPECT_EQ(entry.relativePath.find("deep"), std::string::npos);
}

TEST(PresetScan, SkipsWhatCannotBeListedOrNamed) {
  testsupport::TempDir dir;
  const fs::path root = dir / "Voices";
  Touch(root / "ok.klv");
  // The byte 0xff never occurs in UTF-8. This file and the folder below, with 0xfe, are the two
  // items counted in the log line.
  Touch(root / std::string("bad\xff.klv"));
  fs::create_directories(root / std::string("dir\xfe"));
  Touch(root / "Locked/hidden.klv");
  vzor::test::LogMark mark;
  auto found = Relative(vzor::PresetLibrary::ScanFolder(root, {".klv"}));
  EXPECT_EQ(found, (std::vector<std::string>{"Locked/hidden.klv", "ok.klv"}));
  EXPECT_TRUE(mark.Has("PresetLibrary: left out 2 item(s) whose names are not UTF-8"));
  // A regular file where a folder was, and a start folder that is gone.
  fs::remove_all(root / "Locked");
  Touch(root / "Locked");
  // The file named Locked has no preset extension, so it is neither entered as a folder nor
  // listed.
  EXPECT_EQ(Relative(vzor::PresetLibrary::ScanFolder(root, {".klv"})), (std::vector<std::string>{"ok.klv"}));
  EXPECT_TRUE(vzor::PresetLibrary::ScanFolder(dir / "missing", {".klv"}).empty());
}

// A save killed part-way leaves its hidden temporary file; the next listing
// removes it once its writer is gone, and nothing else.
TEST(PresetScan, RemovesTemporaryFilesOfSavesWhoseWriterIsGone) {
  testsupport::TempDir dir;
  const fs::path root = dir / "Voices";
  Touch(root / "Bass/Fat.klv", "old");
  const int status = testsupport::RunInChild([&] {
    // The default action kills the process. If the signal were ignored, the write would return an
    // error and the save could clean up after itself.
    signal(SIGXFSZ, SIG_DFL);
    // A limit of 4096 bytes against 256 KiB of content stops the child in the middle of writing.
    struct rlimit limit {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(256 * 1024, 'x');
    vzor::platform::ReplaceFileContents(root / "Bass/Fat.klv", big.data(), big.size());
  });
  // Stops here if the child ended in another way, since the rest needs the file it left behind.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root / "Bass")) left.push_back(entry.path().filename().string());
  ASSERT_EQ(left.size(), 2u);  // the old file and the temporary one
  // Directory order is unspecified, so the temporary file is found as the one that is not Fat.klv.
  const std::string killed = left[0] == "Fat.klv" ? left[1] : left[0];
  const pid_t gone = fork();  // a process that has ended and been reaped
  // Leaves without running the rest of the test or any exit handlers in the child.
  if (gone == 0) _exit(0);
  // Until it is reaped, an ended child still holds its process number and could pass for a living
  // writer.
  waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string live = std::to_string(getpid());
  // Near misses that have to stay, in order: a writer still running (this process), a last part
  // that is no number, one number too few, no leading dot, and one number too many.
  const std::vector<std::string> kept = {".Pad.klv.tmp-" + live + "-1-2", ".Pad.klv.tmp-" + dead + "-1-x",
                                         ".notes.tmp-" + dead + "-1", "Pad.klv.tmp-" + dead + "-1-2",
                                         ".Pad.klv.tmp-" + dead + "-1-2-3"};
  for (const std::string& name : kept) Touch(root / name);
  // A full match in a sub-folder, to show that the clean-up reaches every folder scanned here and
  // not just the root.
  Touch(root / "Lead" / (".Pad.klv.tmp-" + dead + "-7-99"));

  vzor::test::LogMark mark;
  EXPECT_EQ(Relative(vzor::PresetLibrary::ScanFolder(root, {".klv"})), (std::vector<std::string>{"Bass/Fat.klv"}));
  // The two are the file left by the killed child in Bass and the one made by hand in Lead.
  EXPECT_TRUE(mark.Has("PresetLibrary: removed 2 temporary file(s) of interrupted saves"));
  EXPECT_FALSE(fs::exists(root / "Bass" / killed)) << killed;
  EXPECT_FALSE(fs::exists(root / "Lead" / (".Pad.klv.tmp-" + dead + "-7-99")));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(root / name)) << name;
  // The interrupted save wrote to its temporary file, so the preset still has its earlier content.
  EXPECT_EQ(testsupport::ReadAll(root / "Bass/Fat.klv"), "old");
}

TEST(PresetScan, UnreadableFolderContributesNothingToAnUnprivilegedUser) {
  testsupport::TempDir dir;
  const fs::path root = dir / "Voices";
  Touch(root / "ok.klv");
  Touch(root / "Locked/hidden.klv");
  fs::permissions(root / "Locked", fs::perms::none);
  // The other user needs to pass through each folder down to the root. Otherwise the scan would
  // fail at the start and ok.klv would be missing too.
  for (const fs::path& p : {dir.path().parent_path(), dir.path(), root, root / "ok.klv"}) chmod(p.c_str(), 0755);
  int status = testsupport::RunInChild([&] {
    // Root can read a folder whatever its permissions, so the child gives up root first. Exit code
    // 3 tells a failed switch from a wrong listing, which gives 1.
    if (getuid() == 0 && setuid(65534) != 0) _exit(3);
    auto found = Relative(vzor::PresetLibrary::ScanFolder(root, {".klv"}));
    _exit(found == std::vector<std::string>{"ok.klv"} ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
