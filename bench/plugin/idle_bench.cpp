// ProcessBlock of an instance with nothing to play, in 512-frame blocks at
// 48 kHz: every slot off, and five effects chosen whose tails have ended
// (none was ever fed). The time per block is what an idle instance costs a
// host; idle_callgrind.sh counts the same loads' instructions.

#include <benchmark/benchmark.h>

#include <vector>

#include "idle_plugin.h"

namespace {

void BM_IdleBlock(benchmark::State& state) {
  const bool effects = state.range(0) != 0;
  auto plugin = plugin_bench::MakeIdlePlugin(effects);
  std::vector<double> left(plugin_bench::kIdleBlock), right(plugin_bench::kIdleBlock);
  double* outs[2] = {left.data(), right.data()};
  for (auto _ : state) {
    plugin->ProcessBlock(nullptr, outs, plugin_bench::kIdleBlock);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetLabel(effects ? "five effects" : "slots off");
}
BENCHMARK(BM_IdleBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
