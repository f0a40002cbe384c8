// The UI thread's work on an imported SysEx file: a Standard MIDI File of
// about 1 MB of mixed TX81Z bulks, split and decoded whole.

#include <benchmark/benchmark.h>

#include <vector>

#include "sysex/sysex_file.h"
#include "sysex/tx81z_records.h"

namespace {

using namespace vzor;

// Encodes one record of each of four kinds once, then repeats the four messages in turn, so every
// round holds identical data.
std::vector<uint8_t> MixedMidiFile() {
  VoiceParams voices[32];
  std::string_view names[32];
  for (auto& v : voices) DefaultVoiceParams(v);
  for (auto& n : names) n = "BENCH";
  uint8_t bank[kVmemBankBytes];
  EncodeVmemBank(voices, names, bank);
  uint8_t vced[kVcedBytes], aced[kAcedBytes];
  EncodeVcedAced(voices[0], "BENCH", vced, aced);
  PcedRecord r;
  r.parts[0].maxNotes = 8;
  uint8_t pced[kPcedBytes];
  EncodePced(r, pced);
  std::vector<SysExMessage> messages;
  size_t bytes = 0;
  // The size is tested between rounds only: the list ends on a whole round, past 1000000 message
  // bytes by less than one round.
  while (bytes < 1000000) {
    for (const SysExMessage& m : {BuildVmemBulk(0, bank), BuildAcedBulk(0, aced), BuildVcedBulk(0, vced), BuildPcedBulk(0, pced)}) {
      bytes += m.size();
      messages.push_back(m);
    }
  }
  return WriteSysExMidiFile(messages);
}

void BM_DecodeSysExFile1MB(benchmark::State& state) {
  // Built before the loop, so that encoding and writing the file stay out of the measured time.
  const std::vector<uint8_t> file = MixedMidiFile();
  for (auto _ : state) {
    // Local to the iteration: destroying the decoded contents is timed along with the decoding.
    const SysExFileContents c = DecodeSysExFile(file.data(), file.size());
    benchmark::DoNotOptimize(c.voices.data());
  }
  state.counters["fileBytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_DecodeSysExFile1MB)->Unit(benchmark::kMillisecond);

}  // namespace
