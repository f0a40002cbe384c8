// Links, the manual and forwarded keys from the page, with the desktop's
// opener replaced through PATH by a script that records its arguments.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "editor/clipboard.h"
#include "editor/message_tags.h"
#include "plugin/plugin_fixture.h"
#include "support/log_mark.h"
#include "support/temp_env.h"

namespace vzor {
namespace {

namespace fs = std::filesystem;

class DesktopRequests : public ::testing::Test {
 protected:
  // The plug-in in p_ is already constructed when this runs, so the PATH and data folders set here
  // count for what it looks up later, while handling a message.
  void SetUp() override {
    fs::create_directories(dir_.path() / "bin");
    const fs::path opener = dir_.path() / "bin" / "xdg-open";
    // One line per run: the number of arguments, then each in brackets.
    // The line is written in one append, as openers of two links run at once.
    testsupport::WriteAll(opener, "#!/bin/sh\nline=\"$#\"; for a in \"$@\"; do line=\"$line [$a]\"; done; "
                                  "printf '%s\\n' \"$line\" >> '" + Runs().string() + "'\n");
    // A file written as plain text normally has no execute bit, and a PATH search passes over
    // files that cannot be run.
    chmod(opener.c_str(), 0755);
    // The bin folder comes first so that the script is found before any xdg-open of the system.
    env_.Set("PATH", (dir_.path() / "bin").string() + ":/usr/bin:/bin");
    // Two data folders in search order. Neither exists until a test creates it, so a file put only
    // under b shows that the search goes on past a.
    env_.Set("XDG_DATA_DIRS", (dir_.path() / "a").string() + ":" + (dir_.path() / "b").string());
  }
  fs::path Runs() const { return dir_.path() / "runs.txt"; }
  void Send(int tag, const std::string& text) {
    p_.plug().OnMessage(tag, -1, static_cast<int>(text.size()), text.empty() ? nullptr : text.data());
  }
  // The recorded runs once `count` lines are there (or what there is after
  // a generous wait).
  std::string WaitForRuns(size_t count) {
    // The opener runs as a process of its own, so its output is polled every 20 ms for up to 10
    // seconds. Newlines are counted because each ends one complete run. On a timeout the caller
    // gets the partial text and its own expectation fails.
    std::string runs;
    for (int waited = 0; waited < 10000; waited += 20) {
      runs = testsupport::ReadAll(Runs());
      if (static_cast<size_t>(std::count(runs.begin(), runs.end(), '\n')) >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return runs;
  }
  void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    testsupport::WriteAll(file, "%PDF");
  }

  // Members are destroyed in reverse order: the plug-in goes first, while the environment settings
  // and the folder still exist.
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
  test::PluginHost p_;
};

TEST_F(DesktopRequests, OnlyWebLinksOpenAsOneArgument) {
  test::LogMark log;
  for (const char* refused : {"HTTPS://x", "ftp://x", "javascript:alert(1)", "https:/", "http:/"})
    Send(MsgTag::kOpenUrl, refused);
  EXPECT_EQ(log.CountStartingWith("OnMessage[OpenUrl]: rejected non-http(s) url"), 5u);
  Send(MsgTag::kOpenUrl, "https://example.com/a?b=c");
  EXPECT_EQ(WaitForRuns(1), "1 [https://example.com/a?b=c]\n");
  Send(MsgTag::kOpenUrl, "http://");
  Send(MsgTag::kOpenUrl, "https://x; touch y");
  // Two openers may finish in either order, so the lines are searched for instead of comparing the
  // whole file. Three lines are awaited because the first link's run is still recorded.
  const std::string runs = WaitForRuns(3);
  EXPECT_NE(runs.find("1 [http://]\n"), std::string::npos) << runs;
  EXPECT_NE(runs.find("1 [https://x; touch y]\n"), std::string::npos) << runs;
  // Had a shell split the link at the semicolon, "touch y" would have left a file behind.
  EXPECT_FALSE(fs::exists("y"));
  EXPECT_FALSE(fs::exists(dir_.path() / "y"));
}

TEST_F(DesktopRequests, TheManualInTheLanguageAskedFromTheFirstPlaceThatHasIt) {
  test::LogMark log;
  Send(MsgTag::kOpenManualPdf, "");
  EXPECT_TRUE(log.Has("OnMessage[OpenManualPdf]: manual PDF not found (Kelvorin-Manual-en.pdf)"));

  // The English manual lies in both Documents and b, the Japanese one in Documents only. "jaXX"
  // therefore opens the Documents copy, while "de", which has no manual, falls back to English and
  // takes the copy in b, as the data folders come before Documents.
  const fs::path docs = fs::path(test::PrivateFolders().path()) / "Documents" / "Kelvorin";
  Touch(docs / "Kelvorin-Manual-en.pdf");
  Touch(dir_.path() / "b" / "kelvorin" / "Kelvorin-Manual-en.pdf");
  Touch(docs / "Kelvorin-Manual-ja.pdf");
  Send(MsgTag::kOpenManualPdf, "jaXX");
  Send(MsgTag::kOpenManualPdf, "de");
  const std::string runs = WaitForRuns(2);
  EXPECT_NE(runs.find("1 [" + (docs / "Kelvorin-Manual-ja.pdf").string() + "]"), std::string::npos) << runs;
  EXPECT_NE(runs.find("1 [" + (dir_.path() / "b" / "kelvorin" / "Kelvorin-Manual-en.pdf").string() + "]"),
            std::string::npos)
      << runs;
  // This folder comes from PrivateFolders and not from dir_, so the test removes it itself; a
  // manual left here could be found by a later test that expects none.
  fs::remove_all(docs);
}

TEST_F(DesktopRequests, KeyEventsOfTheWrongTypesSayNothing) {
  test::LogMark log;
  Send(MsgTag::kForwardKeyEvent, R"({"type":"keydown","code":"KeyA","keyCode":"65"})");
  Send(MsgTag::kForwardKeyEvent, R"({"type":3,"code":"KeyA"})");
  Send(MsgTag::kForwardKeyEvent, R"({"type":"keyup","code":"KeyA"})");
  EXPECT_EQ(log.CountStartingWith("KeyFwd"), 0u);
  // A well-formed keydown does log, which shows that the silence above comes from the messages and
  // not from the log capture.
  Send(MsgTag::kForwardKeyEvent, R"({"type":"keydown","code":"Comma","keyCode":188,"ctrlKey":true})");
  EXPECT_TRUE(log.Has("KeyFwd: host=0 mode=send code=Comma"));
}

// A clipboard whose owner answers when the test says.
struct SlowClipboard final : ClipboardService {
  // SetText keeps the last text written. ReadText only queues the callback, so the test decides
  // when, and with what text, each read is answered.
  std::string text;
  std::vector<std::function<void(const std::string&)>> waiting;
  bool SetText(const std::string& t) override {
    text = t;
    return true;
  }
  void ReadText(std::function<void(const std::string&)> done) override { waiting.push_back(std::move(done)); }
};

TEST(ClipboardRequests, EveryReadIsAnsweredOnceWhenTheClipboardAnswersAndNeverAfterTheEditorWent) {
  SlowClipboard clipboard;
  Clipboard::Install(&clipboard);
  {
    test::PluginHost p;
    p.host().OpenEditor(false);
    p.host().ClearRecordings();
    // The literal is split before "e" because that letter is a hex digit and would be taken into
    // the \x9F escape. The text is 7 bytes long for 5 letters, so a size counted in letters would
    // cut it short.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e";
    p.plug().OnMessage(MsgTag::kClipboardWrite, -1, static_cast<int>(text.size()), text.data());
    EXPECT_EQ(clipboard.text, text);
    p.plug().OnMessage(MsgTag::kClipboardReadRequest, -1, 0, nullptr);
    p.plug().OnMessage(MsgTag::kClipboardReadRequest, -1, 0, nullptr);
    EXPECT_TRUE(p.host().Scripts().empty());  // nothing until the clipboard answers
    ASSERT_EQ(clipboard.waiting.size(), 2u);
    clipboard.waiting[0](clipboard.text);
    clipboard.waiting[1]("");
    // The second read was answered with an empty text and still gets its script, so the page is
    // not left waiting.
    EXPECT_EQ(p.host().Scripts(),
              (std::vector<std::string>{kit::EditorDelegate::MakeArbitraryMsgScript(217, static_cast<int>(text.size()), text.data()),
                                        "SAMFD(217, 0, '')"}));
    // This read is left open on purpose when the block ends and destroys the plug-in.
    p.plug().OnMessage(MsgTag::kClipboardReadRequest, -1, 0, nullptr);
  }
  // The plug-in is gone; its read's late answer reaches nobody.
  ASSERT_EQ(clipboard.waiting.size(), 3u);
  clipboard.waiting[2]("late");
  // The installed pointer refers to a local object, so it is taken back before that object goes
  // out of scope.
  Clipboard::Install(nullptr);
}

}  // namespace
}  // namespace vzor
