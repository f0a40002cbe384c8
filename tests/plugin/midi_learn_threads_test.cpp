// The MIDI map while the audio thread renders blocks dense with control
// changes, the UI thread learns, assigns, resets, loads maps and ticks, and a
// host thread rebuilds the controller cache as a restore does. Also run under
// ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "editor/message_tags.h"
#include "plugin/param_ids.h"
#include "plugin_fixture.h"

namespace vzor {
namespace {

TEST(MidiLearnThreads, AudioUiAndRestoreThreadsShareTheMap) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  MidiMap& map = k.LearnMap();
  p.host().OpenEditor();  // this thread is the UI thread
  {
    PerformanceState state;
    k.ActivatePerformance(state, "", false);
  }
  const auto send = [&](const std::string& text) {
    k.OnMessage(MsgTag::kMidiLearnRequest, -1, static_cast<int>(text.size()), text.data());
  };
  // Ten parameters from 0 to 135 share controllers 10 to 13, so one control change can have
  // several targets: with i = 4, parameter 60 joins parameter 0 on controller 10.
  for (int i = 0; i < 10; ++i) send(R"({"op":"assign","paramIdx":)" + std::to_string(i * 15) + R"(,"cc":)" +
                                    std::to_string(10 + i % 4) + "}");
  send(R"({"op":"assign","paramIdx":108,"cc":14})");
  for (int t = 0; t < 32; ++t) send(R"({"op":"assign","paramIdx":)" + std::to_string(20000 + t) + R"(,"cc":15})");
  send(R"({"op":"assign","paramIdx":10001,"cc":16})");
  const auto mapFile = test::PrivateFolders().path() / "threads.qvm";
  std::string error;
  ASSERT_TRUE(map.WriteFile(mapFile, error)) << error;

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    for (int block = 0; !stop.load(std::memory_order_relaxed); ++block) {
      for (int n = 0; n < 8; ++n) {
        // The events cycle through controllers 10 to 16, the ones assigned above, at frames 0 to
        // 56 of the 64. Block 1 with n = 2 gives controller 13, value 71, frame 16.
        p.host().AddMidi(kit::IMidiMsg::ControlChange(0, 10 + (block + n) % 7, (block * 13 + n * 29) % 128, n * 8));
      }
      p.host().Process(64);
    }
  });
  std::thread restore([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      map.RefreshCcCache();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
    switch (i % 8) {
      case 0: send(R"({"op":"setActive","active":true})"); break;
      case 1: send(R"({"op":"selectTarget","paramIdx":)" + std::to_string((i * 7) % 160) + "}"); break;
      case 2: send(R"({"op":"setActive","active":false})"); break;
      case 3: send(R"({"op":"assign","paramIdx":20003,"cc":)" + std::to_string(10 + i % 7) + "}"); break;
      case 4: map.SetKnobMode(i % 3); break;
      // Since 40 is a multiple of 8, this clears at i = 5, 45, 85 and so on, and the next pass
      // loads the saved file, so the assignments come back for the audio thread to meet.
      case 5: if (i % 40 == 5) send(R"({"op":"clearAll"})"); break;
      case 6:
        if (i % 40 == 6) {
          ASSERT_TRUE(map.LoadFile(mapFile, error)) << error;
        }
        break;
      default: break;
    }
    p.host().Idle();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // The flag only ends the loops and carries no data, so relaxed loads suffice. Both joins come
  // before the last tick and the reads below, when no other thread of the test touches the map.
  stop = true;
  audio.join();
  restore.join();
  p.host().Idle();
  for (int i = 0; i < 160; ++i) {
    // Thread timing decides which assignments survive, so only the range is checked: -1, or a
    // controller up to 119, since MIDI reserves 120 to 127 for channel mode messages.
    const int cc = k.LearnedController(i);
    EXPECT_TRUE(cc >= -1 && cc <= 119) << i;
  }
}

}  // namespace
}  // namespace vzor
