// Loading the editor page at each opening of the editor with the real page
// carried in the binary and an equal cache file: the hash over the page, the
// read-back and the comparison (the file is not written again).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/embedded_page.h"
#include "editor/page_loading.h"

namespace {

namespace fs = std::filesystem;

void BM_LoadIndexHtmlWithEqualCache(benchmark::State& state) {
  const auto page = vzor::EmbeddedPage();
  if (page.empty()) {
    state.SkipWithError("no page carried in this binary");
    return;
  }
  char base[] = "/tmp/kelvorin-bench-XXXXXX";
  if (mkdtemp(base) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path cache = fs::path(base) / "cache";
  setenv("TMPDIR", base, 1);  // the log goes there too
  vzor::PageTarget target;
  size_t loads = 0;
  target.loadFile = [&](const std::string&) { ++loads; };
  target.loadHtml = [&](const std::string&) { ++loads; };
  vzor::LoadIndexHtml(page, "", cache, target);  // writes the cache file once
  for (auto _ : state) vzor::LoadIndexHtml(page, "", cache, target);
  state.counters["page_bytes"] = static_cast<double>(page.size());
  benchmark::DoNotOptimize(loads);
  std::error_code ec;
  fs::remove_all(base, ec);
}
BENCHMARK(BM_LoadIndexHtmlWithEqualCache)->Unit(benchmark::kMillisecond);

}  // namespace
