#include "formats/vst3/vst3_view.h"

#include <cstring>
#include <mutex>

#include "common/log.h"
#include "editor/clipboard.h"
#include "editor/file_dialog.h"
#include "formats/vst3/vst3_component.h"
#include "formats/vst3/vst3_executor.h"
#include "kit/plugin.h"

namespace vst3 {

Vst3View::Vst3View(Vst3Component& component) : mComponent(component) { mComponent.addRef(); }

Vst3View::~Vst3View() {
  if (mAttached) removed();
  if (mFrame) mFrame->release();
  mComponent.release();
}

tresult Vst3View::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  void* found = nullptr;
  if (SameUid(iid, FUnknown_iid) || SameUid(iid, IPlugView_iid))
    found = static_cast<IPlugView*>(this);
  else if (SameUid(iid, IPlugViewContentScaleSupport_iid))
    found = static_cast<IPlugViewContentScaleSupport*>(this);
  else if (SameUid(iid, ITimerHandler_iid))
    found = static_cast<ITimerHandler*>(this);
  if (found == nullptr) {
    *obj = nullptr;
    return kNoInterface;
  }
  addRef();
  *obj = found;
  return kResultOk;
}

uint32 Vst3View::addRef() { return mRefs.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 Vst3View::release() {
  const uint32 left = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

tresult Vst3View::isPlatformTypeSupported(FIDString type) {
  return type != nullptr && std::strcmp(type, kPlatformType) == 0 ? kResultTrue : kResultFalse;
}

tresult Vst3View::attached(void* parent, FIDString type) {
  if (isPlatformTypeSupported(type) != kResultTrue || parent == nullptr) return kResultFalse;
  const auto xid = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent));
  kit::Plugin& plug = mComponent.Plug();
  {
    std::lock_guard<std::mutex> ui(UiMutex());
    if (mAttached) return kResultFalse;
    const std::string path = HelperPath();
    if (!mHelper.Start(path, xid)) {
      vzor::Logger::Instance().Printf("VST3 editor: %s", mHelper.Error().c_str());
      return kResultFalse;
    }
    mAttached = true;
    if (mContentScale > 0.0f) mHelper.SetContentScale(mContentScale);
    plug.MarkUiThread();
    plug.SetWebViewFactory([this](kit::NativeWindow*, kit::WebViewClient& client) { return mHelper.MakeWebView(client); });
    plug.SetKeyDelivery(&mHelper.Keys());
    vzor::Clipboard::Install(&mHelper.Clipboard());
    vzor::FileDialog::Install(&mHelper.Dialogs());
    // A dialog's wait keeps the idle work going, as a dialog's own loop does.
    mHelper.SetWaitTick([&plug] { plug.RunIdleTick(); });
    mComponent.SetView(this);
    plug.OpenWindow(&mHelper.Parent());
    mPollKey = Executor::Register([this, &plug] {
      plug.MarkUiThread();
      mHelper.Poll();
    });
  }
  // The host's calls go out on its own thread while the editor is open.
  IRunLoop* loop = nullptr;
  if (mFrame && mFrame->queryInterface(IRunLoop_iid.data(), reinterpret_cast<void**>(&loop)) == kResultOk && loop) {
    if (loop->registerTimer(this, kTimerMs) == kResultOk) {
      mRunLoop = loop;
    } else {
      loop->release();
    }
  }
  return kResultOk;
}

void Vst3View::StopPolling() {
  uint64_t key = 0;
  {
    std::lock_guard<std::mutex> ui(UiMutex());
    std::swap(key, mPollKey);
  }
  if (key) Executor::Unregister(key);
}

tresult Vst3View::removed() {
  if (mRunLoop) {
    mRunLoop->unregisterTimer(this);
    mRunLoop->release();
    mRunLoop = nullptr;
  }
  StopPolling();
  {
    std::lock_guard<std::mutex> ui(UiMutex());
    if (!mAttached) return kResultFalse;
    CloseEditor();
  }
  // What the closing queued (the end of a gesture cut short) goes out now,
  // on the host's thread, not at the next opening.
  mComponent.DeliverHostCalls();
  return kResultOk;
}

