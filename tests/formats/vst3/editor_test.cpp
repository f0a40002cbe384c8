// The VST3 editor as a host embeds it: the built bundle loaded with dlopen,
// a plain X window of the test's own as the parent (no XEmbed), under a
// virtual X server. The page runs in the bundle's web-view helper process;
// the test reads the parent's pixels back from the X server.

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/vst3/vst3_editor_helper.h"
#include "support/isolated_home.h"
#include "support/virtual_display.h"
#include "test_host.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace vst3_test;
namespace fs = std::filesystem;

namespace {

const std::string kBundle = KELVORIN_VST3_BUNDLE;
constexpr Uid kClassId = Uid::FromWords(0xF2AEE70D, 0x00DE4F4E, 0x57717A64, 0x565A4F52);

// Children of this process (every thread's) whose command is the helper's.
std::set<pid_t> HelperChildren(pid_t parent = getpid()) {
  std::set<pid_t> out;
  const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/children");
    for (pid_t pid; in >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name.rfind("kelvorin-webvi", 0) == 0) out.insert(pid);
    }
  }
  closedir(dir);
  return out;
}

// Running, not a zombie: an orphan's zombie may wait long for its reaper.
bool Alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

bool WaitFor(const std::function<bool()>& done, int ms, const std::function<void()>& pump = nullptr) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (pump) pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The parent's own background: a colour the page never shows, so that any
// of it in the parent's pixels is area the helper's window does not cover.
constexpr uint32_t kParentColour = 0xFF00FF;

// A plain X window of the test: what a host hands the view.
struct ParentWindow {
  Display* display = nullptr;
  Window window = 0;
  ParentWindow(Display* d, int width, int height) : display(d) {
    window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, 0, kParentColour);
    XStoreName(d, window, "test host");
    XMapWindow(d, window);
    XSync(d, False);
  }
  ~ParentWindow() {
    XDestroyWindow(display, window);
    XSync(display, False);
  }
  void Resize(int width, int height) {
    XResizeWindow(display, window, width, height);
    XSync(display, False);
  }
  // The share of pixels (0..1) within a few steps of the colour.
  double Share(uint32_t rgb, int x0 = 0, int y0 = 0, int w = 0, int h = 0) {
    XWindowAttributes a{};
    XGetWindowAttributes(display, window, &a);
    if (w == 0) w = a.width - x0, h = a.height - y0;
    XImage* image = XGetImage(display, window, x0, y0, w, h, AllPlanes, ZPixmap);
    if (!image) return 0.0;
    size_t hits = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        const auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
        hits += near((p >> 16) & 0xFF, (rgb >> 16) & 0xFF) && near((p >> 8) & 0xFF, (rgb >> 8) & 0xFF) &&
                near(p & 0xFF, rgb & 0xFF);
      }
    XDestroyImage(image);
    return static_cast<double>(hits) / (static_cast<double>(w) * h);
  }
};

constexpr uint32_t kPageColour = 0x606F77;
#ifdef KELVORIN_ASAN
constexpr int kSlow = 2;
#else
constexpr int kSlow = 1;
#endif
// A limit only ends a test whose event never comes: on a loaded machine, and
// more so under ASan, what takes milliseconds when quiet can take seconds.
constexpr int kEventMs = 60000 * kSlow;

std::vector<std::string> Log(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const auto text = line.find("] ");
    lines.push_back(text == std::string::npos ? line : line.substr(text + 2));
  }
  return lines;
}

bool HasLine(const fs::path& path, const std::string& text, size_t from = 0) {
  const auto lines = Log(path);
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return true;
  return false;
}

// One process-wide environment: an X server, a home, the module loaded
// from a copy of the bundle (so that the helper can be taken away).
struct Environment {
  testsupport::IsolatedHome& home = testsupport::ProcessHome();
  testsupport::ScopedEnv env;
  std::unique_ptr<testsupport::VirtualDisplay> xserver;
  Display* display = nullptr;
  fs::path bundle;
  void* module = nullptr;
  IPluginFactory* factory = nullptr;
  std::string error;

