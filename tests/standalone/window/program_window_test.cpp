// The program itself under a virtual X server, each test with its own home.

#include <stb_image.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/isolated_home.h"
#include "support/temp_env.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;

// Time bounds of the product, stretched for the sanitizer build.
#ifdef KELVORIN_ASAN
constexpr int kSlow = 3;
#else
constexpr int kSlow = 1;
#endif

class ProgramWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
    if (!fs::exists(fs::path(KELVORIN_PROGRAM).parent_path() / "index.html"))
      GTEST_SKIP() << "the editor page is not built (npm run build in web/)";
    display_ = std::make_unique<testsupport::VirtualDisplay>();
    ASSERT_TRUE(display_->Running()) << display_->Error();
  }

  // Each program logs into its own temp folder, so that one start does not
  // move another's log aside.
  std::unique_ptr<ChildProcess> Start(const std::string& tag, const std::vector<std::string>& args,
                                      std::vector<std::string> extraEnv = {}, bool withDisplay = true) {
    fs::create_directories(home_.Tmp() / tag);
    std::vector<std::string> env;
    // A variable given by the case replaces the inherited one (getenv takes
    // the first).
    const auto overridden = [&](const std::string& e) {
      if (e.rfind("TMPDIR=", 0) == 0) return true;
      for (const auto& x : extraEnv)
        if (e.compare(0, e.find('=') + 1, x, 0, x.find('=') + 1) == 0) return true;
      return false;
    };
    for (const auto& e : home_.Environment(withDisplay ? display_->Name() : ""))
      if (!overridden(e)) env.push_back(e);
    env.push_back("TMPDIR=" + (home_.Tmp() / tag).string());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // No sound devices here: the devices' notice would stand beside the
    // window in every case (the JACK tests cover the devices).
    std::vector<std::string> argv{KELVORIN_PROGRAM, "--no-io"};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv, env, home_.Work(), home_.Tmp() / (tag + ".out"));
  }

  std::string Log(const std::string& tag) const { return testsupport::ReadAll(home_.Tmp() / tag / "kelvorin.log"); }

  bool WaitForLog(const std::string& tag, const std::string& text, int timeoutMs = 30000) const {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
      if (Log(tag).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Runs the X helper; its exit code, with what it printed.
  int X(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> argv{KELVORIN_X_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path file = home_.Tmp() / "x_tool.out";
    fs::remove(file);
    ChildProcess tool(argv, home_.Environment(display_->Name()), home_.Work(), file);
    if (!tool.Wait(10000)) return -1;
    if (out) *out = tool.Output();
    return tool.ExitCode();
  }

  int WindowCount() {
    std::string out;
    X({"count", "Kelvorin"}, &out);
    return std::atoi(out.c_str());
  }

  testsupport::IsolatedHome home_;
  std::unique_ptr<testsupport::VirtualDisplay> display_;
};

struct Png {
  int width = 0, height = 0, colourType = -1;
  std::vector<unsigned char> rgba;
};

Png ReadPng(const fs::path& path) {
  Png png;
  const std::string bytes = testsupport::ReadAll(path);
  if (bytes.size() > 25) png.colourType = static_cast<unsigned char>(bytes[25]);
  int comp = 0;
  unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &png.width, &png.height, &comp, 4);
  if (pixels) png.rgba.assign(pixels, pixels + static_cast<size_t>(png.width) * png.height * 4);
  stbi_image_free(pixels);
  return png;
}

size_t DistinctColours(const Png& png) {
  std::set<uint32_t> colours;
  for (size_t i = 0; i < png.rgba.size(); i += 4)
    colours.insert(png.rgba[i] << 16 | png.rgba[i + 1] << 8 | png.rgba[i + 2]);
  return colours.size();
}

TEST_F(ProgramWindow, ScreenshotIsTheEditorPageInDevicePixels) {
  struct Case {
    const char* scale;
    int width, height;
  };
  for (const Case c : {Case{"1", 1420, 900}, Case{"2", 2840, 1800}}) {
    SCOPED_TRACE(std::string("GDK_SCALE=") + c.scale);
    const fs::path shot = home_.Work() / (std::string("shot ") + c.scale + ".png");  // a blank in the path
    auto program = Start(std::string("shot") + c.scale, {"--screenshot", shot.string()},
                         {std::string("GDK_SCALE=") + c.scale});
    // About 4 s on an idle machine; the bound leaves room for a loaded one.
    ASSERT_TRUE(program->Wait(240000 * kSlow)) << program->Output();
    EXPECT_EQ(program->ExitCode(), 0) << program->Output();
    const Png png = ReadPng(shot);
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_EQ(png.colourType, 6);  // RGBA
    ASSERT_FALSE(png.rgba.empty());
    size_t opaque = 0, documentColour = 0;
    for (size_t i = 0; i < png.rgba.size(); i += 4) {
      opaque += png.rgba[i + 3] == 255;
      documentColour += png.rgba[i] == 0x60 && png.rgba[i + 1] == 0x6F && png.rgba[i + 2] == 0x77;
    }
    const size_t pixels = png.rgba.size() / 4;
    EXPECT_EQ(opaque, pixels);
    EXPECT_GT(documentColour, 0u) << "the page's document colour #606F77 is missing";
    // The editor itself, not its splash: text, controls and textures.
    EXPECT_GE(DistinctColours(png), 100u);
    const std::string log = Log(std::string("shot") + c.scale);
    EXPECT_LT(log.find("Standalone: editor drawn"), log.find("Standalone: screenshot written to")) << log;
  }
}

// The whole editor is inside the window at every size, in both languages:
// the frame's padding below the main panel and beside it shows the page's
// own colour, where a frame too tall for the window showed the panel's
// content cut off and the page's scroll bars.
TEST_F(ProgramWindow, TheWholeEditorFitsTheWindowAtEverySize) {
  struct Case {
    int width, height;
    const char* lang;
  };
  const fs::path config = home_.Config() / "Kelvorin";
  fs::create_directories(config);
  for (const Case c : {Case{1020, 620, "en"}, Case{1020, 620, "ja"}, Case{1420, 900, "ja"}, Case{2000, 1200, "en"}}) {
    const std::string tag = "fit" + std::to_string(c.width) + c.lang;
    SCOPED_TRACE(tag);
    testsupport::WriteAll(config / "window-state.json", nlohmann::json{{"editorWidth", c.width}, {"editorHeight", c.height}}.dump());
    testsupport::WriteAll(config / "preferences.json", nlohmann::json{{"lang", c.lang}}.dump());
    const fs::path shot = home_.Work() / (tag + ".png");
    auto program = Start(tag, {"--screenshot", shot.string()});
    ASSERT_TRUE(program->Wait(240000 * kSlow)) << program->Output();
    ASSERT_EQ(program->ExitCode(), 0) << program->Output();
    const Png png = ReadPng(shot);
    ASSERT_EQ(png.width, c.width);
    ASSERT_EQ(png.height, c.height);
    // The padding is 16 px, scaled up with the page past 1420 x 900; the
    // bands keep 3 px from the panel and the window's edge, and stay clear
    // of the resize grip in the corner.
    const int pad = c.width > 1420 && c.height > 900 ? 16 * std::min(c.width * 900, c.height * 1420) / (1420 * 900) : 16;
    size_t pixels = 0, page = 0;
    const auto look = [&](int x, int y) {
      const unsigned char* p = &png.rgba[(static_cast<size_t>(y) * png.width + x) * 4];
      ++pixels;
      page += p[0] == 0x60 && p[1] == 0x6F && p[2] == 0x77;
    };
    for (int y = c.height - pad + 3; y < c.height - 3; ++y)
      for (int x = pad; x < c.width - 30; ++x) look(x, y);
    for (int x = c.width - pad + 3; x < c.width - 3; ++x)
      for (int y = 40; y < c.height - 30; ++y) look(x, y);
    EXPECT_EQ(page, pixels) << "the frame's padding below and beside the panel is not the page's colour";
  }
}

TEST_F(ProgramWindow, WithoutTheEditorDrawnAScreenshotRunWritesNothingAndFails) {
  const fs::path shot = home_.Work() / "never.png";
  auto program = Start("crash", {"--screenshot", shot.string()});
  // The page's process ends once it has loaded the page, seconds before the
  // editor is drawn (the fonts, the view tree and the host's state come
  // first). WebKit starts it as a child of the program.
  ASSERT_TRUE(WaitForLog("crash", "Standalone: page loaded", 60000 * kSlow)) << program->Output();
  const pid_t web = testsupport::ChildNamed(program->Pid(), "WebKitWebProces");
  ASSERT_NE(web, 0) << program->Output();
  kill(web, SIGKILL);
  ASSERT_TRUE(program->Wait(30000 * kSlow)) << program->Output();
  EXPECT_EQ(program->ExitCode(), 1);
  EXPECT_FALSE(fs::exists(shot));
  EXPECT_NE(program->Output().find("Kelvorin: no screenshot written to " + shot.string() +
                                   ": the editor's web process ended before the editor was drawn"),
            std::string::npos)
      << program->Output();
}

TEST_F(ProgramWindow, ScreenshotArgumentsAsTheyCome) {
  // A folder that does not exist: no file, and the program still ends.
  auto missing = Start("missing", {"--screenshot", (home_.Work() / "no such folder" / "x.png").string()});
  ASSERT_TRUE(missing->Wait(240000 * kSlow));
  // "--no-io" after "--screenshot" is the path.
  auto named = Start("named", {"--screenshot", "--no-io"});
  ASSERT_TRUE(named->Wait(240000 * kSlow));
  // A picture that could not be written is a failed run, and says so.
  EXPECT_EQ(missing->ExitCode(), 1);
  EXPECT_NE(missing->Output().find(": the file could not be written"), std::string::npos) << missing->Output();
  EXPECT_FALSE(fs::exists(home_.Work() / "no such folder"));
  EXPECT_EQ(named->ExitCode(), 0);
  EXPECT_TRUE(fs::is_regular_file(home_.Work() / "--no-io"));

  // "--screenshot" as the last argument: no path, the program runs on.
  auto normal = Start("last", {"--screenshot"});
  ASSERT_TRUE(WaitForLog("last", "Standalone: main window shown")) << normal->Output();
  EXPECT_FALSE(normal->Wait(1500));
  EXPECT_EQ(WindowCount(), 1);
}

TEST_F(ProgramWindow, WithoutADisplayOnlyTheDumpsWork) {
  auto plain = Start("nodisplay", {}, {}, /*withDisplay=*/false);
  ASSERT_TRUE(plain->Wait(20000));
  EXPECT_EQ(plain->ExitCode(), 1);
  EXPECT_NE(plain->Output().find("Kelvorin: cannot open the display"), std::string::npos) << plain->Output();
  EXPECT_NE(Log("nodisplay").find("Kelvorin: cannot open the display"), std::string::npos);

  const fs::path schema = home_.Work() / "schema.json";
  auto dump = Start("dump", {}, {"VZOR_DUMP_SCHEMA_PATH=" + schema.string()}, /*withDisplay=*/false);
  ASSERT_TRUE(dump->Wait(20000));
  EXPECT_EQ(dump->ExitCode(), 0) << dump->Output();
  EXPECT_TRUE(fs::is_regular_file(schema));
}

TEST_F(ProgramWindow, OneInstancePerUser) {
  auto a = Start("a", {});
  ASSERT_TRUE(WaitForLog("a", "Standalone: main window shown")) << a->Output();

  auto b = Start("b", {});
  // Its own work takes milliseconds; loading the toolkit's libraries takes
  // most of the bound on a busy machine.
  ASSERT_TRUE(b->Wait(5000 * kSlow)) << "the second start must end at once";
  EXPECT_EQ(b->ExitCode(), 0);
  EXPECT_TRUE(WaitForLog("a", "Standalone: activated by a second start", 5000));
  EXPECT_EQ(WindowCount(), 1);

  // Another verb is ignored and answered with nothing.
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (home_.Runtime() / "Kelvorin" / "activate.sock").string();
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(write(fd, "quit", 4), 4);
    shutdown(fd, SHUT_WR);
    char answer[8];
    EXPECT_EQ(read(fd, answer, sizeof answer), 0);
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t activations = 0;
    for (size_t at = Log("a").find("activated"); at != std::string::npos; at = Log("a").find("activated", at + 1))
      ++activations;
    EXPECT_EQ(activations, 1u);
    EXPECT_FALSE(a->Wait(0));
  }

  // A dump run and a screenshot run do their work while A runs.
  const fs::path schema = home_.Work() / "schema.json", shot = home_.Work() / "while.png";
  auto dump = Start("dump", {}, {"VZOR_DUMP_SCHEMA_PATH=" + schema.string()});
  auto screenshot = Start("screenshot", {"--screenshot", shot.string()});
  ASSERT_TRUE(dump->Wait(20000 * kSlow));
  ASSERT_TRUE(screenshot->Wait(240000 * kSlow));
  EXPECT_EQ(dump->ExitCode(), 0);
  EXPECT_EQ(screenshot->ExitCode(), 0);
  EXPECT_TRUE(fs::is_regular_file(schema));
  EXPECT_TRUE(fs::is_regular_file(shot));

  // Killed outright, A leaves nothing that stops the next start.
  kill(a->Pid(), SIGKILL);
  ASSERT_TRUE(a->Wait(5000));
  auto c = Start("c", {});
  ASSERT_TRUE(WaitForLog("c", "Standalone: main window shown")) << c->Output();
  EXPECT_FALSE(c->Wait(500));
}

