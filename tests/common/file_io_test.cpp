/*
 * Checks what the file helpers return, leave on disk and report on failure: strict JSON reading,
 * raw reads, writes that keep the old file until the new one is whole, writes confined to a
 * folder, comparison, and the JSON write filter. Error texts are mostly compared in full, so their
 * wording is part of what callers may rely on. Each test works in its own TempDir. Resource limits
 * are set in a child process, so that neither the limit nor a killed writer touches the test
 * runner.
 */
#include "common/file_io.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::ReadAll;
using testsupport::TempDir;

// Sorted because directory_iterator promises no order. Comparing the full list also shows stray
// files, such as a temporary left behind.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReadJsonFile, IsStrict) {
  struct Case {
    std::string text;
    bool ok;
  };
  // nested(2) gives "[[]]". The text is well formed at any depth, so only the depth limit can
  // refuse it: 512 levels pass, 513 do not.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // White space may follow the value, but a second value, a comment or a trailing comma may not.
  // The case of 200000 levels needs a reader that fails cleanly instead of exhausting the stack,
  // and the last one is a byte that is not valid UTF-8.
  const Case cases[] = {
      {nested(512), true},
      {nested(513), false},
      {"[\"" + std::string(600, '[') + "\"]", true},  // brackets inside a string do not nest
      {nested(200000), false},
      {"{\"a\": 1}\n \t\r\n", true},
      {"42", true},
      {"{\"a\": 1} {\"b\": 2}", false},
      {"{\"a\": 1} // note", false},
      {"/* note */ {}", false},
      {"[1, 2,]", false},
      {"", false},
      {"\"\xff\"", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    fs::path path = dir / "doc.json";
    testsupport::WriteAll(path, c.text);
    json doc = "untouched";
    std::string error;
    EXPECT_EQ(vzor::ReadJsonFile(path, doc, error), c.ok) << c.text.substr(0, 40);
    if (!c.ok) {
      EXPECT_EQ(error, "Failed to parse JSON: " + path.string());
      // A parse failure overwrites the caller's document with a discarded value, unlike a failure
      // to open the file, which leaves it untouched.
      EXPECT_TRUE(doc.is_discarded());
    }
  }
}

TEST(ReadFiles, ReportOpenFailures) {
  TempDir dir;
  std::string error;
  json doc = "untouched";
  EXPECT_FALSE(vzor::ReadJsonFile(dir / "missing.json", doc, error));
  EXPECT_EQ(error, "Failed to open file: " + (dir / "missing.json").string());
  EXPECT_EQ(doc, "untouched");

  std::vector<uint8_t> bytes{1, 2};
  // A folder must count as a file that cannot be opened, not as an empty one.
  EXPECT_FALSE(vzor::ReadFileBytes(dir.path(), bytes, error));
  EXPECT_EQ(error, "Failed to open file: " + dir.path().string());

  // An empty file is a success with no bytes.
  testsupport::WriteAll(dir / "empty", "");
  EXPECT_TRUE(vzor::ReadFileBytes(dir / "empty", bytes, error));
  EXPECT_TRUE(bytes.empty());

  // The length 5 is passed because the text holds a NUL, where a plain literal would be cut. The
  // line ending must come back as it is, without translation.
  testsupport::WriteAll(dir / "raw", std::string("a\r\n\0b", 5));
  EXPECT_TRUE(vzor::ReadFileBytes(dir / "raw", bytes, error));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', '\r', '\n', 0, 'b'}));
}

