// Renders one fixed plug-in load for callgrind (see callgrind.sh): the set-up
// runs first, then RenderMeasured processes the measured blocks, and only
// that function is counted. It prints a hash of the measured output, so
// that a change that must keep every sample can be checked.
//
//   plugin_render_load <plain|lfo|dense|one|perf> <blocks>
//
// perf: the full Performance of the Performance benchmarks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/performance/full_performance.h"
#include "busy_plugin.h"
#include "render_hash.h"

namespace {

// Out of line and exported under a plain name, so that callgrind can count
// exactly this call and what it calls.
extern "C" __attribute__((noinline)) uint64_t RenderMeasured(kit::Plugin& plugin, long blocks, bool dense) {
  std::vector<double> left(plugin_bench::kBlock), right(plugin_bench::kBlock);
  double* outs[2] = {left.data(), right.data()};
  uint64_t hash = plugin_bench::kRenderHashStart;
  int n = 0;
  for (long b = 0; b < blocks; ++b) {
    if (dense) plugin_bench::QueueDenseEvents(plugin, n);
    plugin.ProcessBlock(nullptr, outs, plugin_bench::kBlock);
    plugin_bench::AddToRenderHash(hash, left, right);
  }
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  const char* load = argc == 3 ? argv[1] : "";
  const long blocks = argc == 3 ? std::atol(argv[2]) : 0;
  const bool known = !std::strcmp(load, "plain") || !std::strcmp(load, "lfo") || !std::strcmp(load, "dense") ||
                     !std::strcmp(load, "one") || !std::strcmp(load, "perf");
  if (!known || blocks <= 0) {
    std::fprintf(stderr, "usage: %s <plain|lfo|dense|one|perf> <blocks>\n", argv[0]);
    return 2;
  }
  auto plugin = !std::strcmp(load, "perf")
                    ? perf_bench::MakePerformancePlugin()
                    : plugin_bench::MakeBusyPlugin(std::strcmp(load, "one") ? 32 : 1, !std::strcmp(load, "lfo"));
  // Let the notes' attacks and the load's first glides settle first.
  RenderMeasured(*plugin, 200, false);
  std::printf("%016llx\n",
              static_cast<unsigned long long>(RenderMeasured(*plugin, blocks, !std::strcmp(load, "dense"))));
  return 0;
}