  Environment() {
    if (!testsupport::VirtualDisplay::Available()) {
      error = "no Xvfb";
      return;
    }
    xserver = std::make_unique<testsupport::VirtualDisplay>();
    if (!xserver->Running()) {
      error = xserver->Error();
      return;
    }
    home.Apply(env, xserver->Name());
    display = XOpenDisplay(xserver->Name().c_str());
    if (!display) {
      error = "no X connection";
      return;
    }
    bundle = home.Work() / "Kelvorin.vst3";
    fs::copy(kBundle, bundle, fs::copy_options::recursive);
    const std::string so = (bundle / "Contents/x86_64-linux/Kelvorin.so").string();
    module = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      error = dlerror();
      return;
    }
    auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(module, "ModuleEntry"));
    auto get = reinterpret_cast<GetFactoryProc>(dlsym(module, "GetPluginFactory"));
    if (!entry || !get || !entry(module)) {
      error = "no entry points";
      return;
    }
    factory = get();
  }
  fs::path Helper() const { return bundle / "Contents/x86_64-linux/kelvorin-webview"; }
};

Environment& Env() {
  static Environment* e = new Environment();
  return *e;
}

// One instance with its view, initialised, processing at 48 kHz.
struct Instance {
  std::unique_ptr<Driver> driver;
  IPlugView* view = nullptr;
  IPlugViewContentScaleSupport* scale = nullptr;
  HostFrame frame;

  Instance() {
    IComponent* c = nullptr;
    Env().factory->createInstance(kClassId.data(), IComponent_iid.data(), reinterpret_cast<void**>(&c));
    driver = std::make_unique<Driver>(c);
    driver->Initialize();
    driver->Start(48000, 512, kSample64);
    view = driver->controller->createView("editor");
    if (view) {
      view->setFrame(&frame);
      view->queryInterface(IPlugViewContentScaleSupport_iid.data(), reinterpret_cast<void**>(&scale));
    }
  }
  ~Instance() {
    if (scale) scale->release();
    if (view) {
      view->setFrame(nullptr);
      view->release();
    }
    driver->Stop();
  }
};

class Vst3Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Env().error.empty() && Env().error == "no Xvfb") GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(Env().error.empty()) << Env().error;
  }
  fs::path LogPath() const { return Env().home.Log(); }
  size_t LogSize() const { return Log(LogPath()).size(); }
};

