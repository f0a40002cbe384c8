// The VST3 editor's helper process under a virtual X server: the time from
// starting it on a host window to the page reported loaded, and the round
// trip of a 1 MB script evaluation through it (what a large message to the
// page costs). Wall-clock times of real processes: run by hand, alone.

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "formats/vst3/vst3_editor_helper.h"
#include "support/isolated_home.h"
#include "support/virtual_display.h"

namespace {

const std::string kPage = std::string(KELVORIN_SOURCE_DIR) + "/web/dist/index.html";
const std::string kHelper = std::string(KELVORIN_VST3_BUNDLE) + "/Contents/x86_64-linux/kelvorin-webview";

// loaded is set once and never cleared, so a Client can time one page load only; the attach
// benchmark makes a fresh one for each iteration.
struct Client final : kit::WebViewClient {
  void OnWebViewReady() override {}
  void OnWebContentLoaded() override { loaded = true; }
  void OnMessageFromWebView(const char*) override {}
  bool loaded = false;
};

struct Screen {
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv env;
  testsupport::VirtualDisplay display;
  Display* x = nullptr;
  Window parent = 0;
  // The members above are built before this body runs, which matters because the body needs the
  // display's name both for the environment and for the connection.
  Screen() {
    home.Apply(env, display.Name());
    x = XOpenDisplay(display.Name().c_str());
    parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1420, 900, 0, 0, 0);
    XMapWindow(x, parent);
    // XSync waits until the server has handled the requests so far, so the window exists before
    // its id is handed to another process.
    XSync(x, False);
  }
};

Screen& TheScreen() {
  static Screen* s = new Screen();
  return *s;
}

// Tests done before each poll, so a condition already met returns true at once. False means that
// Poll reported failure or that the deadline passed. The 200 microsecond sleep limits the
// resolution: a measured time can include about one sleep more than the work took.
template <typename Done>
bool PollUntil(vst3::EditorHelper& helper, Done done, int ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (!helper.Poll() || std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void BM_AttachToPageLoaded(benchmark::State& state) {
  Screen& s = TheScreen();
  for (auto _ : state) {
    vst3::EditorHelper helper;
    Client client;
    const auto start = std::chrono::steady_clock::now();
    if (!helper.Start(kHelper, s.parent)) return state.SkipWithError(helper.Error().c_str());
    auto view = helper.MakeWebView(client);
    view->LoadFile(kPage);
    if (!PollUntil(helper, [&] { return client.loaded; })) return state.SkipWithError("the page did not load");
    // Taken before the view and the helper are torn down, so manual time covers the process start
    // and page load but not the shutdown.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    view.reset();
    helper.End();
  }
}
BENCHMARK(BM_AttachToPageLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EvaluateOneMegabyteScript(benchmark::State& state) {
  Screen& s = TheScreen();
  vst3::EditorHelper helper;
  Client client;
  if (!helper.Start(kHelper, s.parent)) return state.SkipWithError(helper.Error().c_str());
  auto view = helper.MakeWebView(client);
  view->LoadFile(kPage);
  if (!PollUntil(helper, [&] { return client.loaded; })) return state.SkipWithError("the page did not load");
  // 1,048,576 characters plus two quotes and ".length" make 1,048,585 bytes. The script yields
  // just a number, so the large transfer goes one way, towards the page.
  const std::string script = "'" + std::string(1 << 20, 'x') + "'.length";
  for (auto _ : state) {
    bool done = false;
    // The callback writes to this iteration's done, so the wait below has to finish before the
    // next round begins; one evaluation is under way at a time.
    view->EvaluateScript(script, [&](const char*) { done = true; });
    if (!PollUntil(helper, [&] { return done; })) return state.SkipWithError("no result");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
  view.reset();
  helper.End();
}
BENCHMARK(BM_EvaluateOneMegabyteScript)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
