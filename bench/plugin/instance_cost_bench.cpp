// What one more plug-in instance costs a host: the time to make and destroy
// one (as a VST3 host's createInstance does, through MakePlug) and the
// resident memory it adds, in three states (the benchmark's argument):
//   0  just made, every effect slot off (a new instance's state);
//   1  also set up for 48 kHz as a host's setupProcessing does, slots off;
//   2  set up, with a reverb chosen in all five slots and one block rendered.
// Resident memory is read from /proc/self/statm around making a batch of
// instances that stay alive, and reported per instance in MB. The allocator
// is told to keep large blocks out of its heap and to hand freed memory
// back, so that a batch does not reuse what an earlier one left resident.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dsp/effect_type.h"
#include "kit/make_plug.h"
#include "kit/plugin.h"
#include "plugin/param_ids.h"

namespace {

double ResidentMb() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0.0;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6 : 0.0;
}

std::unique_ptr<kit::Plugin> MakeInstance(int state) {
  setenv("TMPDIR", "/tmp", 0);
  std::unique_ptr<kit::Plugin> plug(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  if (state >= 1) plug->Reset(48000.0, 512);
  if (state >= 2) {
    for (int slot = 0; slot < vzor::kFxSlotCount; ++slot) {
      plug->SetParameterValue(vzor::FxTypeParam(slot), static_cast<int>(vzor::dsp::kEffectReverb) / 15.0);
    }
    std::vector<double> left(512), right(512);
    double* outs[2] = {left.data(), right.data()};
    plug->ProcessHostBlock(nullptr, outs, 512);
  }
  return plug;
}

// Time to make and destroy one instance.
void BM_MakeInstance(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  MakeInstance(kind);  // the process-wide objects, made once
  for (auto _ : state) {
    auto plug = MakeInstance(kind);
    benchmark::DoNotOptimize(plug.get());
  }
}
BENCHMARK(BM_MakeInstance)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Resident memory added per live instance, over a batch of eight.
void BM_ResidentPerInstance(benchmark::State& state) {
  constexpr int kBatch = 8;
  const int kind = static_cast<int>(state.range(0));
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // fixed: freed large blocks do not raise it
  static std::vector<std::unique_ptr<kit::Plugin>> firsts;
  firsts.push_back(MakeInstance(kind));  // the process-wide objects; kept, so its memory is not reused
  double perInstance = 0.0;
  for (auto _ : state) {
    const double before = ResidentMb();
    std::vector<std::unique_ptr<kit::Plugin>> live;
    for (int i = 0; i < kBatch; ++i) live.push_back(MakeInstance(kind));
    perInstance = (ResidentMb() - before) / kBatch;
    state.PauseTiming();
    live.clear();
    malloc_trim(0);
    state.ResumeTiming();
  }
  state.counters["resident_MB_per_instance"] = perInstance;
}
BENCHMARK(BM_ResidentPerInstance)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