TEST_F(Vst3Editor, ShowsThePageInThePlainParentWindowAndFollowsItsSizeAndScale) {
  Instance host;
  ASSERT_NE(host.view, nullptr);
  EXPECT_EQ(host.view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
  for (const char* other : {"HWND", "NSView", "WaylandSurfaceID", ""})
    EXPECT_EQ(host.view->isPlatformTypeSupported(other), kResultFalse) << other;
  EXPECT_EQ(host.view->canResize(), kResultTrue);

  ParentWindow parent(Env().display, 1420, 900);
  host.frame.onResize = [&](int w, int h) { parent.Resize(w, h); };
  EXPECT_EQ(host.view->attached(reinterpret_cast<void*>(parent.window), "HWND"), kResultFalse);
  ASSERT_EQ(host.view->attached(reinterpret_cast<void*>(parent.window), "X11EmbedWindowID"), kResultOk);
  EXPECT_EQ(HelperChildren().size(), 1u);
  const auto pump = [&] { host.frame.Pump(); };
  // The helper reports the parent's size: the first idle tick lays out.
  EXPECT_TRUE(WaitFor([&] { return HasLine(LogPath(), "client=1420x900 phys, logical=1420x900 (DPI 1.00)"); }, kEventMs,
                      pump));

  // The host enlarges its window without telling the view: the next idle
  // tick lays the editor out, and the page fills the new edges.
  size_t mark = LogSize();
  parent.Resize(1600, 1000);
  EXPECT_TRUE(WaitFor([&] { return HasLine(LogPath(), "client=1600x1000 phys, logical=1600x1000 (DPI 1.00)", mark); },
                      kEventMs, pump));

  // Back at the default size, a content scale of 1.5 without a size change
  // lays out again: the host attached at the unscaled default, which the
  // editor corrects by asking the host for the scaled size, on the host's
  // run-loop thread.
  parent.Resize(1420, 900);
  EXPECT_TRUE(WaitFor([&] { return HasLine(LogPath(), "client=1420x900 phys, logical=1420x900 (DPI 1.00)", mark); },
                      kEventMs, pump));
  mark = LogSize();
  EXPECT_EQ(host.scale->setContentScaleFactor(1.5f), kResultOk);
  EXPECT_TRUE(WaitFor([&] { return HasLine(LogPath(), "correcting to 2130x1350 phys", mark); }, kEventMs, pump));
  EXPECT_TRUE(WaitFor([&] { return HasLine(LogPath(), "client=2130x1350 phys, logical=1420x900 (DPI 1.50)", mark); },
                      kEventMs, pump));
  ASSERT_EQ(host.frame.resizes, (std::vector<std::pair<int, int>>{{2130, 1350}}));
  EXPECT_EQ(host.frame.resizeThreads, std::set<std::thread::id>{std::this_thread::get_id()});
  // The host's limits at that scale.
  ViewRect r{0, 0, 100, 100};
  EXPECT_EQ(host.view->checkSizeConstraint(&r), kResultTrue);
  EXPECT_EQ(r.right, 1530);
  EXPECT_EQ(r.bottom, 930);
  EXPECT_EQ(host.scale->setContentScaleFactor(2.0f), kResultOk);
  r = ViewRect{0, 0, 100, 300000};
  host.view->checkSizeConstraint(&r);
  EXPECT_EQ(r.right, 2040);
  EXPECT_EQ(r.bottom, 200000);
  host.scale->setContentScaleFactor(1.0f);

  const auto helpers = HelperChildren();
  ASSERT_EQ(helpers.size(), 1u);
  EXPECT_EQ(host.view->removed(), kResultOk);
  // (A sanitizer build's exit checks take seconds on a loaded machine.)
  EXPECT_TRUE(WaitFor([&] { return !Alive(*helpers.begin()); }, kEventMs));
}

// The page's own content in an area of the parent, rather than its splash
// (a plain fill of its colour) or uncovered parent.
bool PageDrawn(ParentWindow& parent, int x0, int y0, int w, int h) {
  const double page = parent.Share(kPageColour, x0, y0, w, h);
  return page >= 0.05 && page <= 0.9 && parent.Share(kParentColour, x0, y0, w, h) < 0.01;
}

// What the user sees: the parent's own pixels, read back from the X server,
// show the page. The bound is the page's first paint on a loaded machine
// (5 to 6 s measured with load 30 on 8 cores; 20 s and more at load 60).
TEST_F(Vst3Editor, ThePageShowsInTheParentsPixels) {
  Instance host;
  ParentWindow parent(Env().display, 1420, 900);
  ASSERT_EQ(host.view->attached(reinterpret_cast<void*>(parent.window), "X11EmbedWindowID"), kResultOk);
  // The splash is a plain fill of the page's colour; the editor drawn after
  // it shows the colour in less of the window, but none of the parent's own.
  EXPECT_TRUE(WaitFor([&] { return parent.Share(kPageColour) >= 0.25 || PageDrawn(parent, 0, 0, 1420, 900); },
                      kEventMs, [&] { host.frame.Pump(); }))
      << "the page's colour covers " << parent.Share(kPageColour) << " of the parent";
  host.view->removed();
}

// The host grows its window: the helper's window covers the new area and the
// page, laid out again at the new size, draws its content there. The editor
// is mostly panels, so its background colour is a minority of any strip; a
// page kept at its old size would leave that bare background instead, and an
// uncovered strip shows the parent's own colour.
TEST_F(Vst3Editor, ThePageFillsTheParentsNewEdges) {
  Instance host;
  ParentWindow parent(Env().display, 1420, 900);
  const auto pump = [&] { host.frame.Pump(); };
  const auto pageDrawn = [&](int x0, int y0, int w, int h) { return PageDrawn(parent, x0, y0, w, h); };
  ASSERT_EQ(host.view->attached(reinterpret_cast<void*>(parent.window), "X11EmbedWindowID"), kResultOk);
  ASSERT_TRUE(WaitFor([&] { return pageDrawn(0, 0, 1420, 900); }, kEventMs, pump))
      << "the page's colour covers " << parent.Share(kPageColour) << " of the parent";
  parent.Resize(1600, 1000);
  struct Strip {
    const char* name;
    int x, y, w, h;
  };
  for (const Strip& s : {Strip{"right", 1420, 0, 180, 1000}, Strip{"bottom", 0, 900, 1600, 100}}) {
    EXPECT_TRUE(WaitFor([&] { return pageDrawn(s.x, s.y, s.w, s.h); }, kEventMs, pump))
        << "the " << s.name << " strip: page colour " << parent.Share(kPageColour, s.x, s.y, s.w, s.h)
        << ", the parent's own " << parent.Share(kParentColour, s.x, s.y, s.w, s.h);
  }
  host.view->removed();
}

TEST_F(Vst3Editor, FiveRoundsLeaveNoProcessAndNoDescriptor) {
  Instance host;
  ParentWindow parent(Env().display, 1420, 900);
  // A first round opens what stays open for the process (the log).
  ASSERT_EQ(host.view->attached(reinterpret_cast<void*>(parent.window), "X11EmbedWindowID"), kResultOk);
  EXPECT_EQ(host.view->removed(), kResultOk);
  const size_t descriptors = OpenDescriptors();
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(host.view->attached(reinterpret_cast<void*>(parent.window), "X11EmbedWindowID"), kResultOk);
    WaitFor([] { return false; }, 200, [&] { host.frame.Pump(); });
    EXPECT_EQ(host.view->removed(), kResultOk);
  }
  EXPECT_TRUE(WaitFor([] { return HelperChildren().empty(); }, kEventMs));
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(Vst3Editor, AKilledHelperLeavesSoundAloneAndTheNextAttachWorks) {
  Instance host;
  ParentWindow parent(Env().display, 1420, 900);
  EventList notes;
  notes.NoteOn(0, 0, 69, 0.8f);
  ASSERT_EQ(host.driver->Process(512, &notes), kResultOk);
  ASSERT_EQ(host.view->attached(reinterpret_cast<void*>(parent.window), "X11EmbedWindowID"), kResultOk);
  const auto helpers = HelperChildren();
  ASSERT_EQ(helpers.size(), 1u);
  const size_t mark = LogSize();
  kill(*helpers.begin(), SIGKILL);
  EXPECT_TRUE(WaitFor([&] { return HasLine(LogPath(), "VST3 editor: the web view helper ended (", mark); }, kEventMs));
  EXPECT_TRUE(WaitFor([] { return HelperChildren().empty(); }, kEventMs));
  // Processing goes on and sounds.
  double peak = 0;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(host.driver->Process(512), kResultOk);
    for (double v : host.driver->left) peak = std::max(peak, std::abs(v));
  }
  EXPECT_GT(peak, 0.001);
  EXPECT_EQ(host.view->removed(), kResultOk);
  ASSERT_EQ(host.view->attached(reinterpret_cast<void*>(parent.window), "X11EmbedWindowID"), kResultOk);
  EXPECT_EQ(HelperChildren().size(), 1u);
  EXPECT_EQ(host.view->removed(), kResultOk);
}

