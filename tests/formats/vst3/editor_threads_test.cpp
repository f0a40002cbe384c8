// The editor's threads together: view calls and the run loop's timer on the
// host's thread, the helper's frames and the idle ticks on the executor,
// process on an audio thread. The helper here is a stand-in beside the test
// (no window), which keeps posting the page's gestures and notes and moving
// the parent, over the same socket as the real one.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "formats/vst3/vst3_component.h"
#include "support/isolated_home.h"
#include "test_host.h"

using namespace vst3_test;

TEST(Vst3EditorThreads, ViewCallsFramesTicksAndProcessTogether) {
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv env;
  home.Apply(env, "");
  auto* comp = vst3::Vst3Component::Create();
  Driver d(static_cast<IComponent*>(comp));
  ASSERT_TRUE(d.Initialize());  // starts the executor
  RecordingHandler handler;
  std::mutex threadsMutex;
  std::set<std::thread::id> performThreads;
  handler.onPerform = [&](ParamID, ParamValue) {
    std::lock_guard<std::mutex> lock(threadsMutex);
    performThreads.insert(std::this_thread::get_id());
  };
  d.controller->setComponentHandler(&handler);
  ASSERT_TRUE(d.Start(48000, 256, kSample32));

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    EventList in;
    for (int block = 0; !stop.load(); ++block) {
      in.events.clear();
      if (block % 8 == 0) in.NoteOn(0, 0, static_cast<int16>(60 + block % 12), 0.7f);
      d.Process(256, &in);
    }
  });

  IPlugView* view = d.controller->createView("editor");
  ASSERT_NE(view, nullptr);
  HostFrame frame;
  view->setFrame(&frame);
  IPlugViewContentScaleSupport* scale = nullptr;
  view->queryInterface(IPlugViewContentScaleSupport_iid.data(), reinterpret_cast<void**>(&scale));
  ASSERT_NE(scale, nullptr);
  // The stand-in never touches the window: any id will do.
  void* const parent = reinterpret_cast<void*>(uintptr_t{0x1234567});
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(view->attached(parent, "X11EmbedWindowID"), kResultOk);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
      frame.Pump();
      ViewRect r{};
      view->getSize(&r);
      r = ViewRect{0, 0, 1000 + i % 700, 700 + i % 300};
      view->checkSizeConstraint(&r);
      if (i % 20 == 0) scale->setContentScaleFactor(i % 40 ? 1.5f : 1.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(view->removed(), kResultOk);
  }
  stop = true;
  audio.join();

  // The page's gestures reached the host, on its own thread only.
  {
    std::lock_guard<std::mutex> lock(handler.mutex);
    EXPECT_FALSE(handler.calls.empty());
  }
  EXPECT_EQ(performThreads, std::set<std::thread::id>{std::this_thread::get_id()});
  // Every helper was reaped.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);

  scale->release();
  view->setFrame(nullptr);
  view->release();
  d.controller->setComponentHandler(nullptr);
  d.Stop();
}
