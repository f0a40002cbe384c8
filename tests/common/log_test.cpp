/*
 * Runs the logger in child processes and then reads, from the parent, the files they leave in a
 * temporary folder. The fixture points TMPDIR at that folder before a child starts, so the child
 * inherits it and opens its log there. The cases cover line format and length, file mode, rotation
 * between runs, a late open and names already taken by a link or FIFO; the last test checks the
 * folder lookup in this process.
 */
#include "common/log.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <regex>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadAll;
using testsupport::RunInChild;

std::vector<std::string> Lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadAll(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const std::string kStamp = R"(\[\d\d:\d\d:\d\d\.\d\d\d\] )";

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("TMPDIR", dir.path().string());
    // With these unset, TMPDIR alone names the folder, whatever the machine running the test has
    // set.
    env.Unset("TEMP");
    env.Unset("TMP");
  }
  // Each run is a fresh process, so the logger opens (and rotates) anew.
  void LogInChild(const std::function<void()>& body) {
    int status = RunInChild(body);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
};

TEST_F(LoggerTest, WritesHeaderAndStampedLines) {
  LogInChild([] {
    vzor::Logger::Instance().Printf("HardwareLink: sent %d bytes to '%s'", 42, "TX81Z");
    vzor::Logger::Instance().Printf("two\nlines");
    // A failed EXPECT in the child would not reach the parent's results, so a mismatch is passed
    // on as exit status 3, which LogInChild rejects.
    if (vzor::Logger::Instance().Path() != vzor::TempFolder("kelvorin.log").string()) _exit(3);
  });
  std::string text = ReadAll(dir / "kelvorin.log");
  std::string path = (dir / "kelvorin.log").string();
  // regex_match must cover the whole file, so stray output fails too. The stamp is written once
  // per Printf: "lines", after the embedded newline, has none.
  EXPECT_TRUE(std::regex_match(text, std::regex(kStamp + R"(===== Kelvorin logger opened \()" + path +
                                                R"(\) =====\n)" + kStamp +
                                                "HardwareLink: sent 42 bytes to 'TX81Z'\n" + kStamp +
                                                "two\nlines\n")))
      << text;
  struct stat st {};
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LoggerTest, CutsLongTextsAt1023Bytes) {
  LogInChild([] { vzor::Logger::Instance().Printf("%s", std::string(2000, 'a').c_str()); });
  std::vector<std::string> lines = Lines(dir / "kelvorin.log");
  ASSERT_EQ(lines.size(), 2u);
  // The limit applies to the text without its stamp: of 2000 characters exactly 1023 remain, and
  // the line still ends.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(kStamp + std::string(1023, 'a'))));
}

TEST_F(LoggerTest, AHeaderNamingAVeryLongFolderStillEndsItsLine) {
  fs::path deep = dir.path();
  // Six levels of 200 characters make a path of over 1200, more than the 1023 bytes a text may
  // have.
  for (int level = 0; level < 6; ++level) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  env.Set("TMPDIR", deep.string());
  LogInChild([] { vzor::Logger::Instance().Printf("next"); });
  std::vector<std::string> lines = Lines(deep / "kelvorin.log");
  // Had the cut taken the header's newline, "next" would share its line and the count would be 1.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("logger opened"), std::string::npos);
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(kStamp + "next")));
}

TEST_F(LoggerTest, KeepsTheLogsOfTheLastTwoRuns) {
  for (int run = 1; run <= 3; ++run) {
    LogInChild([run] { vzor::Logger::Instance().Printf("run %d", run); });
  }
  std::string current = ReadAll(dir / "kelvorin.log");
  std::string previous = ReadAll(dir / "kelvorin-prev.log");
  EXPECT_NE(current.find("] run 3\n"), std::string::npos);
  // Run 2 moves run 1's log to the previous name, and run 3 then replaces it with run 2's.
  EXPECT_NE(previous.find("] run 2\n"), std::string::npos);
  EXPECT_EQ((current + previous).find("run 1"), std::string::npos);
}

TEST_F(LoggerTest, RetriesTheOpenOnTheNextLine) {
  fs::path later = dir / "later";
  env.Set("TMPDIR", later.string());
  LogInChild([&later] {
    // The folder does not exist yet, so the open fails. This text is dropped, not queued: the file
    // later holds just the header and "kept".
    vzor::Logger::Instance().Printf("lost");
    fs::create_directory(later);
    vzor::Logger::Instance().Printf("kept");
  });
  std::vector<std::string> lines = Lines(later / "kelvorin.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("logger opened"), std::string::npos);
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(kStamp + "kept")));
}

TEST_F(LoggerTest, DoesNotFollowAPlantedLinkOrFifo) {
  testsupport::WriteAll(dir / "victim", "precious\n");
  fs::create_symlink(dir / "victim", dir / "kelvorin.log");
  LogInChild([] { vzor::Logger::Instance().Printf("into the link?"); });
  EXPECT_EQ(ReadAll(dir / "victim"), "precious\n");
  EXPECT_TRUE(fs::is_symlink(dir / "kelvorin.log"));
  // The refused link is not rotated away either.
  EXPECT_FALSE(fs::exists(dir / "kelvorin-prev.log"));

  fs::remove(dir / "kelvorin.log");
  // Opening a FIFO for writing normally blocks until a reader appears, and there is none here.
  ASSERT_EQ(mkfifo((dir / "kelvorin.log").c_str(), 0600), 0);
  LogInChild([] { vzor::Logger::Instance().Printf("into the fifo?"); });  // returns instead of blocking
}

TEST(TempFolder, AppendsASeparatorAlways) {
  testsupport::ScopedEnv env;
  env.Unset("TMPDIR");
  env.Set("TEMP", "/t/");
  // The separator is added even after a trailing slash; POSIX resolves the doubled slash like a
  // single one.
  EXPECT_EQ(vzor::TempFolder("kelvorin.log").string(), "/t//kelvorin.log");
  env.Unset("TEMP");
  env.Set("TMP", "/other");
  EXPECT_EQ(vzor::TempFolder("kelvorin-crash.dmp").string(), "/other/kelvorin-crash.dmp");
  env.Unset("TMP");
  EXPECT_EQ(vzor::TempFolder("kelvorin.log").string(), "/tmp/kelvorin.log");
}

}  // namespace