TEST_F(ProgramWindow, TwoStartsAtOnceLeaveOneRunning) {
  auto first = Start("one", {});
  auto second = Start("two", {});
  const bool firstEnded = first->Wait(8000);
  const bool secondEnded = second->Wait(firstEnded ? 2000 : 8000);
  EXPECT_NE(firstEnded, secondEnded);
  EXPECT_EQ((firstEnded ? first : second)->ExitCode(), 0);
}

TEST_F(ProgramWindow, SizeLimitsPlacementAndEveryOrderlyEnd) {
  struct Case {
    const char* scale;
    int factor;
    std::vector<std::string> quit;  // x_tool arguments
  };
  for (const Case& c : {Case{"1", 1, {"close", "Kelvorin"}}, Case{"2", 2, {"keys", "Kelvorin", "alt+f", "q"}},
                        Case{"1", 1, {}}}) {
    SCOPED_TRACE(std::string("GDK_SCALE=") + c.scale + ", " + (c.quit.empty() ? "SIGTERM" : c.quit[0]));
    const std::string tag = std::string("quit") + c.scale + (c.quit.empty() ? "term" : c.quit[0]);
    auto program = Start(tag, {}, {std::string("GDK_SCALE=") + c.scale});
    ASSERT_TRUE(WaitForLog(tag, "Standalone: main window shown")) << program->Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string hints;
    ASSERT_EQ(X({"hints", "Kelvorin"}, &hints), 0);
    int minW = 0, minH = 0, maxW = 0, maxH = 0, x = 0, y = 0;
    ASSERT_EQ(std::sscanf(hints.c_str(), "%d %d %d %d %d %d", &minW, &minH, &maxW, &maxH, &x, &y), 6) << hints;
    EXPECT_EQ(minW, 1020 * c.factor);
    // The menu bar's height is added to the editor's minimum.
    EXPECT_GT(minH, 620 * c.factor);
    EXPECT_LT(minH, 680 * c.factor);
    // Centred by the client size in device pixels on the 3200 x 2400 screen.
    EXPECT_EQ(x, 3200 / 2 - 1420 * c.factor / 2);
    EXPECT_EQ(y, 2400 / 2 - 900 * c.factor / 2);

    // No arguments: the end a terminal's Ctrl+C or a session's SIGTERM asks for.
    if (c.quit.empty()) ASSERT_EQ(kill(program->Pid(), SIGTERM), 0);
    else ASSERT_EQ(X(c.quit), 0);
    ASSERT_TRUE(program->Wait(10000 * kSlow)) << program->Output();
    EXPECT_EQ(program->ExitCode(), 0) << program->Output();
    EXPECT_EQ(program->Output().find("ERROR: "), std::string::npos) << program->Output();
  }
}

