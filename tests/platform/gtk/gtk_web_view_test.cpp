/*
 * Drives the GTK web view with real WebKit processes under a virtual X server and checks its
 * messages, script results, process start, file access and frame filtering. The fixture's tests
 * share one toolkit, and loads, messages and results arrive while RunUntil iterates the main loop
 * on the test's own thread. The view reports to a Recorder, whose fields the tests poll as their
 * conditions. Tests about what happens before the toolkit or the first view exists run in a child
 * process and report through its exit code.
 */
#include "platform/gtk/gtk_web_view.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.h"
#include "kit/editor_delegate.h"
#include "support/child_process.h"
#include "support/isolated_home.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;

// One X server, home and toolkit for the whole process: GTK and WebKit
// initialise once.
struct Toolkit {
  testsupport::IsolatedHome& home = testsupport::ProcessHome();
  testsupport::ScopedEnv env;
  std::unique_ptr<testsupport::VirtualDisplay> display;
  bool ready = false;
  Toolkit() {
    // Each early return leaves ready false, which the fixture turns into a failed assertion, or
    // into a skip where there is no Xvfb at all.
    if (!testsupport::VirtualDisplay::Available()) return;
    display = std::make_unique<testsupport::VirtualDisplay>();
    if (!display->Running()) return;
    // GTK takes the display and its folders from the environment, so this has to come before
    // gtk_init_check.
    home.Apply(env, display->Name());
    // A child process receives its environment when it is spawned, so the variables must be set
    // before WebKit starts one.
    vzor::gtk::PrepareWebProcessEnvironment();
    ready = gtk_init_check(nullptr, nullptr);
  }
};
// The attempt is made once: if it fails, later callers get the same object with ready still false.
Toolkit& TheToolkit() {
  static Toolkit* toolkit = new Toolkit();  // lives until exit, as GTK does
  return *toolkit;
}

// A top-level window with an event box inside it. The box, not the window, is handed out as the
// toolkit handle, so the view has a container to live in.
class FakeWindow final : public kit::NativeWindow {
 public:
  FakeWindow() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_widget_show_all(window);
  }
  // Destroying the top-level window destroys the box and whatever is still inside it, so a view
  // must be released first.
  ~FakeWindow() override { gtk_widget_destroy(window); }
  // The comma expression sets both outputs and then yields true.
  bool GetClientSize(int& w, int& h) const override { return w = 400, h = 300, true; }
  float GetScale() const override { return 1.0f; }
  void ResizeClient(int, int) override {}
  void SetMinClientSize(int, int) override {}
  bool IsMinimized() const override { return false; }
  void* GetToolkitHandle() const override { return box; }
  GtkWidget* window;
  GtkWidget* box;
};

// Keeps what the view reports, in order of arrival. A null message is stored as "(null)", since a
// std::string cannot be built from a null pointer.
struct Recorder final : kit::WebViewClient {
  std::vector<std::string> messages;
  int loads = 0;
  void OnWebViewReady() override {}
  void OnWebContentLoaded() override { ++loads; }
  void OnMessageFromWebView(const char* json) override { messages.emplace_back(json ? json : "(null)"); }
};

// Tests the condition before the first iteration, so one that already holds returns at once
// without running the main loop. A condition that is always false turns the call into a plain wait
// of timeoutMs with the loop running, which several tests use to give unwanted events time to show
// up.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Handles whatever is ready without blocking; the short sleep after it leaves time for the web
    // processes without spinning.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The script's result as the view reports it; "(none)" for no result.
std::optional<std::string> Evaluate(kit::WebView& view, const std::string& script) {
  std::optional<std::string> result;
  // Two kinds of absence are kept apart: "(none)" means the callback came with null, while an
  // empty optional means it did not come before the timeout.
  view.EvaluateScript(script, [&](const char* r) { result = r ? r : "(none)"; });
  if (!RunUntil([&] { return result.has_value(); })) return std::nullopt;
  return result;
}

class GtkWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(TheToolkit().ready);
    window_ = std::make_unique<FakeWindow>();
    view_ = vzor::gtk::MakeGtkWebView(window_.get(), client_);
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    // The view sits inside the window's box, so it goes before the window.
    view_.reset();
    window_.reset();
  }
  // Declared ahead of the view that reports to it, so it is destroyed after it.
  Recorder client_;
  std::unique_ptr<FakeWindow> window_;
  std::unique_ptr<kit::WebView> view_;
};

TEST_F(GtkWebViewTest, PageMessagesAndScriptResults) {
  view_->LoadHTML(
      "<html><body><script>"
      "window.webkit.messageHandlers.callback.postMessage({msg: 'SPVFUI', paramIdx: 3, value: 0.5});"
      "window.webkit.messageHandlers.callback.postMessage('plain text');"
      "</script></body></html>");
  // Waits for both, so the test does not depend on whether the messages or the load report comes
  // first.
  ASSERT_TRUE(RunUntil([&] { return client_.messages.size() >= 2 && client_.loads >= 1; }));
  // An object arrives as JSON text. Comparing parsed values leaves spacing and key order out of
  // it.
  EXPECT_EQ(nlohmann::json::parse(client_.messages[0]), nlohmann::json::parse(R"({"msg":"SPVFUI","paramIdx":3,"value":0.5})"));
  EXPECT_EQ(client_.messages[1], "plain text");

  EXPECT_EQ(Evaluate(*view_, "6*7"), "42");
  // A script result is JSON, so a string keeps its quotes, unlike the string message above, which
  // arrives bare.
  EXPECT_EQ(Evaluate(*view_, "'a' + 'b'"), "\"ab\"");
  EXPECT_EQ(Evaluate(*view_, "undefined"), "(none)");
  // A script of 2 MB, as a whole page state would be.
  const std::string big = "var s = '" + std::string(2 << 20, 'x') + "'; s.length";
  // 2 << 20 is 2097152, the number of x characters; the length is the script's last expression and
  // therefore its result.
  EXPECT_EQ(Evaluate(*view_, big), std::to_string(2 << 20));
  // A script that throws has no result.
  EXPECT_EQ(Evaluate(*view_, "throw new Error('no')"), "(none)");
}

// The environment of each of this process's web processes, one "NAME=value" each.
std::vector<std::vector<std::string>> WebProcessEnvironments() {
  std::vector<std::vector<std::string>> found;
  // Linux cuts a process name to 15 characters, hence the missing last letter of WebKitWebProcess.
  for (const pid_t web : testsupport::ChildrenNamed(getpid(), "WebKitWebProces")) {
    // The kernel gives the environment as it was when the process started, with a zero byte after
    // each entry, which is why getline splits on that byte.
    std::istringstream environ(testsupport::ReadAll(fs::path("/proc") / std::to_string(web) / "environ"));
    std::vector<std::string> vars;
    for (std::string var; std::getline(environ, var, '\0');) vars.push_back(var);
    found.push_back(vars);
  }
  return found;
}

TEST_F(GtkWebViewTest, TheWebProcessOptimisesOnlyCodeThatStaysHot) {
  view_->LoadHTML("<html><body>x</body></html>");
  ASSERT_TRUE(RunUntil([&] { return client_.loads >= 1; }));
  const auto environments = WebProcessEnvironments();
  // Without this check the loop below would pass when no process was found.
  ASSERT_FALSE(environments.empty());
  for (const auto& vars : environments) {
    for (const char* var : {"JSC_thresholdForOptimizeAfterWarmUp=20000", "JSC_thresholdForOptimizeAfterLongWarmUp=20000",
                            "JSC_thresholdForOptimizeSoon=20000"})
      EXPECT_NE(std::find(vars.begin(), vars.end(), var), vars.end()) << var;
  }
  // A threshold the user set stays theirs.
  testsupport::ScopedEnv env;
  env.Set("JSC_thresholdForOptimizeAfterWarmUp", "500");
  // The variable already holds 500, so this second call must leave it alone. The check reads this
  // process's own environment; no further web process is started for it.
  vzor::gtk::PrepareWebProcessEnvironment();
  EXPECT_STREQ(getenv("JSC_thresholdForOptimizeAfterWarmUp"), "500");
}

