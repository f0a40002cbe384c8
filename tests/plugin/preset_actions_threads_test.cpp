// Voices and Performances are loaded, saved, selected and restored on the UI
// thread while the audio thread renders: no data race (this test also runs
// under ThreadSanitizer), the audio thread allocates nothing meanwhile, and
// it ends in the mode the last action chose.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "alloc/counting_allocator.h"
#include "preset_editor_fixture.h"

namespace vzor {
namespace {

using test::json;

TEST(PresetActionsThreads, LoadSaveSelectAndRestoreWhileTheAudioThreadRenders) {
  test::Editor e;
  Kelvorin& k = e.p.plug();
  test::fs::create_directories(e.Voices());
  test::fs::create_directories(e.Performances());
  testsupport::WriteAll(e.Voices() / "V.klv",
                        R"({"format": "com.kelvorin.voice", "kind": "voice", "voice": {"op1.output_level": 50}})");

  std::atomic<bool> stop{false};
  std::atomic<long> audioAllocations{-1};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    std::vector<double> left(64), right(64);
    double* outs[2] = {left.data(), right.data()};
    alloc_test::ThreadAllocationCounter counter;
    for (int block = 0; !stop.load(std::memory_order_relaxed); ++block) {
      if (block % 40 == 0) k.ProcessMidiMsg(kit::IMidiMsg::NoteOn(0, 48 + block % 30, 100, 0));
      if (block % 40 == 20) k.ProcessMidiMsg(kit::IMidiMsg::ControlChange(0, 123, 0, 0));
      k.ProcessBlock(nullptr, outs, 64);
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
    audioAllocations.store(counter.Count());
  });

  const std::string savedVoice = (e.Voices() / "Saved.klv").string();
  const std::string savedPerformance = (e.Performances() / "Mine.klp").string();
  // Each step and whether the page gets a reply; every reply is "ok".
  const std::vector<std::pair<json, bool>> steps = {
      {{{"operation", "loadVoice"}, {"path", "V.klv"}}, true},
      {{{"operation", "captureSnapshot"}}, false},
      {{{"operation", "loadVoice"}, {"path", "builtin:init"}}, true},
      {{{"operation", "restoreSnapshot"}}, true},
      {{{"operation", "saveVoice"}, {"path", savedVoice}}, true},
      {{{"operation", "loadPerformance"}, {"path", "builtin:init"}}, true},
      {{{"operation", "savePerformance"}, {"path", savedPerformance}}, true},
      {{{"operation", "selectSingle"}}, true},
      {{{"operation", "loadPerformance"}, {"path", "Mine.klp"}}, true},
      {{{"operation", "selectPerformance"}}, true},
      {{{"operation", "loadVoice"}, {"path", "Saved.klv"}}, true},
  };
  for (int round = 0; round < 12; ++round) {
    for (const auto& [request, replies] : steps) {
      // Replies are read without clearing the recordings, which the audio
      // thread writes its MIDI output into.
      const size_t from = e.p.host().Scripts().size();
      k.HandlePresetAction(request.dump());
      const std::vector<json> answers = e.Messages(203, from);
      ASSERT_EQ(answers.size(), replies ? 1u : 0u) << request;
      if (replies) {
        ASSERT_EQ(answers[0]["status"], "ok") << request << answers[0];
      }
      k.OnIdle();
    }
  }
  // Let the audio thread see the last action before it stops.
  const long seen = blocks.load();
  while (blocks.load() < seen + 4) std::this_thread::yield();
  stop.store(true);
  audio.join();

  EXPECT_GT(blocks.load(), 0);
  EXPECT_EQ(audioAllocations.load(), 0);
  EXPECT_FALSE(k.PerformanceModeOnAudio());  // the last load was a voice
  EXPECT_EQ(k.CurrentVoicePath(), "Saved.klv");
}

}  // namespace
}  // namespace vzor
