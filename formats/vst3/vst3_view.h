#pragma once
// The editor a VST3 host embeds: our plug view on Linux (platform type
// "X11EmbedWindowID" only). The page runs in the web-view helper process,
// placed in the host's window; this object starts and ends the helper, opens
// and closes the kit's editor on it, answers the host's size questions by the
// editor's rules, and hands the plug-in's queued host calls (parameter edits,
// restarts, resize requests) to the host on its own thread, from a timer of
// the host's run loop.
//
// Threads: view calls on the host's UI thread (taking UiMutex() around
// editor state); the helper's frames on the executor's tick; onTimer on the
// host's run-loop thread with no lock of ours held while calling the host.

#include <atomic>
#include <cstdint>

#include "formats/vst3/vst3_abi.h"
#include "formats/vst3/vst3_editor_helper.h"

namespace vst3 {

class Vst3Component;

class Vst3View final : public IPlugView, public IPlugViewContentScaleSupport, public ITimerHandler {
 public:
  static constexpr const char* kPlatformType = "X11EmbedWindowID";
  static constexpr uint64 kTimerMs = 20;

  explicit Vst3View(Vst3Component& component);

  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

  tresult isPlatformTypeSupported(FIDString type) override;
  tresult attached(void* parent, FIDString type) override;
  tresult removed() override;
  tresult onWheel(float) override { return kResultFalse; }
  // The page forwards its keys itself.
  tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
  tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
  tresult getSize(ViewRect* size) override;
  tresult onSize(ViewRect* newSize) override;
  tresult onFocus(TBool) override { return kResultOk; }
  tresult setFrame(IPlugFrame* frame) override;
  tresult canResize() override { return kResultTrue; }
  tresult checkSizeConstraint(ViewRect* rect) override;

  tresult setContentScaleFactor(float factor) override;

  void onTimer() override;

  // The kit's resize request ("ask the host"), under UiMutex(): handed to
  // the host's frame by the next timer.
  void RequestResize(int width, int height);
  // The helper's process (tests); -1 when none runs.
  pid_t HelperPid();

 private:
  ~Vst3View();
  // Stops the executor's poll of the helper; not under UiMutex().
  void StopPolling();
  // Closes the kit's editor and ends the helper; under UiMutex().
  void CloseEditor();

  std::atomic<uint32> mRefs{1};
  Vst3Component& mComponent;
  IPlugFrame* mFrame = nullptr;
  IRunLoop* mRunLoop = nullptr;  // while attached with a timer
  // Under UiMutex().
  EditorHelper mHelper;
  bool mAttached = false;
  float mContentScale = 0.0f;
  bool mResizePending = false;
  int mResizeWidth = 0, mResizeHeight = 0;
  uint64_t mPollKey = 0;
};

}  // namespace vst3
