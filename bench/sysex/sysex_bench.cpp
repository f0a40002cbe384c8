// What the editor waits for on the UI thread: classifying and decoding a
// received voice bank, and encoding a whole Performance for the unit.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "sysex/hardware_encoding.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"

namespace {

using namespace vzor;

// Builds the same message in every run, as the generator's seed is fixed.
std::vector<uint8_t> RandomVmemBulk() {
  std::mt19937 rng(4104);
  VoiceParams voices[32];
  std::string_view names[32];
  for (int v = 0; v < 32; ++v) {
    InitVoiceParams(voices[v]);
    for (int i = 0; i < kVoiceParamCount; ++i) {
      voices[v][static_cast<size_t>(i)] =
          VoiceParamMin(i) + static_cast<int>(rng() % static_cast<unsigned>(VoiceParamMax(i) - VoiceParamMin(i) + 1));
    }
    names[v] = "BENCH";
  }
  // 32 voices of 128 bytes each, the same 4096 that is passed to DecodeVmemBulk below.
  uint8_t bank[4096];
  EncodeVmemBank(voices, names, bank);
  return BuildVmemBulk(0, bank);
}

void BM_ClassifyAndDecodeVmemBulk(benchmark::State& state) {
  const std::vector<uint8_t> message = RandomVmemBulk();
  auto bank = std::make_unique<InternalVoiceBank>();
  for (auto _ : state) {
    const SysExClassification c = ClassifySysEx(message.data(), message.size());
    int clamps = 0;
    // Decoding runs only if the message was classified as a voice bulk, so a change in
    // classification would make this benchmark look faster without failing it.
    bool ok = c.kind == Tx81zMessageKind::VmemBulk && DecodeVmemBulk(*bank, c.data, 4096, &clamps);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_ClassifyAndDecodeVmemBulk)->Unit(benchmark::kMicrosecond);

void BM_EncodePerformanceForHardware(benchmark::State& state) {
  PerformanceState perf;
  for (int p = 0; p < kPartCount; ++p) {
    perf.pced.parts[p].maxNotes = 4;
    perf.partVoices[static_cast<size_t>(p)][kAlgorithm] = p;  // eight distinct voices
    perf.lfoOwn[p] = true;
    // Spreads the parts evenly from -70 for the first to 70 for the eighth.
    perf.pan[p] = static_cast<int8_t>(-70 + 20 * p);
  }
  const std::array<std::string, kPartCount> names = {"A", "B", "C", "D", "E", "F", "G", "H"};
  // Allocated once and reused, so its allocation is not timed.
  auto out = std::make_unique<HardwareEncoding>();
  std::string error;
  for (auto _ : state) {
    bool ok = EncodePerformanceForHardware(perf, names, {}, nullptr, *out, error);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_EncodePerformanceForHardware)->Unit(benchmark::kMicrosecond);

}  // namespace