TEST_F(Vst3Editor, AMissingHelperRefusesTheAttachAndNamesThePath) {
  Instance host;
  ParentWindow parent(Env().display, 1420, 900);
  const fs::path aside = Env().Helper().string() + ".aside";
  fs::rename(Env().Helper(), aside);
  const size_t mark = LogSize();
  EXPECT_EQ(host.view->attached(reinterpret_cast<void*>(parent.window), "X11EmbedWindowID"), kResultFalse);
  fs::rename(aside, Env().Helper());
  EXPECT_TRUE(HasLine(LogPath(), "VST3 editor: the web view helper is missing or not executable: " +
                                     Env().Helper().string(), mark));
  EXPECT_TRUE(HelperChildren().empty());
}

TEST_F(Vst3Editor, AHostKilledOutrightTakesItsHelperWithIt) {
  ParentWindow parent(Env().display, 1420, 900);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t hostPid = fork();
  ASSERT_GE(hostPid, 0);
  if (hostPid == 0) {
    Instance host;
    const bool ok = host.view->attached(reinterpret_cast<void*>(parent.window), "X11EmbedWindowID") == kResultOk;
    (void)!write(ready[1], ok ? "1" : "0", 1);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  ASSERT_EQ(c, '1');
  const auto helpers = HelperChildren(hostPid);
  ASSERT_EQ(helpers.size(), 1u);
  // Once the helper runs its loop (it has reported the parent's size).
  EXPECT_TRUE(WaitFor([&] { return HasLine(LogPath(), "client=1420x900 phys"); }, kEventMs));
  kill(hostPid, SIGKILL);
  waitpid(hostPid, nullptr, 0);
  // The helper became an orphan: its socket's end tells it to go.
  // (A sanitizer build's exit checks take seconds on a loaded machine.)
  EXPECT_TRUE(WaitFor([&] { return !Alive(*helpers.begin()); }, kEventMs));
}

// A desktop at a font resolution of its own, as a settings daemon sets it
// up: the X resource Xft.dpi, and the XSETTINGS value Xft/DPI that GTK (and
// with it WebKit) reads. Processes that start afterwards see it; the
// destructor takes both away.
class DesktopDpi {
 public:
  DesktopDpi(Display* d, int dpi) : mDisplay(d) {
    const std::string resource = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resource.data()), static_cast<int>(resource.size()));
    // The XSETTINGS manager: the owner of _XSETTINGS_S0 holds one integer
    // setting, Xft/DPI in 1/1024 dots per inch.
    mOwner = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const std::string name = "Xft/DPI";
    std::vector<unsigned char> p;
    const auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) p.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    p.push_back(0);  // LSBFirst
    p.insert(p.end(), 3, 0);
    u32(1);  // serial
    u32(1);  // one setting
    p.push_back(0);  // an integer
    p.push_back(0);
    p.push_back(static_cast<unsigned char>(name.size()));
    p.push_back(0);
    p.insert(p.end(), name.begin(), name.end());
    p.insert(p.end(), (4 - name.size() % 4) % 4, 0);
    u32(0);  // last change serial
    u32(static_cast<uint32_t>(dpi * 1024));
    const Atom settings = XInternAtom(d, "_XSETTINGS_SETTINGS", False);
    XChangeProperty(d, mOwner, settings, settings, 8, PropModeReplace, p.data(), static_cast<int>(p.size()));
    const Atom selection = XInternAtom(d, "_XSETTINGS_S0", False);
    XSetSelectionOwner(d, selection, mOwner, CurrentTime);
    XSync(d, False);
  }
  ~DesktopDpi() {
    XDeleteProperty(mDisplay, DefaultRootWindow(mDisplay), XA_RESOURCE_MANAGER);
    XDestroyWindow(mDisplay, mOwner);  // gives up the selection
    XSync(mDisplay, False);
  }

 private:
  Display* mDisplay;
  Window mOwner = 0;
};

