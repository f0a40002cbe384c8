// MIDI thru latency of the standalone host: from a message handed to a MIDI
// input to its call on the output, through the input queue, the next
// 64-frame block at 48 kHz (the fake device calls back every 1333 us, as a
// real one would), the sender's ring and the sender thread's 1 ms wake-up.
// Two inputs play 500 notes per second each (a note-on and its note-off, so
// 1000 notes and 2000 messages per second in all) for three seconds.
// Counters: p50, p99 and largest latency of the note-ons in microseconds,
// and the share of them that came back.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "standalone/program/app_host.h"
#include "support/fake_audio_backend.h"
#include "support/midi_loopback.h"
#include "support/temp_env.h"

namespace {

using Clock = std::chrono::steady_clock;

// A note-on is known by its channel, note and velocity (1..127): 2 x 16256
// distinct keys, more than three seconds of notes need.
size_t KeyOf(uint8_t status, uint8_t note, uint8_t velocity) {
  return (static_cast<size_t>(status & 0x0F) * 128 + note) * 128 + velocity;
}

void BM_MidiThruLatency(benchmark::State& state) {
  constexpr int kSeconds = 3, kNotesPerInput = 500 * kSeconds;
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  env.Set("HOME", dir.path().string());
  env.Set("TMPDIR", dir.path().string());
  env.Set("XDG_CONFIG_HOME", (dir / "config").string());
  env.Set("XDG_DATA_HOME", (dir / "data").string());
  testsupport::ScopedLoopbackMidi loop;
  loop.midi.SetInPorts({"A", "B"});
  loop.midi.SetOutPorts({"Out"});
  testsupport::FakeAudio audio;
  vzor::AudioDevice card;
  card.name = "Card";
  card.outputChannels = 2;
  card.isDefaultOutput = true;
  audio.devices = {card};
  audio.threadSizes = {64};
  audio.threadPeriodUs = 1333;

  static std::array<Clock::time_point, 2 * 128 * 128> sentAt, backAt;
  std::mutex timesMutex;
  loop.midi.OnSend([&](const std::vector<uint8_t>& m) {
    if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0) {
      std::lock_guard<std::mutex> lock(timesMutex);
      backAt[KeyOf(m[0], m[1], m[2])] = Clock::now();
    }
  });

  auto host = IPlugAPPHost::Create();
  host->SetAudioBackendFactory(audio.Factory());
  host->Init();
  host->Settings().sampleRate = 48000;
  host->Settings().bufferSize = 64;
  std::vector<std::string> opened;
  host->SelectMIDIInputs({"A", "B"}, &opened);
  host->SelectMIDIDevice(IPlugAPPHost::MidiDirection::kOutput, "Out");
  host->InitAudio();

  for (auto _ : state) {
    sentAt.fill({});
    backAt.fill({});
    auto play = [&](const char* port, uint8_t channel) {
      auto next = Clock::now();
      for (int i = 0; i < kNotesPerInput; ++i) {
        const uint8_t note = static_cast<uint8_t>(i % 128), velocity = static_cast<uint8_t>(1 + i / 128);
        {
          std::lock_guard<std::mutex> lock(timesMutex);
          sentAt[KeyOf(channel, note, velocity)] = Clock::now();
        }
        loop.midi.DeliverTo(port, {static_cast<uint8_t>(0x90 | channel), note, velocity});
        loop.midi.DeliverTo(port, {static_cast<uint8_t>(0x80 | channel), note, 0});
        next += std::chrono::microseconds(2000);
        std::this_thread::sleep_until(next);
      }
    };
    std::thread a(play, "A", 0), b(play, "B", 1);
    a.join();
    b.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last notes come back

    std::vector<double> us;
    std::lock_guard<std::mutex> lock(timesMutex);
    for (size_t k = 0; k < sentAt.size(); ++k) {
      if (sentAt[k] != Clock::time_point{} && backAt[k] != Clock::time_point{}) {
        us.push_back(std::chrono::duration<double, std::micro>(backAt[k] - sentAt[k]).count());
      }
    }
    std::sort(us.begin(), us.end());
    if (us.empty()) {
      state.SkipWithError("no note came back");
      break;
    }
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["max_us"] = us.back();
    state.counters["returned"] = static_cast<double>(us.size()) / (2.0 * kNotesPerInput);
  }
  host->CloseAudio();
  loop.midi.OnSend({});
  host.reset();
}
BENCHMARK(BM_MidiThruLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