// In a process of its own, as the program's start: no toolkit, no view.
TEST(GtkWebViewStart, TheNetworkProcessStartsBeforeTheToolkit) {
  // This style runs the test binary again for the one test, so the child starts without the GTK
  // and WebKit state of earlier tests. A plain fork would inherit it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // GTK is not initialised in the block, so ":0" needs no X server behind it and the test has no
  // Xvfb check. The process name is again cut to 15 characters.
  EXPECT_EXIT(
      {
        testsupport::ScopedEnv env;
        testsupport::ProcessHome().Apply(env, ":0");
        vzor::gtk::PrepareWebProcessEnvironment();
        vzor::gtk::StartNetworkProcess();
        const bool started = RunUntil([] { return testsupport::ChildNamed(getpid(), "WebKitNetworkPr") != 0; });
        std::_Exit(started ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// In a process of its own, as the program's start: the process starts
// before any view, and the first view's page goes into it.
TEST(GtkWebViewStart, TheFirstViewTakesTheWebProcessStartedBeforeIt) {
  if (!testsupport::VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells which stage failed: 2 the display or toolkit, 3 the early web process, 4
  // the page's load or message, 5 the script result, and 6 a changed set of web processes or a
  // wrong message. Comparing the whole list with the first process id catches both an extra
  // process and a replaced one.
  EXPECT_EXIT(
      {
        testsupport::ScopedEnv env;
        testsupport::VirtualDisplay display;
        testsupport::ProcessHome().Apply(env, display.Name());
        vzor::gtk::PrepareWebProcessEnvironment();
        if (!display.Running() || !gtk_init_check(nullptr, nullptr)) std::_Exit(2);
        vzor::gtk::StartWebProcess();
        const auto web = [] { return testsupport::ChildrenNamed(getpid(), "WebKitWebProces"); };
        if (!RunUntil([&] { return web().size() == 1; })) std::_Exit(3);
        const pid_t started = web().front();
        auto window = std::make_unique<FakeWindow>();
        Recorder client;
        auto view = vzor::gtk::MakeGtkWebView(window.get(), client);
        view->LoadHTML("<html><body><script>window.webkit.messageHandlers.callback.postMessage('here')</script>"
                       "</body></html>");
        if (!RunUntil([&] { return client.loads >= 1 && !client.messages.empty(); })) std::_Exit(4);
        // The page answers, from the one process there is.
        if (Evaluate(*view, "String(1 + 1)") != "\"2\"") std::_Exit(5);
        std::_Exit(web() == std::vector<pid_t>{started} && client.messages.front() == "here" ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(GtkWebViewTest, ScriptsWhileAPageLoadsAreDropped) {
  // The page's own error trap, as the editor page has one.
  view_->LoadHTML("<html><body><script>window.errs = []; addEventListener('error', "
                  "function (e) { errs.push(e.message); }, true);</script></body></html>");
  int completions = 0;
  // The loop calls straight after LoadHTML without running the main loop, so the page has not
  // reported its load when the scripts are handed over.
  for (int i = 0; i < 20; ++i) view_->EvaluateScript("SCVFD(0, 1)", [&](const char*) { ++completions; });
  ASSERT_TRUE(RunUntil([&] { return client_.loads >= 1; }));
  // Nothing ends this wait early; it gives a late completion 300 ms to be counted.
  RunUntil([] { return false; }, 300);
  // The page does not define SCVFD, so a script that had run would have thrown and left an entry
  // in errs.
  EXPECT_EQ(Evaluate(*view_, "errs.length"), "0");
  // A dropped script's callback is not called at all, not even with null.
  EXPECT_EQ(completions, 0);
}

TEST_F(GtkWebViewTest, FilesComeOnlyFromTheLoadedFilesFolder) {
  const fs::path root = TheToolkit().home.Work() / "page";
  fs::create_directories(root);
  testsupport::WriteAll(TheToolkit().home.Work() / "secret.txt", "SECRET");
  testsupport::WriteAll(root / "ok.txt", "fine");
  // The target is relative to the link's own folder, so it does lead to secret.txt, and a refusal
  // cannot be blamed on a broken link.
  fs::create_symlink("../secret.txt", root / "link.txt");
  // The page tries five names and posts all the outcomes as one object. An error response and a
  // fetch that throws both count as "refused". In the dotdot case the slash is encoded too, so the
  // URL parser sees one ordinary segment and does not resolve the ".." itself before the request
  // is made.
  testsupport::WriteAll(root / "index.html",
                        "<html><body><script>"
                        "async function get(n) { try { const r = await fetch(n); return r.ok ? await r.text() : "
                        "'refused'; } catch (e) { return 'refused'; } }"
                        "(async () => { const out = {};"
                        "out.ok = await get('ok.txt');"
                        "out.dotdot = await get('kelvorin://app/%2E%2E%2Fsecret.txt');"
                        "out.absolute = await get('kelvorin://app/' + encodeURIComponent('" +
                            (TheToolkit().home.Work() / "secret.txt").string() +
                            "'));"
                            "out.link = await get('link.txt');"
                            "out.missing = await get('nothing.txt');"
                            "window.webkit.messageHandlers.callback.postMessage(out); })();"
                            "</script></body></html>");
  view_->LoadFile((root / "index.html").string());
  ASSERT_TRUE(RunUntil([&] { return !client_.messages.empty(); }));
  EXPECT_EQ(nlohmann::json::parse(client_.messages[0]),
            nlohmann::json::parse(
                R"({"ok":"fine","dotdot":"refused","absolute":"refused","link":"refused","missing":"refused"})"));

  // Navigation to another origin is refused; the page stays.
  EXPECT_EQ(Evaluate(*view_, "location.href = 'https://example.invalid/'; 1"), "1");
  // The main loop does not run during this sleep; what the navigation attempt sent to this process
  // is handled while the next Evaluate iterates it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Evaluate(*view_, "location.href"), "\"kelvorin://app/index.html\"");
  EXPECT_EQ(Evaluate(*view_, "window.open('kelvorin://app/ok.txt') === null"), "true");

  // WebKit wrote nothing into the home outside the program's own folders.
  for (const std::string& file : TheToolkit().home.FilesInHome()) {
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    const bool ours = file.rfind(".local/share/Kelvorin/", 0) == 0 || file.rfind(".cache/Kelvorin/", 0) == 0 ||
                      file.rfind(".config/Kelvorin/", 0) == 0;
    EXPECT_TRUE(ours) << file;
  }
}

TEST_F(GtkWebViewTest, OnlyTheMainFrameOfAnAppPageIsHeard) {
  const fs::path root = TheToolkit().home.Work() / "frames";
  fs::create_directories(root);
  // The same script goes into the top page and the framed one, and its text says which of them
  // posted it.
  const std::string post = "<script>window.webkit.messageHandlers.callback.postMessage('from ' + "
                           "(window === top ? 'top' : 'frame'));</script>";
  testsupport::WriteAll(root / "frame.html", "<html><body>" + post + "</body></html>");
  // The second frame is sandboxed without allow-same-origin, so it has an opaque origin even
  // though its address is the same as the first one's.
  testsupport::WriteAll(root / "index.html", "<html><body>" + post +
                                                 "<iframe src='frame.html'></iframe>"
                                                 "<iframe sandbox='allow-scripts' src='frame.html'></iframe>"
                                                 "</body></html>");
  // The log belongs to the whole process, so its present size is kept and lines written by earlier
  // tests are left out.
  const size_t logStart = testsupport::ReadAll(vzor::Logger::Instance().Path()).size();
  view_->LoadFile((root / "index.html").string());
  ASSERT_TRUE(RunUntil([&] { return client_.loads >= 1; }));
  const auto dropped = [&] {
    const std::string log = testsupport::ReadAll(vzor::Logger::Instance().Path()).substr(logStart);
    size_t n = 0;
    for (size_t at = log.find("WebView: message from a frame at kelvorin://app/frame.html dropped");
         at != std::string::npos; at = log.find("dropped", at + 1))
      ++n;
    return n;
  };
  ASSERT_TRUE(RunUntil([&] { return dropped() >= 2; }, 10000));
  EXPECT_EQ(client_.messages, std::vector<std::string>{"from top"});
  // The page world holds only the stand-in: nothing there reaches the
  // native handler but through it.
  EXPECT_EQ(Evaluate(*view_, "delete window.webkit; Object.isFrozen(window.webkit.messageHandlers.callback)"),
            "true");
}

// A bare editor delegate over the real view.
struct Editor final : kit::EditorDelegate {
  // These overrides do nothing: the test uses only the base class's window and script calls.
  void SetParameterValueFromUI(int, double) override {}
  void BeginInformHostOfParamChangeFromUI(int) override {}
  void EndInformHostOfParamChangeFromUI(int) override {}
  void SendMidiMsgFromUI(const kit::IMidiMsg&) override {}
  bool EditorResizeFromHost(int, int) override { return true; }
  int NParamsForEditor() const override { return 0; }
  double NormalizedForEditor(int, double v) const override { return v; }
};

TEST_F(GtkWebViewTest, ScriptsAfterTheViewIsGoneAreDropped) {
  view_.reset();  // the fixture's view is not needed here
  // A local, so it is gone before TearDown destroys the window it was opened in.
  Editor editor;
  // Set before OpenWindow, which needs the factory to make its view.
  editor.SetWebViewFactory(vzor::gtk::MakeGtkWebView);
  ASSERT_NE(editor.OpenWindow(window_.get()), nullptr);
  int completions = 0;
  // Pending when the window closes: never completed.
  editor.EvaluateJavaScript("new Promise(() => {}); 1", [&](const char*) { ++completions; });
  editor.CloseWindow();
  editor.EvaluateJavaScript("1", [&](const char*) { ++completions; });
  // Half a second of main loop, so that a completion arriving late would still be counted.
  RunUntil([] { return false; }, 500);
  EXPECT_EQ(completions, 0);
}

}  // namespace

// The host hears of a load again only when a script of its own failed before
// the page's scripts had run; a script that fails later is the script's own
// fault and loads nothing again.
TEST_F(GtkWebViewTest, AScriptFailingAfterThePageRanLoadsNothingAgain) {
  // A module script is deferred until the document is parsed but still runs before the load event,
  // so hostFn exists once the load is reported.
  view_->LoadHTML("<html><body><script type=\"module\">window.hostFn = function () { window.calls = 1; };</script></body></html>");
  ASSERT_TRUE(RunUntil([&] { return client_.loads >= 1; }));
  EXPECT_EQ(Evaluate(*view_, "noSuchFunction()"), "(none)");
  // The comma expression calls hostFn and returns the counter as a string; "1" shows that the
  // page's function is still there after the failed script.
  EXPECT_EQ(Evaluate(*view_, "hostFn(), String(window.calls)"), "\"1\"");
  // Leaves time for a second load to be reported before the exact count is checked.
  RunUntil([] { return false; }, 500);
  EXPECT_EQ(client_.loads, 1);
}