// The "Viewport: {...}" line of the log, parsed; discarded when missing.
nlohmann::json ViewportOf(const std::string& log) {
  const size_t at = log.find("Viewport: ");
  if (at == std::string::npos) return nlohmann::json::value_t::discarded;
  const size_t end = log.find('\n', at);
  return nlohmann::json::parse(log.substr(at + 10, end - at - 10), nullptr, false);
}

// The page started from the state the native side pushed, in WebKitGTK. On a
// loaded machine WebKit may report the load before the page's module has
// defined its receive functions: the pushed state then fails there (the
// page's error trap records it) and the page asks again after 1.5 s, which
// must be answered.
void ExpectPageStarted(const std::function<bool(const std::string&)>& waitForLog, const std::string& log) {
  EXPECT_NE(log.find("OnWebContentLoaded"), std::string::npos);
  const nlohmann::json viewport = ViewportOf(log);
  ASSERT_TRUE(viewport.is_object()) << log;
  EXPECT_GT(viewport.value("rootKids", -1), 0) << viewport;
  EXPECT_NE(viewport.value("ua", "").find("AppleWebKit/605"), std::string::npos) << viewport;
  if (viewport.contains("err") && viewport["err"].is_null()) {
    EXPECT_EQ(log.find("OnMessage[RequestInit]"), std::string::npos) << log;
  } else {
    EXPECT_NE(viewport.value("err", "").find("Can't find variable: S"), std::string::npos) << viewport;
    EXPECT_TRUE(waitForLog("OnMessage[RequestInit]: re-sending initial state to UI")) << log;
  }
}