// Records what the page of a helper's web view reports.
struct PageClient final : kit::WebViewClient {
  void OnWebViewReady() override {}
  void OnWebContentLoaded() override { loaded = true; }
  void OnMessageFromWebView(const char*) override {}
  bool loaded = false;
};

// At Xft.dpi 144 (a scale of 1.5) WebKit zooms every page by 1.5 of its own
// accord. Whatever the host's content scale, the page must come out at the
// editor's size in CSS pixels in a view of that size times the one scale in
// force: the host's when it gave one, else the desktop's.
TEST_F(Vst3Editor, AtXftDpi144ThePageHasItsSizeWhateverTheHostsScale) {
  DesktopDpi dpi(Env().display, 144);
  struct Case {
    const char* name;
    float hostScale;  // 0: the host gives none
    int width, height;  // the view, device pixels
  };
  for (const Case& c : {Case{"no host scale", 0.0f, 2130, 1350}, Case{"host scale 1", 1.0f, 1420, 900},
                        Case{"host scale 1.5", 1.5f, 2130, 1350}}) {
    SCOPED_TRACE(c.name);
    ParentWindow parent(Env().display, c.width, c.height);
    vst3::EditorHelper helper;
    ASSERT_TRUE(helper.Start(Env().Helper().string(), parent.window)) << helper.Error();
    if (c.hostScale > 0.0f) helper.SetContentScale(c.hostScale);
    ASSERT_TRUE(WaitFor([&] {
      int w = 0, h = 0;
      return helper.Poll() && helper.Parent().GetClientSize(w, h);
    }, kEventMs));
    EXPECT_FLOAT_EQ(helper.Parent().GetScale(), c.hostScale > 0.0f ? c.hostScale : 1.5f);
    PageClient client;
    auto view = helper.MakeWebView(client);
    ASSERT_TRUE(view);
    view->LoadHTML("<html><body style='margin:0'><div style='width:100%;height:100%'></div></body></html>");
    ASSERT_TRUE(WaitFor([&] { return client.loaded; }, kEventMs, [&] { helper.Poll(); }));
    std::optional<std::string> size;
    view->EvaluateScript("JSON.stringify([innerWidth, innerHeight, devicePixelRatio])",
                         [&](const char* result) { size = result ? result : "null"; });
    ASSERT_TRUE(WaitFor([&] { return size.has_value(); }, kEventMs, [&] { helper.Poll(); }));
    // The result is the script's value as JSON: here a string of JSON.
    const auto text = nlohmann::json::parse(*size, nullptr, false);
    ASSERT_TRUE(text.is_string()) << *size;
    const auto got = nlohmann::json::parse(text.get<std::string>(), nullptr, false);
    ASSERT_TRUE(got.is_array()) << *size;
    EXPECT_NEAR(got[0].get<double>(), 1420, 1) << *size;
    EXPECT_NEAR(got[1].get<double>(), 900, 1) << *size;
    view.reset();
    helper.End();
  }
}