void Vst3View::CloseEditor() {
  mAttached = false;
  kit::Plugin& plug = mComponent.Plug();
  plug.MarkUiThread();
  plug.CloseWindow();
  plug.SetWebViewFactory(nullptr);
  plug.SetKeyDelivery(nullptr);
  if (vzor::Clipboard::Installed() == &mHelper.Clipboard()) vzor::Clipboard::Install(nullptr);
  if (vzor::FileDialog::Installed() == &mHelper.Dialogs()) vzor::FileDialog::Install(nullptr);
  mHelper.SetWaitTick(nullptr);
  mComponent.SetView(nullptr);
  mResizePending = false;
  mHelper.End();
}

namespace {
int Scaled(int logical, float scale) { return static_cast<int>(logical * scale + 0.5f); }
}  // namespace

// Every size the host and the view exchange is in device pixels. While the
// editor is open the kit's editor size is the host window's (device); while
// closed it is the editor's logical size, which the host's content scale, if
// it gave one, turns into device pixels.
tresult Vst3View::getSize(ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  std::lock_guard<std::mutex> ui(UiMutex());
  kit::Plugin& plug = mComponent.Plug();
  const float scale = mAttached || mContentScale <= 0.0f ? 1.0f : mContentScale;
  *size = ViewRect{0, 0, Scaled(plug.GetEditorWidth(), scale), Scaled(plug.GetEditorHeight(), scale)};
  return kResultOk;
}

tresult Vst3View::onSize(ViewRect* newSize) {
  if (newSize == nullptr) return kInvalidArgument;
  const int width = newSize->right - newSize->left, height = newSize->bottom - newSize->top;
  if (width <= 0 || height <= 0) return kResultFalse;
  std::lock_guard<std::mutex> ui(UiMutex());
  kit::Plugin& plug = mComponent.Plug();
  plug.MarkUiThread();
  if (mAttached) {
    // The helper follows the host window itself and reports its size; the
    // idle tick's watch lays the editor out from that report. Meanwhile the
    // host reads back what it set.
    plug.SetEditorSize(width, height);
  } else {
    // Before attaching: remembered as the size the host means to open at.
    plug.OnParentWindowResize(width, height);
  }
  return kResultOk;
}
tresult Vst3View::setFrame(IPlugFrame* frame) {
  if (frame) frame->addRef();
  if (mFrame) mFrame->release();
  mFrame = frame;
  return kResultOk;
}

tresult Vst3View::checkSizeConstraint(ViewRect* rect) {
  if (rect == nullptr) return kInvalidArgument;
  int width = rect->right - rect->left, height = rect->bottom - rect->top;
  {
    std::lock_guard<std::mutex> ui(UiMutex());
    // Open, the plug-in's limits are the host window's scale's; closed, the
    // limits are logical and the host's content scale applies here.
    const float scale = mAttached || mContentScale <= 0.0f ? 1.0f : mContentScale;
    const int logicalWidth = static_cast<int>(width / scale), logicalHeight = static_cast<int>(height / scale);
    int w = logicalWidth, h = logicalHeight;
    mComponent.Plug().ConstrainEditorResize(w, h);
    if (w != logicalWidth) width = Scaled(w, scale);
    if (h != logicalHeight) height = Scaled(h, scale);
  }
  rect->right = rect->left + width;
  rect->bottom = rect->top + height;
  return kResultTrue;
}

tresult Vst3View::setContentScaleFactor(float factor) {
  if (!(factor > 0.0f && factor < 16.0f)) return kInvalidArgument;
  std::lock_guard<std::mutex> ui(UiMutex());
  mContentScale = factor;
  // The idle tick's watch sees the new scale and lays the editor out.
  if (mAttached) mHelper.SetContentScale(factor);
  return kResultOk;
}

void Vst3View::RequestResize(int width, int height) {
  mResizePending = true;
  mResizeWidth = width, mResizeHeight = height;
}

pid_t Vst3View::HelperPid() {
  std::lock_guard<std::mutex> ui(UiMutex());
  return mHelper.Pid();
}

void Vst3View::onTimer() {
  mComponent.DeliverHostCalls();
  ViewRect rect{};
  bool resize = false;
  {
    std::lock_guard<std::mutex> ui(UiMutex());
    if (mResizePending && mAttached) {
      resize = true;
      rect = ViewRect{0, 0, mResizeWidth, mResizeHeight};
    }
    mResizePending = false;
  }
  if (resize && mFrame) mFrame->resizeView(this, &rect);
}

}  // namespace vst3
