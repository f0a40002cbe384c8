// A whole performance memory import (24 Performances, 192 part reads) by
// the import job against the simulated TX81Z, in simulated time with the
// idle timer's 20 ms ticks. Reports the job's CPU time (UI thread work) and
// the simulated duration of the import.

#include <benchmark/benchmark.h>

#include <cstring>

#include "hardware/hardware_import_job.h"
#include "sysex/tx81z_records.h"
#include "tx81z_sim.h"

namespace {

void FillUnit(tx81zsim::Tx81zSim& sim) {
  for (int i = 0; i < 32; ++i) {
    vzor::PcedRecord r;
    for (int c = 0; c < vzor::kPartCount; ++c) {
      r.parts[c].maxNotes = 1;
      r.parts[c].voiceNumber = static_cast<uint8_t>((i + 19 * c) % 160);
    }
    uint8_t record[vzor::kPmemRecordBytes];
    vzor::EncodePmemRecord(r, record);
    std::memcpy(sim.pmem.data() + i * vzor::kPmemRecordBytes, record, sizeof record);
  }
  uint8_t pced[vzor::kPcedBytes];
  vzor::EncodePced(vzor::PcedRecord{}, pced);
  std::memcpy(sim.pced, pced, sizeof pced);
}

void BM_PerformanceMemoryImport(benchmark::State& state) {
  int64_t simulatedMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tx81zsim::Tx81zSim sim;
    FillUnit(sim);
    vzor::HardwareImportJob job(0, true, false);
    state.ResumeTiming();
    int64_t now = 0;
    while (!job.done && now < 30 * 60 * 1000) {
      now += 20;
      job.Tick(now, [&](const std::vector<uint8_t>& m) {
        sim.Receive(m, now);
        return true;
      });
      for (const auto& answer : sim.Due(now)) job.OnReply(answer.data(), answer.size(), now);
    }
    simulatedMs = now;
    if (!job.error.empty() || job.performances.size() != 24) state.SkipWithError(job.error.c_str());
  }
  state.counters["simulated_s"] = static_cast<double>(simulatedMs) / 1000.0;
  state.counters["part_reads"] = 192;
}
BENCHMARK(BM_PerformanceMemoryImport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