// Every size between the host and the view is in device pixels: what the
// view asks the host for, what it answers, and its limits agree.
TEST_F(Vst3Editor, TheViewsSizesAreDevicePixelsAtTheHostsScale) {
  // A new instance at the default size, not one an earlier test left.
  fs::remove(Env().home.Config() / "Kelvorin/window-state.json");
  Instance host;
  // Before attaching, the host's content scale is known to the view only.
  ASSERT_EQ(host.scale->setContentScaleFactor(1.5f), kResultOk);
  ViewRect r{};
  ASSERT_EQ(host.view->getSize(&r), kResultOk);
  EXPECT_EQ(r.right - r.left, 2130);
  EXPECT_EQ(r.bottom - r.top, 1350);
  r = ViewRect{0, 0, 100, 100};
  host.view->checkSizeConstraint(&r);
  EXPECT_EQ(r.right, 1530);
  EXPECT_EQ(r.bottom, 930);
  host.scale->setContentScaleFactor(1.0f);

  // Attached at scale 1, then the host's scale becomes 1.5: the view asks
  // for the scaled size, and answers what it asked for, before and after
  // the host's window has it.
  ParentWindow parent(Env().display, 1420, 900);
  host.frame.onResize = [&](int w, int h) { parent.Resize(w, h); };
  const auto pump = [&] { host.frame.Pump(); };
  ASSERT_EQ(host.view->attached(reinterpret_cast<void*>(parent.window), "X11EmbedWindowID"), kResultOk);
  EXPECT_TRUE(WaitFor([&] { return HasLine(LogPath(), "client=1420x900 phys, logical=1420x900 (DPI 1.00)"); }, kEventMs,
                      pump));
  ASSERT_EQ(host.view->getSize(&r), kResultOk);
  EXPECT_EQ(r.right, 1420);
  const size_t mark = LogSize();
  EXPECT_EQ(host.scale->setContentScaleFactor(1.5f), kResultOk);
  EXPECT_TRUE(WaitFor([&] { return !host.frame.resizes.empty(); }, kEventMs, pump));
  ASSERT_EQ(host.frame.resizes, (std::vector<std::pair<int, int>>{{2130, 1350}}));
  EXPECT_TRUE(WaitFor([&] { return HasLine(LogPath(), "client=2130x1350 phys, logical=1420x900 (DPI 1.50)", mark); },
                      kEventMs, pump));
  ASSERT_EQ(host.view->getSize(&r), kResultOk);
  EXPECT_EQ(r.right - r.left, 2130);
  EXPECT_EQ(r.bottom - r.top, 1350);
  // The host sizes the window itself: onSize in device pixels, read back
  // at once and laid out at the scale.
  ViewRect bigger{0, 0, 2400, 1500};
  parent.Resize(2400, 1500);
  ASSERT_EQ(host.view->onSize(&bigger), kResultOk);
  ASSERT_EQ(host.view->getSize(&r), kResultOk);
  EXPECT_EQ(r.right, 2400);
  EXPECT_EQ(r.bottom, 1500);
  EXPECT_TRUE(WaitFor([&] { return HasLine(LogPath(), "client=2400x1500 phys, logical=1600x1000 (DPI 1.50)", mark); },
                      kEventMs, pump));
  ASSERT_EQ(host.view->getSize(&r), kResultOk);
  EXPECT_EQ(r.right, 2400);
  r = ViewRect{0, 0, 100, 300000};
  host.view->checkSizeConstraint(&r);
  EXPECT_EQ(r.right, 1530);
  EXPECT_EQ(r.bottom, 150000);
  EXPECT_EQ(host.view->removed(), kResultOk);
  host.scale->setContentScaleFactor(1.0f);
}

