#pragma once
// The module's side of the editor's web-view helper process
// (kelvorin-webview, beside Kelvorin.so in the bundle): starting it on the
// host's window, the frames with it, the web view and the parent window that
// the kit's editor sees, and ending it.
//
// The module loads no toolkit: the page runs in the helper. Everything here
// runs under UiMutex(): Start and End on the host's thread (view calls), Poll
// on the executor's tick. Nothing blocks for long: the socket is
// non-blocking and writes go through a buffer.

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/clipboard_service.h"
#include "kit/file_dialogs.h"
#include "kit/key_message.h"
#include "kit/native_window.h"
#include "kit/web_view.h"
#include "platform/helper_frames.h"

namespace vst3 {

// The helper's path: beside the module file that holds this code.
std::string HelperPath();

class EditorHelper {
 public:
  // Ends a helper that still runs.
  ~EditorHelper();

  // Starts the helper on the parent X window; false (with the reason in
  // Error()) when it is missing, not executable or cannot be started.
  bool Start(const std::string& path, unsigned long parentXid);
  // Says goodbye, waits a bounded time, then kills; always reaps.
  void End();
  bool Running() const { return mPid > 0; }
  pid_t Pid() const { return mPid; }
  const std::string& Error() const { return mError; }

  // Reads and handles the helper's frames; notices its end (reaped without
  // blocking). False when it ended now (Error() says why).
  bool Poll();

  // The web view the kit's editor talks to (made once per Start).
  std::unique_ptr<kit::WebView> MakeWebView(kit::WebViewClient& client);
  // The host window as the helper last reported it.
  kit::NativeWindow& Parent() { return mParent; }
  // The host's content scale (IPlugViewContentScaleSupport); 0: none.
  void SetContentScale(float scale);

  // Services that run in the helper (GTK cannot run in a host's process).
  kit::ClipboardService& Clipboard() { return mClipboard; }
  kit::FileDialogs& Dialogs() { return mDialogs; }
  kit::KeyDelivery& Keys() { return mKeys; }
  // Runs while a dialog's answer is awaited (the executor's idle ticks).
  void SetWaitTick(std::function<void()> tick) { mWaitTick = std::move(tick); }

  // Called with the parent's size when the helper reports a new one.
  std::function<void()> onParentChanged;

 private:
  class HelperWebView;
  class HelperParent final : public kit::NativeWindow {
   public:
    bool GetClientSize(int& width, int& height) const override;
    float GetScale() const override;
    void ResizeClient(int, int) override {}
    void SetMinClientSize(int, int) override {}
    // Hidden by the host (unmapped) counts as minimised: nothing to draw.
    bool IsMinimized() const override { return hidden; }
    void* GetToolkitHandle() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(xid)); }
    unsigned long xid = 0;
    bool hidden = false;
    int width = 0, height = 0;  // physical; 0 until the helper reports
    float xftScale = 1.0f;
    float hostScale = 0.0f;
  };
  class HelperClipboard final : public kit::ClipboardService {
   public:
    explicit HelperClipboard(EditorHelper& helper) : mHelper(helper) {}
    bool SetText(const std::string& text) override;
    void ReadText(std::function<void(const std::string& text)> done) override;

   private:
    EditorHelper& mHelper;
  };
  class HelperDialogs final : public kit::FileDialogs {
   public:
    explicit HelperDialogs(EditorHelper& helper) : mHelper(helper) {}
    bool PickFile(kit::NativeWindow* owner, const kit::FileDialogRequest& request, std::string& path) override;
    bool PickFolder(kit::NativeWindow* owner, const std::string& startFolder, const std::string& title,
                    std::string& path) override;

   private:
    EditorHelper& mHelper;
  };
  class HelperKeys final : public kit::KeyDelivery {
   public:
    explicit HelperKeys(EditorHelper& helper) : mHelper(helper) {}
    void Deliver(kit::NativeWindow& host, const kit::KeyMessage& key) override;

   private:
    EditorHelper& mHelper;
  };

  void Send(vzor::helper::FrameType type, const std::string& payload = {});
  void Handle(const vzor::helper::Frame& frame);
  // Marks the helper ended: logs, closes the socket, reaps or kills.
  void Lost(std::string why);
  bool Reap(bool block);
  // Sends a dialog request and waits for its answer, running the wait tick.
  bool AwaitDialog(const std::string& request, std::string& path);

  pid_t mPid = -1;
  std::unique_ptr<vzor::helper::Channel> mChannel;
  int mFd = -1;
  std::string mError;
  HelperParent mParent;
  kit::WebViewClient* mClient = nullptr;
  uint32_t mNextEval = 1;
  std::map<uint32_t, kit::ScriptCompletion> mEvals;
  std::vector<std::function<void(const std::string&)>> mClipboardReads;
  HelperClipboard mClipboard{*this};
  HelperDialogs mDialogs{*this};
  HelperKeys mKeys{*this};
  std::function<void()> mWaitTick;
  // A dialog's answer, while one is awaited; page messages wait meanwhile.
  bool mAwaitingDialog = false;
  std::optional<std::string> mDialogAnswer;
  std::deque<vzor::helper::Frame> mQueue;
};

}  // namespace vst3
