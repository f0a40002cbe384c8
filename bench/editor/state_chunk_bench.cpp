// Saving and restoring the plug-in's state with both of the unit's banks
// received, a Performance playing and the Single effects parked: the case
// whose chunk is largest (the banks' JSON arrays dominate it).

#include <benchmark/benchmark.h>

#include <mutex>

#include "kit/headless_host.h"
#include "plugin/kelvorin.h"
#include "sysex/tx81z_records.h"

namespace {

struct Rig {
  kit::HeadlessHost host{kit::EAPI::kAPIVST3};
  Rig() {
    host.Reset(48000.0, 64);
    {
      std::lock_guard<std::mutex> lock(k().StateMutex());
      uint8_t pmem[vzor::kPmemBankBytes], vmem[vzor::kVmemBankBytes];
      for (size_t i = 0; i < sizeof pmem; ++i) pmem[i] = static_cast<uint8_t>(i * 7 % 128);
      for (size_t i = 0; i < sizeof vmem; ++i) vmem[i] = static_cast<uint8_t>(i * 13 % 128);
      vzor::DecodePmemBulk(k().Model().pmemBank, pmem, sizeof pmem);
      vzor::DecodeVmemBulk(k().Model().internalVmemBank, vmem, sizeof vmem, nullptr);
    }
    k().ActivatePerformance(vzor::PerformanceState{}, "Performances/Bench.klp", false);
    k().ApplyPerformanceEffects(vzor::FxBlock{}, -3.0, nullptr);
    host.Process(64);
  }
  Kelvorin& k() { return host.PlugAs<Kelvorin>(); }
};

void BM_SerializeState(benchmark::State& state) {
  Rig r;
  int64_t size = 0;
  for (auto _ : state) {
    kit::IByteChunk chunk;
    r.k().SerializeState(chunk);
    size = chunk.Size();
    benchmark::DoNotOptimize(chunk.GetData());
  }
  state.counters["chunk_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_SerializeState)->Unit(benchmark::kMicrosecond);

void BM_UnserializeState(benchmark::State& state) {
  Rig r;
  kit::IByteChunk chunk;
  r.k().SerializeState(chunk);
  for (auto _ : state) benchmark::DoNotOptimize(r.k().UnserializeState(chunk, 0));
  state.counters["chunk_bytes"] = static_cast<double>(chunk.Size());
}
BENCHMARK(BM_UnserializeState)->Unit(benchmark::kMicrosecond);

}  // namespace