TEST_F(ProgramWindow, ThePageLoadsFromItsCacheUnderTheAppOriginAndTheLeftSizeIsKept) {
  auto first = Start("page", {"--no-io"});
  ASSERT_TRUE(WaitForLog("page", "Viewport: ", 60000 * kSlow)) << first->Output();
  const std::string log = Log("page");
  const std::string cacheLine = "LoadIndexHtml[Release]: LoadFile (virtual host) " +
                                (home_.Home() / ".cache" / "Kelvorin" / "web" / "index-").string();
  EXPECT_NE(log.find(cacheLine), std::string::npos) << log;
  EXPECT_NE(log.find("WebView: loading kelvorin://app/index-"), std::string::npos);
  ExpectPageStarted([&](const std::string& text) { return WaitForLog("page", text); }, log);

  // The user drags the window larger: the size is saved shortly after.
  ASSERT_EQ(X({"resize", "Kelvorin", "1600", "1100"}), 0);
  const fs::path state = home_.Home() / ".config" / "Kelvorin" / "window-state.json";
  nlohmann::json saved;
  for (int waited = 0; waited < 10000 && !saved.is_object(); waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    saved = nlohmann::json::parse(testsupport::ReadAll(state), nullptr, false);
  }
  ASSERT_TRUE(saved.is_object()) << Log("page");
  EXPECT_EQ(saved.value("editorWidth", 0), 1600);
  const int height = saved.value("editorHeight", 0);
  EXPECT_GT(height, 1000);  // the window less the menu bar
  EXPECT_LT(height, 1100);
  ASSERT_EQ(X({"close", "Kelvorin"}), 0);
  ASSERT_TRUE(first->Wait(10000 * kSlow));

  // A second start opens at that size.
  auto second = Start("again", {"--no-io"});
  const std::string size = "1600x" + std::to_string(height);
  ASSERT_TRUE(WaitForLog("again", "Standalone: main window shown (editor " + size + ")")) << Log("again");
  EXPECT_NE(Log("again").find("WindowState: seeded new-instance editor size " + size), std::string::npos);
  // The page is laid out at that size.
  ASSERT_TRUE(WaitForLog("again", "Viewport: ", 60000 * kSlow)) << second->Output();
  const nlohmann::json viewport = ViewportOf(Log("again"));
  EXPECT_EQ(viewport.value("iw", 0), 1600) << viewport;
  EXPECT_EQ(viewport.value("ih", 0), height) << viewport;
}

