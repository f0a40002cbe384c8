// The editor bridge's costs on the UI thread: one idle tick with the editor
// open (scripts built and handed to a view that drops them), in the steady
// state and in the worst case; the initial state; and large tagged messages.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kit/headless_host.h"
#include "plugin/kelvorin.h"

namespace {

// A view that takes every script and keeps none.
class DroppingView final : public kit::WebView {
public:
  void EvaluateScript(const std::string& script, kit::ScriptCompletion done) override {
    benchmark::DoNotOptimize(script.data());
    if (done) done(nullptr);
  }
  void LoadFile(const std::string&) override {}
  void LoadHTML(const std::string&) override {}
  void SetBounds(int, int, int, int, float) override {}
};

struct Bridge {
  kit::HeadlessHost host{kit::EAPI::kAPIVST3};
  Bridge() {
    host.Reset(48000.0, 64);
    host.Plug().AttachWebView(std::make_unique<DroppingView>());
  }
  Kelvorin& k() { return host.PlugAs<Kelvorin>(); }
};

void BM_IdleTickSteady(benchmark::State& state) {
  Bridge b;
  b.k().RaiseMeters(0.5f, 0.25f);
  for (auto _ : state) b.host.Idle();
}
BENCHMARK(BM_IdleTickSteady)->Unit(benchmark::kMicrosecond);

void BM_IdleTickWorst(benchmark::State& state) {
  Bridge b;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 256; ++i) b.k().GetParamFifo().Push({i, (i % 100) / 100.0});
    b.k().MarkStateRestored();
    b.k().MarkVoiceParamsChanged();
    state.ResumeTiming();
    b.host.Idle();
  }
}
BENCHMARK(BM_IdleTickWorst)->Unit(benchmark::kMicrosecond);

void BM_SendInitialState(benchmark::State& state) {
  Bridge b;
  for (auto _ : state) b.k().SendInitialState();
}
BENCHMARK(BM_SendInitialState)->Unit(benchmark::kMicrosecond);

// A library message of about 1 MiB: the JSON written, encoded and sent.
void BM_SendJsonLibrary1MiB(benchmark::State& state) {
  Bridge b;
  nlohmann::json library = {{"presetRoot", "/home/u/Documents/Kelvorin"}, {"performances", nlohmann::json::array()}};
  nlohmann::json voices = nlohmann::json::array();
  for (int i = 0; voices.dump().size() < (1u << 20); ++i) {
    voices.push_back({{"name", "Voice " + std::to_string(i)},
                      {"path", "Factory/Bank " + std::to_string(i / 32) + "/Voice " + std::to_string(i) + ".klv"},
                      {"isFactory", true},
                      {"tags", {"Bass", "Lead"}}});
  }
  library["voices"] = std::move(voices);
  for (auto _ : state) b.k().SendJsonMsg(204, library);
}
BENCHMARK(BM_SendJsonLibrary1MiB)->Unit(benchmark::kMicrosecond);

void BM_Samfd1MiB(benchmark::State& state) {
  Bridge b;
  const std::string payload(1 << 20, 'x');
  for (auto _ : state) b.k().SendArbitraryMsgFromDelegate(204, static_cast<int>(payload.size()), payload.data());
}
BENCHMARK(BM_Samfd1MiB)->Unit(benchmark::kMicrosecond);

}  // namespace
