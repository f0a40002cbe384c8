// Renders an idle instance for callgrind (see idle_callgrind.sh): slots off
// ("off") or five effects chosen ("fx"), 512-frame blocks. Only
// RenderIdleMeasured is counted; it prints a hash of the output, which is
// silence either way.
//
//   idle_render_load <off|fx> <blocks>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "idle_plugin.h"
#include "render_hash.h"

namespace {

extern "C" __attribute__((noinline)) uint64_t RenderIdleMeasured(kit::Plugin& plugin, long blocks) {
  std::vector<double> left(plugin_bench::kIdleBlock), right(plugin_bench::kIdleBlock);
  double* outs[2] = {left.data(), right.data()};
  uint64_t hash = plugin_bench::kRenderHashStart;
  for (long b = 0; b < blocks; ++b) {
    plugin.ProcessBlock(nullptr, outs, plugin_bench::kIdleBlock);
    plugin_bench::AddToRenderHash(hash, left, right);
  }
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  const char* load = argc == 3 ? argv[1] : "";
  const long blocks = argc == 3 ? std::atol(argv[2]) : 0;
  if ((std::strcmp(load, "off") && std::strcmp(load, "fx")) || blocks <= 0) {
    std::fprintf(stderr, "usage: %s <off|fx> <blocks>\n", argv[0]);
    return 2;
  }
  auto plugin = plugin_bench::MakeIdlePlugin(!std::strcmp(load, "fx"));
  std::printf("%016llx\n", static_cast<unsigned long long>(RenderIdleMeasured(*plugin, blocks)));
  return 0;
}