TEST_F(ProgramWindow, AtScaleTwoTheWindowOpensAtTheScaledSizeWithoutACorrection) {
  auto program = Start("scaled", {"--no-io"}, {"GDK_SCALE=2"});
  ASSERT_TRUE(WaitForLog("scaled", "OnParentWindowResize[APP]: init complete at 2840x1800 phys")) << Log("scaled");
  EXPECT_TRUE(WaitForLog("scaled", "OpenWindow[APP]: DPI=2.00, defer correction to OnParentWindowResize"));
  EXPECT_EQ(Log("scaled").find("init-correct"), std::string::npos) << Log("scaled");
  EXPECT_NE(Log("scaled").find("OnParentWindowResize: arg=2840x1800, client=2840x1800 phys, logical=1420x900 (DPI 2.00)"),
            std::string::npos);
}

TEST_F(ProgramWindow, InACommaDecimalLocaleThePageStillStarts) {
  const std::string locales = (home_.Work() / "locales").string();
  fs::create_directories(locales);
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 && !fs::exists(locales + "/de_DE.UTF-8"))
    GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
  auto program = Start("comma", {"--no-io"}, {"LOCPATH=" + locales, "LANG=de_DE.UTF-8"});
  ASSERT_TRUE(WaitForLog("comma", "Viewport: ", 60000 * kSlow)) << program->Output();
  // Only arrives when the schema crossed as valid JSON.
  ExpectPageStarted([&](const std::string& text) { return WaitForLog("comma", text); }, Log("comma"));
}

TEST_F(ProgramWindow, AKeyTypedInThePageIsForwardedThroughTheChannel) {
  auto program = Start("keys", {"--no-io"});
  ASSERT_TRUE(WaitForLog("keys", "Viewport: ", 60000 * kSlow)) << program->Output();
  // The web view has the keyboard; the page's own key forwarder posts the
  // key, which reaches the native side only through the main frame's channel.
  // (A shortcut of the window's menu, such as Ctrl+comma, is taken by GTK
  // before the web view sees it.)
  ASSERT_EQ(X({"keys", "Kelvorin", "F5"}), 0);
  EXPECT_TRUE(WaitForLog("keys", "KeyFwd: host=1 mode=send code=F5", 10000 * kSlow)) << Log("keys");
  EXPECT_TRUE(WaitForLog("keys", "KeyFwd(win): code=F5 vk=116 msg=0x100 mods(C0S0A0) sameThread=1", 10000 * kSlow));
  EXPECT_EQ(Log("keys").find("WebView: message from"), std::string::npos);
}

}  // namespace