// A file larger than the memory the process may have is a read failure, not
// an exception or a crash.
TEST(ReadFiles, AFileTooLargeForMemoryFailsWithTheReadText) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  TempDir dir;
  fs::path path = dir / "huge.syx";
  { std::ofstream(path, std::ios::binary) << "x"; }
  fs::resize_file(path, uintmax_t{1} << 32);  // sparse: takes no disk space
  int status = testsupport::RunInChild([&] {
    // 2 GiB of address space against a file of 4 GiB: the contents cannot fit, however much memory
    // the machine has.
    struct rlimit limit {uintmax_t{1} << 31, uintmax_t{1} << 31};
    setrlimit(RLIMIT_AS, &limit);
    std::string error;
    std::vector<uint8_t> bytes{7};
    json doc = "untouched";
    // The 7 must still be there: a failed read leaves the caller's buffer alone.
    bool bytesFailed = !vzor::ReadFileBytes(path, bytes, error) && error == "Failed to read file: " + path.string() &&
                       bytes == std::vector<uint8_t>{7};
    bool jsonFailed = !vzor::ReadJsonFile(path, doc, error) && error == "Failed to read file: " + path.string();
    // Ends the child at once, without destructors, so its copy of dir does not clean up the folder
    // the parent still uses; the status carries the verdict.
    _exit(bytesFailed && jsonFailed ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(WriteTextFile, WritesTheDocumentForm) {
  TempDir dir;
  // None of the three folders exists yet, so the writer has to create them.
  fs::path path = dir / "a" / "b" / "c" / "doc.json";
  // Keys come out sorted by bytes, so "a" precedes "b" and "z" (0x7a) precedes the key that starts
  // with 0xc3. Valid UTF-8 is written as it is, while the stray 0xff becomes the replacement
  // character, ef bf bd, instead of making the write fail.
  json doc = {{"b", 1}, {"a", {{"\xc3\xa9", "\xc3\xbc"}, {"z", {1, 2.5}}}}, {"bad", "x\xff"}};
  std::string error;
  ASSERT_TRUE(vzor::WriteTextFile(path, doc, error)) << error;
  EXPECT_EQ(ReadAll(path),
            "{\n"
            "  \"a\": {\n"
            "    \"z\": [\n"
            "      1,\n"
            "      2.5\n"
            "    ],\n"
            "    \"\xc3\xa9\": \"\xc3\xbc\"\n"
            "  },\n"
            "  \"b\": 1,\n"
            "  \"bad\": \"x\xef\xbf\xbd\"\n"
            "}\n");
  EXPECT_EQ(Listing(path.parent_path()), std::vector<std::string>{"doc.json"});  // no temporary left
}

TEST(FileWriters, ReportFailuresWithThePartThatFailed) {
  TempDir dir;
  testsupport::WriteAll(dir / "plain", "x");
  fs::create_directory(dir / "folder");
  std::string error;
  const char data[] = "data";

  // A regular file stands where a folder is needed, so the error names the folder that could not
  // be made, not the file to be written.
  EXPECT_FALSE(vzor::WriteFileBytes(dir / "plain" / "sub" / "f.bin", data, 4, error));
  EXPECT_EQ(error, "Failed to create destination folder: " + (dir / "plain" / "sub").string() + " (Not a directory)");

  EXPECT_FALSE(vzor::WriteFileBytes(dir / "folder", data, 4, error));
  EXPECT_EQ(error, "Failed to open file for writing: " + (dir / "folder").string() + " (Is a directory)");

  if (geteuid() != 0) {  // permissions do not stop root
    fs::create_directory(dir / "locked");
    testsupport::WriteAll(dir / "locked" / "old.json", "{}");
    // Mode 0500 forbids new entries in the folder while old.json itself stays writable, so the
    // expected failure is that of a writer that must create a file beside the old one.
    chmod((dir / "locked").c_str(), 0500);
    EXPECT_FALSE(vzor::WriteTextFile(dir / "locked" / "old.json", json::object(), error));
    EXPECT_EQ(error, "Failed to open file for writing: " + (dir / "locked" / "old.json").string() + " (Permission denied)");
    // Without write permission on the folder, its contents could not be removed afterwards.
    chmod((dir / "locked").c_str(), 0700);
    EXPECT_EQ(ReadAll(dir / "locked" / "old.json"), "{}");
  }
}

// A write kept to a folder lands only in it: a link, on the way or final, is
// followed only to a place inside; one leading out is refused, never written
// through.
TEST(FileWriters, WritesKeptToAFolderStayInIt) {
  TempDir dir;
  const fs::path lib = dir / "lib", out = dir / "out";
  fs::create_directories(lib / "sub");
  fs::create_directories(out);
  testsupport::WriteAll(lib / "sub/real.klv", "inside");
  testsupport::WriteAll(out / "victim.klv", "outside");
  fs::create_symlink(lib / "sub/real.klv", lib / "in-link.klv");
  fs::create_symlink(out / "victim.klv", lib / "out-link.klv");
  fs::create_symlink(out / "missing.klv", lib / "dangling.klv");
  fs::create_directory_symlink(out, lib / "out-dir");
  fs::create_directory_symlink(lib / "sub", lib / "in-dir");
  const std::string outside = ": it leads outside " + lib.string();
  struct Case {
    std::string target;  // below dir
    std::string error;   // after the target's path; empty: written
    std::string lands;   // below dir: the file that holds the new bytes
  };
  // The cases run in order on one tree. The dangling link's target does not exist, so the new file
  // takes the place of the link inside lib. "lib/../out" begins with lib as text but resolves
  // outside it, so comparing path prefixes would not be enough.
  const Case cases[] = {
      {"lib/new.klv", "", "lib/new.klv"},
      {"lib/a/b/new.klv", "", "lib/a/b/new.klv"},
      {"lib/in-link.klv", "", "lib/sub/real.klv"},
      {"lib/in-dir/x.klv", "", "lib/sub/x.klv"},
      {"lib/dangling.klv", "", "lib/dangling.klv"},
      {"lib/out-link.klv", outside, ""},
      {"lib/out-dir/x.klv", outside, ""},
      {"lib/../out/x.klv", outside, ""},
      {"lib/ctl\x01.klv", ": a name holds control characters", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    const bool ok = vzor::WriteFileBytes(dir / c.target, "new", 3, error, lib);
    EXPECT_EQ(ok, c.error.empty()) << c.target << ": " << error;
    if (!c.error.empty()) {
      EXPECT_EQ(error, "Refused to write " + (dir / c.target).string() + c.error);
    } else {
      EXPECT_EQ(ReadAll(dir / c.lands), "new") << c.target;
    }
  }
  // Writing through a link that stays inside keeps the link and changes its target; the dangling
  // link has become a regular file.
  EXPECT_TRUE(fs::is_symlink(lib / "in-link.klv"));
  EXPECT_FALSE(fs::is_symlink(lib / "dangling.klv"));
  // Neither x.klv nor missing.klv may have appeared here.
  EXPECT_EQ(Listing(out), std::vector<std::string>{"victim.klv"});
  EXPECT_EQ(ReadAll(out / "victim.klv"), "outside");
  std::string error;
  // The folder itself is not outside, so this is no refusal but the ordinary failure of writing to
  // a folder.
  EXPECT_FALSE(vzor::WriteFileBytes(lib, "new", 3, error, lib));
  EXPECT_EQ(error, "Failed to open file for writing: " + lib.string() + " (Is a directory)");
}

// A write cut short by the file size limit, once failing with EFBIG and once
// killing the writer, must leave the old file whole.
TEST(FileWriters, WriteThatFailsPartWayKeepsTheOldFile) {
  for (bool killed : {false, true}) {
    TempDir dir;
    fs::path path = dir / "bank.klv";
    testsupport::WriteAll(path, "old content");
    int status = testsupport::RunInChild([&] {
      // A write past the size limit raises SIGXFSZ. Its default action kills the process; when it
      // is ignored, the write fails with EFBIG instead.
      signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
      struct rlimit limit {4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      // 256 KiB against a limit of 4096 bytes, so the write is cut after it has begun.
      std::string big(256 * 1024, 'x');
      std::string error;
      bool ok = vzor::WriteFileBytes(path, big.data(), big.size(), error);
      // Reached only when the signal is ignored; the killed run is judged by its signal alone.
      _exit(!ok && error == "Failed to write file: " + path.string() + " (File too large)" ? 0 : 1);
    });
    if (killed) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      // Checked only for the writer that survives: a killed one has no chance to remove its
      // temporary.
      EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"bank.klv"});
    }
    EXPECT_EQ(ReadAll(path), "old content");
  }
}

TEST(FilesEqual, ComparesSizeAndBytes) {
  TempDir dir;
  testsupport::WriteAll(dir / "e1", "");
  testsupport::WriteAll(dir / "e2", "");
  // These files have equal size, 100001 bytes, and differ at most in the last one, so the
  // comparison has to read to the end.
  testsupport::WriteAll(dir / "a", std::string(100000, 'a') + "1");
  testsupport::WriteAll(dir / "b", std::string(100000, 'a') + "2");
  testsupport::WriteAll(dir / "c", std::string(100000, 'a') + "1");
  EXPECT_TRUE(vzor::FilesEqual(dir / "e1", dir / "e2"));
  EXPECT_TRUE(vzor::FilesEqual(dir / "a", dir / "c"));
  EXPECT_FALSE(vzor::FilesEqual(dir / "a", dir / "b"));
  EXPECT_FALSE(vzor::FilesEqual(dir / "e1", dir / "a"));
  // A file that cannot be read equals nothing, not even another missing file.
  EXPECT_FALSE(vzor::FilesEqual(dir / "e1", dir / "missing"));
  EXPECT_FALSE(vzor::FilesEqual(dir / "missing", dir / "missing2"));
}

// The filter is installed as the address of a function, which carries no state, so what it saw is
// kept in static members.
struct FilterCalls {
  static inline int count = 0;
  static inline fs::path target;
};

bool MarkDocument(json& document, const fs::path& target) {
  ++FilterCalls::count;
  FilterCalls::target = target;
  document["meta"] = {{"tags", {"kept"}}};
  return true;
}

TEST(WriteJsonFile, PassesEveryDocumentThroughTheWriteFilter) {
  // The filter applies to the whole process, so the previous one is kept and put back once the
  // writes are done.
  vzor::JsonWriteFilter previous = vzor::GetJsonWriteFilter();
  vzor::SetJsonWriteFilter(&MarkDocument);
  TempDir dir;
  json doc = {{"name", "Pad"}};
  std::string error;
  ASSERT_TRUE(vzor::WriteJsonFile(dir / "pad.klv", doc, error));
  ASSERT_TRUE(vzor::WriteTextFile(dir / "plain.json", doc, error));
  vzor::SetJsonWriteFilter(previous);

  EXPECT_EQ(FilterCalls::count, 1);  // WriteTextFile does not filter
  EXPECT_EQ(FilterCalls::target, dir / "pad.klv");
  EXPECT_EQ(json::parse(ReadAll(dir / "pad.klv"))["meta"]["tags"], json({"kept"}));
  // The filter changes the document it is given, so WriteJsonFile has to hand it a copy.
  EXPECT_FALSE(doc.contains("meta"));  // the caller's document stays as it was
  EXPECT_FALSE(json::parse(ReadAll(dir / "plain.json")).contains("meta"));
}

}  // namespace
