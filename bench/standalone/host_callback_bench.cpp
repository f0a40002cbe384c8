// The standalone host's audio callback through the fake driver at 48 kHz: a
// 32-voice chord with all five effect slots in use, per device buffer size.
// Counters: the real-time factor (buffer time over mean callback time) and
// the p50, p99 and largest time per callback in microseconds (64 frames at
// 48 kHz allow 1333 us).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "plugin/param_ids.h"
#include "standalone/program/app_host.h"
#include "support/fake_audio_backend.h"
#include "support/midi_loopback.h"
#include "support/temp_env.h"

namespace {

void BM_HostCallback(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  env.Set("HOME", dir.path().string());
  env.Set("TMPDIR", dir.path().string());
  env.Set("XDG_CONFIG_HOME", (dir / "config").string());
  env.Set("XDG_DATA_HOME", (dir / "data").string());
  testsupport::ScopedLoopbackMidi loop;
  testsupport::FakeAudio audio;
  vzor::AudioDevice card;
  card.name = "Card";
  card.outputChannels = 2;
  card.isDefaultOutput = true;
  audio.devices = {card};
  auto host = IPlugAPPHost::Create();
  host->SetAudioBackendFactory(audio.Factory());
  host->Init();
  host->Settings().sampleRate = 48000;
  host->Settings().bufferSize = static_cast<uint32_t>(frames);
  host->InitAudio();
  // Every slot holds an effect (the type's first non-empty value).
  for (int slot = 0; slot < 5; ++slot) host->GetPlug().SetParameterValue(vzor::FxTypeParam(slot), 0.1 + 0.15 * slot);
  for (int i = 0; i < 32; ++i) {
    const uint8_t on[3] = {0x90, static_cast<uint8_t>(36 + i), 100};
    host->GetProcessor().QueueMidiInput(on, 3);
  }
  for (int i = 0; i < 20; ++i) audio.Pump(frames);

  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    audio.Pump(frames);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (audio.Output().size() > 1 << 20) audio.ClearOutput();
  }
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (double v : us) sum += v;
  const double bufferUs = 1e6 * frames / 48000.0;
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["max_us"] = us.back();
  state.counters["realtime_factor"] = bufferUs / (sum / static_cast<double>(us.size()));
  host.reset();
}
BENCHMARK(BM_HostCallback)->Arg(64)->Arg(96)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace
