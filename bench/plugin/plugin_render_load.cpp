// Renders one fixed plug-in load for callgrind (see callgrind.sh): the set-up
// runs first, then RenderMeasured processes the measured blocks, and only
// that function is counted. It prints a hash of the measured output, so
// that a change that must keep every sample can be checked.
//
//   plugin_render_load <plain|lfo|dense|one|perf|library> <blocks>
//
// perf: the full Performance of the Performance benchmarks; library: eight
// factory voices, four notes each (library_performance.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/performance/full_performance.h"
#include "busy_plugin.h"
#include "render_hash.h"
#include "library_performance.h"

namespace {

// Out of line and exported under a plain name, so that callgrind can count
// exactly this call and what it calls.
// dense: the dense events before every block; library: the library load's
// notes, counted on from block `first`.
extern "C" __attribute__((noinline)) uint64_t RenderMeasured(kit::Plugin& plugin, long blocks, bool dense,
                                                             bool library, long first) {
  std::vector<double> left(plugin_bench::kBlock), right(plugin_bench::kBlock);
  double* outs[2] = {left.data(), right.data()};
  uint64_t hash = plugin_bench::kRenderHashStart;
  int n = 0;
  for (long b = 0; b < blocks; ++b) {
    if (dense) plugin_bench::QueueDenseEvents(plugin, n);
    if (library) library_bench::Play(plugin, first + b);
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
                     !std::strcmp(load, "one") || !std::strcmp(load, "perf") || !std::strcmp(load, "library");
  if (!known || blocks <= 0) {
    std::fprintf(stderr, "usage: %s <plain|lfo|dense|one|perf|library> <blocks>\n", argv[0]);
    return 2;
  }
  bool const library = !std::strcmp(load, "library");
  auto plugin = library                     ? library_bench::MakeLibraryPlugin()
                : !std::strcmp(load, "perf") ? perf_bench::MakePerformancePlugin()
                                             : plugin_bench::MakeBusyPlugin(std::strcmp(load, "one") ? 32 : 1,
                                                                            !std::strcmp(load, "lfo"));
  // Let the notes' attacks and the load's first glides settle first.
  RenderMeasured(*plugin, 200, false, library, 0);
  std::printf("%016llx\n", static_cast<unsigned long long>(
                                RenderMeasured(*plugin, blocks, !std::strcmp(load, "dense"), library, 200)));
  return 0;
}
