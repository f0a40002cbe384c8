// Counts every allocation of the process while the plug-in's audio entry
// points run: the render must allocate nothing.

#include <gtest/gtest.h>

#include <vector>

#include "alloc/counting_allocator.h"
#include "kit/make_plug.h"
#include "plugin_fixture.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace vzor {
namespace {

// Ten seconds of notes, controllers, pitch bend, pressure and SysEx at
// 48 kHz in 64-frame blocks over 32 voices and a delay; for the last seconds
// an arpeggiator takes the notes, and a polyphony change comes in between.
TEST(NoAllocation, TenSecondsOfBusyRendering) {
  test::PrivateFolders();
  std::unique_ptr<kit::Plugin> plugin(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  auto& k = static_cast<Kelvorin&>(*plugin);
  k.Reset(48000.0, 64);
  k.SetParameterValue(FxTypeParam(0), 4.0 / 15.0);  // a delay in slot 1
  k.SetParameterValue(kParamPolyphony, 1.0);        // 32 voices
  std::vector<double> left(64), right(64);
  double* outs[2] = {left.data(), right.data()};
  const uint8_t sysex[] = {0xF0, 0x43, 0x10, 0x24, 0x07, 0x01, 0xF7};

  alloc_test::AllocationCounter counter;
  const int blocks = 48000 * 10 / 64;
  for (int block = 0; block < blocks; ++block) {
    if (block == blocks / 2 || block == blocks * 3 / 4) {
      // Changes from the editor (the UI thread's work is not counted).
      alloc_test::NotCounted uiWork;
      if (block == blocks / 2) {
        k.SetParameterValue(FxTypeParam(1), 12.0 / 15.0);
      } else {
        k.SetParameterValue(kParamPolyphony, 0.0);
      }
    }
    const int note = 36 + (block * 7) % 60;
    k.ProcessMidiMsg(kit::IMidiMsg::NoteOn(block % 16, note, 1 + block % 127, block % 64));
    k.ProcessMidiMsg(kit::IMidiMsg::NoteOff(block % 16, note - 14, 0, (block * 3) % 64));
    k.ProcessMidiMsg(kit::IMidiMsg::ControlChange(0, 1 + block % 8, block % 128, 7));
    k.ProcessMidiMsg(kit::IMidiMsg(20, 0xE0, static_cast<uint8_t>(block % 128), 64));
    k.ProcessMidiMsg(kit::IMidiMsg(30, 0xD0, static_cast<uint8_t>(block % 128), 0));
    if (block % 50 == 0) k.ProcessSysEx(kit::ISysEx(5, sysex, sizeof sysex));
    if (block % 400 == 0) k.ProcessMidiMsg(kit::IMidiMsg::ControlChange(0, 123, 0, 40));
    k.ProcessBlock(nullptr, outs, 64);
  }
  EXPECT_EQ(counter.Count(), 0);
}

// Ten seconds of learned controllers in the worst case: one controller on
// every parameter target, mixer function and preset step, a Performance
// playing, pickup mode; learn captures in between.
TEST(NoAllocation, TenSecondsOfLearnedControllers) {
  test::PrivateFolders();
  std::unique_ptr<kit::Plugin> plugin(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  auto& k = static_cast<Kelvorin&>(*plugin);
  k.Reset(48000.0, 64);
  MidiMap& map = k.LearnMap();
  for (int i = 0; i < 160; ++i) map.SetParamCc(i, 20);
  for (int t = 0; t < 32; ++t) map.SetPerformanceCc(t, 20);
  map.SetActionCc(0, 20);
  map.SetActionCc(1, 20);
  map.SetKnobMode(MidiMap::kPickup);
  k.ActivatePerformance(PerformanceState{}, "", false);
  std::vector<double> left(64), right(64);
  double* outs[2] = {left.data(), right.data()};
  const std::string learnOn = R"({"op":"setActive","active":true})", select = R"({"op":"selectTarget","paramIdx":7})",
                    learnOff = R"({"op":"setActive","active":false})";

  alloc_test::AllocationCounter counter;
  const int blocks = 48000 * 10 / 64;
  for (int block = 0; block < blocks; ++block) {
    if (block % 200 == 0) {
      alloc_test::NotCounted uiWork;  // the idle tick and the editor's requests
      k.OnIdle();
      const std::string& text = block % 600 == 0 ? learnOn : block % 600 == 200 ? select : learnOff;
      k.OnMessage(218, -1, static_cast<int>(text.size()), text.data());
    }
    for (int n = 0; n < 4; ++n) {
      k.ProcessMidiMsg(kit::IMidiMsg::ControlChange(0, 20, (block * 5 + n * 40) % 128, n * 16));
    }
    k.ProcessBlock(nullptr, outs, 64);
  }
  EXPECT_EQ(counter.Count(), 0);
}

TEST(NoAllocation, DenormalsAreFlushedInsideTheBlockOnly) {
#if defined(__x86_64__) || defined(__SSE2__)
  test::PluginHost p;
  const unsigned before = _mm_getcsr();
  ASSERT_EQ(before & 0x8040u, 0u);
  p.Render(64);
  EXPECT_EQ(p.plug().LastBlockFloatMode() & 0x8040u, 0x8040u);
  EXPECT_EQ(_mm_getcsr(), before);
#else
  GTEST_SKIP() << "no MXCSR on this processor";
#endif
}

}  // namespace
}  // namespace vzor
