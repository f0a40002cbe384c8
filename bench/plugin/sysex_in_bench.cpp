// The receive dispatcher on the UI thread: one 4104-byte VMEM bulk stored
// into the plug-in's internal voice bank.

#include <benchmark/benchmark.h>

#include <memory>

#include "kit/make_plug.h"
#include "plugin/kelvorin.h"
#include "sysex/tx81z_records.h"

namespace {

void BM_SysExInVmemBulk(benchmark::State& state) {
  std::unique_ptr<kit::Plugin> plugin(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  auto& k = static_cast<Kelvorin&>(*plugin);
  vzor::VoiceParams voices[32];
  std::string_view names[32];
  for (auto& v : voices) vzor::DefaultVoiceParams(v);
  for (auto& n : names) n = "BENCH";
  uint8_t bank[vzor::kVmemBankBytes];
  vzor::EncodeVmemBank(voices, names, bank);
  const vzor::SysExMessage message = vzor::BuildVmemBulk(0, bank);
  for (auto _ : state) k.SysExIn(message.data(), static_cast<int>(message.size()), false);
}
BENCHMARK(BM_SysExInVmemBulk)->Unit(benchmark::kMillisecond);

}  // namespace
