// ProcessBlock of an instance with nothing to play, in 512-frame blocks at
// 48 kHz: every slot off, five effects chosen, and every slot holding one
// type, each effect's tail ended (none was ever fed). The time per block is
// what an idle instance costs a host; idle_callgrind.sh counts the same
// loads' instructions.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "idle_plugin.h"

namespace {

// Arg: 0 slots off, 1 five effects, 2 to 13 every slot holding type 1 to 12.
void BM_IdleBlock(benchmark::State& state) {
  const int load = static_cast<int>(state.range(0));
  const plugin_bench::IdleSlots slots = load == 0   ? plugin_bench::kSlotsOff
                                        : load == 1 ? plugin_bench::kFiveEffects
                                                    : plugin_bench::EverySlotOf(load - 1);
  auto plugin = plugin_bench::MakeIdlePlugin(slots);
  std::vector<double> left(plugin_bench::kIdleBlock), right(plugin_bench::kIdleBlock);
  double* outs[2] = {left.data(), right.data()};
  for (auto _ : state) {
    plugin->ProcessBlock(nullptr, outs, plugin_bench::kIdleBlock);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetLabel(load == 0 ? "slots off" : load == 1 ? "five effects" : "five of type " + std::to_string(load - 1));
}
BENCHMARK(BM_IdleBlock)->DenseRange(0, 13)->Unit(benchmark::kMicrosecond);

}  // namespace
