// The editor bridge while the audio thread renders and a host automates:
// the idle tick reads what both leave for the page without data races (this
// test also runs under ThreadSanitizer), and after a final tick the page has
// the last value of every parameter the host set.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "kit/param_json.h"
#include "plugin_fixture.h"

namespace vzor {
namespace {

TEST(EditorBridgeThreads, IdleTicksWhileTheAudioSideAndTheHostChangeThings) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  p.host().OpenEditor();  // this thread is the UI thread
  std::atomic<bool> stop{false};

  std::thread audio([&] {
    for (int block = 0; !stop.load(std::memory_order_relaxed); ++block) {
      if (block % 8 == 0) p.host().AddMidi(kit::IMidiMsg::ControlChange(0, 5, block % 128, 0));
      if (block % 50 == 0) p.host().AddMidi(kit::IMidiMsg::NoteOn(0, 40 + block % 40, 127, 0));
      if (block % 50 == 25) p.host().AddMidi(kit::IMidiMsg::ControlChange(0, 123, 0, 0));
      if (block % 16 == 0) p.host().AddMidi(kit::IMidiMsg(0, 0xE0, block % 128, (block / 3) % 128));
      p.host().Process(64);
    }
  });
  // The host automates parameters that neither the audio side nor the page
  // touches, and remembers the last value of each.
  const int params[] = {kParamMasterVolume, 7, 30, 100, kParamPatchVolume};
  std::map<int, double> lastSet;
  std::thread host([&] {
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      const int index = params[i % 5];
      const double value = ((i * 37) % 1000) / 1000.0;
      k.SetParameterValueFromHost(index, value);
      lastSet[index] = value;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  // The last value script the page got for each parameter.
  // (The recordings are not cleared meanwhile: the audio thread records its
  // MIDI output beside them.)
  std::map<int, std::string> lastShown;
  size_t seen = 0;
  const auto tick = [&] {
    p.host().Idle();
    const auto& scripts = p.host().Scripts();
    for (; seen < scripts.size(); ++seen) {
      if (scripts[seen].rfind("SPVFD(", 0) == 0) lastShown[std::stoi(scripts[seen].substr(6))] = scripts[seen];
    }
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end) {
    tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop = true;
  audio.join();
  host.join();
  tick();

  for (const auto& [index, value] : lastSet) {
    const std::string prefix = "SPVFD(" + std::to_string(index) + ", ";
    const std::string last = lastShown[index];
    // The kit stores the value snapped to the parameter's step.
    EXPECT_EQ(last, prefix + kit::FormatFixed6(k.GetParam(index)->GetNormalized()) + ")") << index;
    EXPECT_NEAR(k.GetParam(index)->GetNormalized(), value, 0.05) << index;
  }
}

}  // namespace
}  // namespace vzor