// The helper's services, driven in this process through the module side's
// helper object: what the editor's clipboard, dialogs and key forwarding use.
class Vst3EditorServices : public Vst3Editor {
 protected:
  void SetUp() override {
    Vst3Editor::SetUp();
    if (IsSkipped()) return;
    parent = std::make_unique<ParentWindow>(Env().display, 1420, 900);
    ASSERT_TRUE(helper.Start(Env().Helper().string(), parent->window)) << helper.Error();
    // The helper is up once it has reported the parent's size.
    ASSERT_TRUE(WaitFor([&] {
      int w = 0, h = 0;
      return helper.Poll() && helper.Parent().GetClientSize(w, h);
    }, kEventMs));
  }
  void TearDown() override { helper.End(); }
  bool Pump(const std::function<bool()>& done, int ms) {
    return WaitFor(done, ms, [&] { helper.Poll(); });
  }
  std::unique_ptr<ParentWindow> parent;
  vst3::EditorHelper helper;
};

TEST_F(Vst3EditorServices, ClipboardTextReadsBackEqual) {
  const std::string text = "Grüße, Ωμέγα – 音色 ♪";
  ASSERT_TRUE(helper.Clipboard().SetText(text));
  std::optional<std::string> read;
  helper.Clipboard().ReadText([&](const std::string& t) { read = t; });
  ASSERT_TRUE(Pump([&] { return read.has_value(); }, kEventMs));
  EXPECT_EQ(*read, text);
}

TEST_F(Vst3EditorServices, ForwardedCtrlSArrivesAtTheTopLevelWindow) {
  Display* d = Env().display;
  XSelectInput(d, parent->window, KeyPressMask | KeyReleaseMask);
  XSync(d, False);
  kit::KeyMessage key;
  key.vk = 'S';
  key.down = true;
  key.ctrl = true;
  helper.Keys().Deliver(helper.Parent(), key);
  XEvent event{};
  const bool arrived = Pump([&] { return XCheckTypedWindowEvent(d, parent->window, KeyPress, &event) == True; }, kEventMs);
  ASSERT_TRUE(arrived);
  EXPECT_EQ(XLookupKeysym(&event.xkey, 0), static_cast<KeySym>('s'));
  EXPECT_NE(event.xkey.state & ControlMask, 0u);
}

// A host hides its editor by unmapping its window: the helper reports the
// view hidden (its pushes stop) and shown again when it is mapped.
TEST_F(Vst3EditorServices, AnUnmappedParentIsReportedHiddenAndShownAgain) {
  Display* d = Env().display;
  EXPECT_FALSE(helper.Parent().IsMinimized());
  XUnmapWindow(d, parent->window);
  XSync(d, False);
  EXPECT_TRUE(Pump([&] { return helper.Parent().IsMinimized(); }, kEventMs));
  XMapWindow(d, parent->window);
  XSync(d, False);
  EXPECT_TRUE(Pump([&] { return !helper.Parent().IsMinimized(); }, kEventMs));
}

// The dialog's top-level window: transient for the given window.
Window TransientFor(Display* d, Window owner) {
  Window root = 0, parentOut = 0, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parentOut, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) {
      Window t = 0;
      XWindowAttributes a{};
      if (XGetTransientForHint(d, children[i], &t) && t == owner && XGetWindowAttributes(d, children[i], &a) &&
          a.map_state == IsViewable)
        found = children[i];
    }
    if (children) XFree(children);
  }
  return found;
}

TEST_F(Vst3EditorServices, ADialogKeepsTheIdleTicksGoingAndCancelsWithoutAPath) {
  Display* d = Env().display;
  int ticks = 0;
  Window dialog = 0;
  bool closeSent = false;
  helper.SetWaitTick([&] {
    ++ticks;
    if (!dialog) dialog = TransientFor(d, parent->window);
    // Once the dialog shows and the ticks have been seen, close it as the
    // window manager would.
    if (dialog && ticks >= 10 && !closeSent) {
      XEvent close{};
      close.xclient.type = ClientMessage;
      close.xclient.window = dialog;
      close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
      close.xclient.format = 32;
      close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
      close.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, dialog, False, NoEventMask, &close);
      XFlush(d);
      closeSent = true;
    }
    if (ticks > 1500) helper.End();  // never hang the test
  });
  kit::FileDialogRequest request;
  request.filters = {{"Voices", {"*.syx"}}};
  std::string path = "unchanged";
  EXPECT_FALSE(helper.Dialogs().PickFile(&helper.Parent(), request, path));
  EXPECT_NE(dialog, 0u) << "no dialog transient for the host's window";
  EXPECT_TRUE(closeSent);
  EXPECT_GE(ticks, 10);
  EXPECT_EQ(path, "unchanged");
  EXPECT_TRUE(helper.Running());
}

}  // namespace
