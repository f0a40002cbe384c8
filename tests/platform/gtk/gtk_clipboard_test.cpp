// The page's clipboard through GTK's CLIPBOARD selection under a virtual X
// server, against xclip in other processes and an owner that never answers.

#include "platform/gtk/gtk_clipboard.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/clipboard.h"
#include "gtk_toolkit.h"
#include "support/child_process.h"

// Xlib last: its macros (None, Bool, Status) would reach the headers above.
#include <X11/Xlib.h>

namespace {

using gtktest::PumpUntil;

class GtkClipboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { toolkit = &gtktest::SharedToolkit(); }
  void SetUp() override {
    if (!testsupport::VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(toolkit->ready);
    ASSERT_EQ(system("command -v xclip >/dev/null"), 0) << "xclip missing (tools/setup.sh installs it)";
    vzor::Clipboard::Install(&service);
    // Each test starts with nobody holding the selection (the server is shared).
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    gtktest::Pump(50);
  }
  void TearDown() override { vzor::Clipboard::Install(nullptr); }

  // xclip with its arguments; the main loop runs while it does, so that a
  // selection we own is served. Its output, or the text it was given.
  std::unique_ptr<testsupport::ChildProcess> Xclip(const std::vector<std::string>& args, const std::string& tag) {
    std::vector<std::string> argv = {"/usr/bin/xclip", "-selection", "clipboard"};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<testsupport::ChildProcess>(argv, testsupport::CurrentEnvironment(), dir.path(),
                                                       dir / (tag + ".out"));
  }
  // Reads for the page; the answers in the order they came.
  void Read() {
    vzor::Clipboard::ReadText(this, [this](const std::string& text) { answers.push_back(text); });
  }

  static gtktest::Toolkit* toolkit;
  testsupport::TempDir dir;
  vzor::gtk::GtkClipboardService service;
  std::vector<std::string> answers;
};
gtktest::Toolkit* GtkClipboard::toolkit = nullptr;

TEST_F(GtkClipboard, TextWrittenByThePageIsReadByAnotherProgram) {
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93";  // "Grüße ✓"
  ASSERT_TRUE(vzor::Clipboard::SetText(text));
  auto xclip = Xclip({"-o"}, "out");
  ASSERT_TRUE(PumpUntil([&] { return xclip->Wait(0); }, 5000));
  EXPECT_EQ(xclip->ExitCode(), 0);
  EXPECT_EQ(xclip->Output(), text);
}

TEST_F(GtkClipboard, ReadsAnswerWithAnotherProgramsTextOrEmptyAndInOrder) {
  // Nothing on the clipboard of a fresh server.
  Read();
  ASSERT_TRUE(PumpUntil([&] { return answers.size() == 1; }, 3000));
  EXPECT_EQ(answers[0], "");

  // xclip owns the selection (in the foreground) until it is taken.
  testsupport::WriteAll(dir / "in.txt", "from xclip \xE2\x82\xAC");
  auto owner = Xclip({"-i", "-quiet", (dir / "in.txt").string()}, "in");
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const Atom clipboard = XInternAtom(x, "CLIPBOARD", False);
  EXPECT_TRUE(PumpUntil([&] { return XGetSelectionOwner(x, clipboard) != None; }, 10000)) << "xclip never took it";
  XCloseDisplay(x);
  Read();
  Read();
  ASSERT_TRUE(PumpUntil([&] { return answers.size() == 3; }, 3000));
  EXPECT_EQ(answers[1], "from xclip \xE2\x82\xAC");
  EXPECT_EQ(answers[2], "from xclip \xE2\x82\xAC");
}

TEST_F(GtkClipboard, AnOwnerThatNeverAnswersGivesEmptyAfterASecondAndLaterReadsKeepTheirOrder) {
  // A second connection takes the selection and never serves a request.
  Display* silent = XOpenDisplay(nullptr);
  ASSERT_NE(silent, nullptr);
  const Window w = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), w, CurrentTime);
  XSync(silent, False);

  const auto start = std::chrono::steady_clock::now();
  Read();
  // The page copies meanwhile: our own text is there at once, but its read
  // waits for the first one's answer.
  PumpUntil([] { return false; }, 100);
  ASSERT_TRUE(vzor::Clipboard::SetText("after"));
  Read();
  ASSERT_TRUE(PumpUntil([&] { return answers.size() == 2; }, 3000));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(answers, (std::vector<std::string>{"", "after"}));
  EXPECT_GE(ms, 950);
  EXPECT_LT(ms, 1500);
  XCloseDisplay(silent);

  Read();
  ASSERT_TRUE(PumpUntil([&] { return answers.size() == 3; }, 3000));
  EXPECT_EQ(answers[2], "after");
}

TEST_F(GtkClipboard, AReadOfAnEditorThatWentAwayAnswersNobody) {
  Display* silent = XOpenDisplay(nullptr);
  ASSERT_NE(silent, nullptr);
  const Window w = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), w, CurrentTime);
  XSync(silent, False);
  Read();
  vzor::Clipboard::Forget(this);
  PumpUntil([] { return false; }, 1300);
  EXPECT_TRUE(answers.empty());
  XCloseDisplay(silent);
}

}  // namespace
