#pragma once
// The editor side of a plug-in: the web view that shows the editor page, the
// script calls into the page (SPVFD, SCVFD, SAMFD), the page's messages
// (SPVFUI, BPCFUI, EPCFUI, SAMFUI, SMMFUI, SKPFUI), the editor's size and its
// limits, and the limit on script strings.
//
// UI thread only. Scripts evaluated while no web view exists are dropped.
// The UI thread is the thread that made the object until a host marks
// another (MarkUiThread); Debug and sanitizer builds stop the process when an
// editor call arrives on any other thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "kit/key_message.h"
#include "kit/midi.h"
#include "kit/web_view.h"

namespace kit {

class EditorDelegate : public WebViewClient {
 public:
  // Default limit on a script string built by SendArbitraryMsgFromDelegate.
  static constexpr int kDefaultMaxJSStringLength = 8192;

  EditorDelegate() = default;
  ~EditorDelegate() override;
  EditorDelegate(const EditorDelegate&) = delete;
  EditorDelegate& operator=(const EditorDelegate&) = delete;

  // --- Native to page. ---
  // Evaluates a script in the page; the completion (optional) gets the
  // result. Dropped (completion not called) when no web view exists.
  void EvaluateJavaScript(const std::string& script, ScriptCompletion completion = nullptr);
  // "SPVFD(%i, %f)" with the normalised value (converted when a plain value is
  // given).
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);
  // "SCVFD(%i, %f)".
  void SendControlValueFromDelegate(int ctrlTag, double normalizedValue);
  // "SAMFD(tag, count, 'base64')", count = base64 length + 1, 0 when empty.
  // The kit's form drops a script longer than the script-string limit.
  virtual void SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data);
  // The SAMFD call text (no limit applied); for overrides.
  static std::string MakeArbitraryMsgScript(int msgTag, int dataSize, const void* data);

  // --- Page to native (UI thread). ---
  // A tagged message from the page; true when handled.
  virtual bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) {
    (void)msgTag, (void)ctrlTag, (void)dataSize, (void)data;
    return false;
  }
  // Key events of the page's key message; true when consumed.
  virtual bool OnKeyDown(int keyCode, const std::string& utf8, int modifiers) {
    (void)keyCode, (void)utf8, (void)modifiers;
    return false;
  }
  virtual bool OnKeyUp(int keyCode, const std::string& utf8, int modifiers) {
    (void)keyCode, (void)utf8, (void)modifiers;
    return false;
  }
  // Parses a page message and routes it. Malformed text or values of the
  // wrong type are dropped without an exception.
  void OnMessageFromWebView(const char* jsonText) override;
  void OnWebContentLoaded() override {}
  // Runs the editor-init function (the plug-in loads its page there).
  void OnWebViewReady() override;

  // --- Editor window. ---
  void SetWebViewFactory(WebViewFactory factory) { mWebViewFactory = std::move(factory); }
  void SetEditorInitFunc(std::function<void()> func) { mEditorInitFunc = std::move(func); }
  // The toolkit's delivery of keys the page forwards to the host's window
  // (not owned; none: keys are only computed).
  void SetKeyDelivery(KeyDelivery* delivery) { mKeyDelivery = delivery; }
  KeyDelivery* GetKeyDelivery() const { return mKeyDelivery; }
  // Makes the web view in the parent; returns the view (nullptr when none
  // could be made).
  virtual void* OpenWindow(NativeWindow* parent);
  virtual void CloseWindow();
  virtual void OnParentWindowResize(int width, int height);
  bool HasWebView() const { return mWebView != nullptr; }
  WebView* GetWebView() { return mWebView.get(); }
  // Attaches a view made elsewhere (the headless host's recorder); fires
  // OnWebViewReady().
  void AttachWebView(std::unique_ptr<WebView> view);
  void LoadFile(const std::string& path);
  void LoadHTML(const std::string& html);
  void SetWebViewBounds(int x, int y, int width, int height, float scale = 1.0f);

  // --- Editor size (logical pixels). ---
  // Width and height are one word, written and read whole: a state restore
  // sets them on the host's thread while the UI thread reads them.
  int GetEditorWidth() const { return EditorSize().first; }
  int GetEditorHeight() const { return EditorSize().second; }
  std::pair<int, int> EditorSize() const {
    const uint64_t word = mEditorSize.load(std::memory_order_relaxed);
    return {static_cast<int32_t>(static_cast<uint32_t>(word >> 32)), static_cast<int32_t>(static_cast<uint32_t>(word))};
  }
  void SetEditorSize(int width, int height) {
    mEditorSize.store(uint64_t{static_cast<uint32_t>(width)} << 32 | static_cast<uint32_t>(height),
                      std::memory_order_relaxed);
  }
  void SetSizeConstraints(int minW, int maxW, int minH, int maxH);
  int GetMinWidth() const { return mMinWidth; }
  int GetMaxWidth() const { return mMaxWidth; }
  int GetMinHeight() const { return mMinHeight; }
  int GetMaxHeight() const { return mMaxHeight; }
  // Clamps to the limits; true when nothing had to change.
  virtual bool ConstrainEditorResize(int& width, int& height) const;
  // Sets the editor size and, when asked, has the host resize its window.
  // Returns whether the host took it (true without a host request).
  bool EditorResize(int width, int height, bool askHost);

  // --- The UI thread. ---
  // The calling thread becomes the thread of the page's messages, the
  // scripts and the idle tick.
  void MarkUiThread() { mUiThread.store(std::this_thread::get_id(), std::memory_order_release); }
  bool OnUiThread() const { return mUiThread.load(std::memory_order_acquire) == std::this_thread::get_id(); }
  // Debug and sanitizer builds: ends the process with a message naming the
  // call when it runs off the UI thread. Release builds: nothing.
  void CheckUiThread(const char* where) const;

  void SetMaxJSStringLength(int length) { mMaxJSStringLength = length; }
  int GetMaxJSStringLength() const { return mMaxJSStringLength; }
  // Scripts dropped for the limit, since construction.
  uint64_t DroppedScripts() const { return mDroppedScripts; }

 protected:
  // Hooks into the plug-in that owns this editor.
  virtual void SetParameterValueFromUI(int paramIdx, double normalized) = 0;
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) = 0;
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx) = 0;
  virtual void SendMidiMsgFromUI(const IMidiMsg& msg) = 0;
  virtual bool EditorResizeFromHost(int width, int height) = 0;
  virtual int NParamsForEditor() const = 0;
  virtual double NormalizedForEditor(int paramIdx, double plainValue) const = 0;

 private:
  std::atomic<std::thread::id> mUiThread{std::this_thread::get_id()};
  std::unique_ptr<WebView> mWebView;
  WebViewFactory mWebViewFactory;
  std::function<void()> mEditorInitFunc;
  KeyDelivery* mKeyDelivery = nullptr;
  std::atomic<uint64_t> mEditorSize{0};
  int mMinWidth = 0;
  int mMaxWidth = 100000;
  int mMinHeight = 0;
  int mMaxHeight = 100000;
  int mMaxJSStringLength = kDefaultMaxJSStringLength;
  uint64_t mDroppedScripts = 0;
};

}  // namespace kit
