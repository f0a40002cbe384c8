// What one more plug-in instance costs a host: the time to make one (as a
// VST3 host's createInstance does, through MakePlug) and the resident memory
// it adds, with every effect slot off (a new instance's state). Resident
// memory is read from /proc/self/statm around making a batch of instances
// that stay alive, and reported per instance in MB.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kit/make_plug.h"
#include "kit/plugin.h"

namespace {

double ResidentMb() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0.0;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6 : 0.0;
}

std::unique_ptr<kit::Plugin> MakeInstance() {
  setenv("TMPDIR", "/tmp", 0);
  return std::unique_ptr<kit::Plugin>(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
}

// Time to make and destroy one instance.
void BM_MakeInstance(benchmark::State& state) {
  MakeInstance();  // the process-wide objects, made once
  for (auto _ : state) {
    auto plug = MakeInstance();
    benchmark::DoNotOptimize(plug.get());
  }
}
BENCHMARK(BM_MakeInstance)->Unit(benchmark::kMillisecond);

// Resident memory added per live instance, over a batch of eight.
void BM_ResidentPerInstance(benchmark::State& state) {
  constexpr int kBatch = 8;
  MakeInstance();
  double perInstance = 0.0;
  for (auto _ : state) {
    const double before = ResidentMb();
    std::vector<std::unique_ptr<kit::Plugin>> live;
    for (int i = 0; i < kBatch; ++i) live.push_back(MakeInstance());
    perInstance = (ResidentMb() - before) / kBatch;
    state.PauseTiming();
    live.clear();
    state.ResumeTiming();
  }
  state.counters["resident_MB_per_instance"] = perInstance;
}
BENCHMARK(BM_ResidentPerInstance)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
