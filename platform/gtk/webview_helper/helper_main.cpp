// kelvorin-webview: the VST3 editor's web view, in a process of its own.
// Many Linux hosts are GTK 2 programs, where GTK 3 aborts, so the module
// starts this program instead of loading a toolkit: it puts an undecorated
// window into the host's plain X window (hosts need not speak XEmbed, so it
// reparents, maps and sizes the window itself), fills it with the web view,
// follows the host window's size, and speaks frames with the module over the
// socket it was given.
//
//   kelvorin-webview <socket fd> <parent XID>
//
// It ends when the socket closes (the module or the whole host is gone), when
// the parent window is destroyed (reported first), or on goodbye. One thread:
// the GTK main loop.

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "kit/native_window.h"
#include "kit/web_view.h"
#include "platform/gtk/gtk_clipboard.h"
#include "platform/gtk/gtk_file_dialogs.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/key_delivery.h"
#include "platform/helper_frames.h"

namespace {

using vzor::helper::Channel;
using vzor::helper::Frame;
using vzor::helper::FrameParser;
using vzor::helper::FrameType;
using vzor::helper::FrameWriter;

void Log(const char* format, const char* text) {
  std::fprintf(stderr, "kelvorin-webview: ");
  std::fprintf(stderr, format, text);
  std::fputc('\n', stderr);
}

// The X server's font resolution as a scale (Xft.dpi / 96); 1 without one.
float XftScale(Display* display) {
  const char* dpi = XGetDefault(display, "Xft", "dpi");
  if (dpi == nullptr) return 1.0f;
  const double value = std::atof(dpi);
  return value >= 24.0 && value <= 960.0 ? static_cast<float>(value / 96.0) : 1.0f;
}

class Helper final : public kit::WebViewClient {
 public:
  Helper(int fd, Window parent) : mChannel(fd), mParent(parent) {}

  bool Start() {
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    if (gdkDisplay == nullptr || !GDK_IS_X11_DISPLAY(gdkDisplay)) return Fail("no X11 display");
    mDisplay = gdk_x11_display_get_xdisplay(gdkDisplay);
    mGdkDisplay = gdkDisplay;

    gdk_x11_display_error_trap_push(gdkDisplay);
    XWindowAttributes attributes{};
    const bool parentOk = XGetWindowAttributes(mDisplay, mParent, &attributes) != 0;
    // Structure events of the parent: its size and its end.
    if (parentOk) XSelectInput(mDisplay, mParent, StructureNotifyMask);
    if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || !parentOk) return Fail("the parent window is not there");
    mWidth = attributes.width, mHeight = attributes.height;
    mXftScale = XftScale(mDisplay);
    gdk_window_add_filter(nullptr, &Helper::Filter, this);
    // Dialogs belong to the host's top-level window, as keys do.
    mDialogs = std::make_unique<vzor::gtk::GtkFileDialogs>(vzor::gtk::FindHostTopLevel(mDisplay, mParent));

    mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(mWindow), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(mWindow), std::max(mWidth, 1), std::max(mHeight, 1));
    gtk_widget_realize(mWindow);
    mOwnWindow = GDK_WINDOW_XID(gtk_widget_get_window(mWindow));
    XReparentWindow(mDisplay, mOwnWindow, mParent, 0, 0);

    mView = vzor::gtk::MakeGtkWebView(&mNative, *this);
    if (!mView) return Fail("the web view could not be made");
    gtk_widget_show_all(mWindow);
    FollowParent();
    mWatch = g_unix_fd_add(mChannel.Fd(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &Helper::OnSocket,
                           this);
    ReportParent();
    mVisibilityWatch = g_timeout_add(kVisibilityPollMs, &Helper::OnVisibilityPoll, this);
    return true;
  }

  ~Helper() override {
    if (mWatch) g_source_remove(mWatch);
    if (mVisibilityWatch) g_source_remove(mVisibilityWatch);
    gdk_window_remove_filter(nullptr, &Helper::Filter, this);
    mView.reset();
    if (mWindow) gtk_widget_destroy(mWindow);
  }

  // kit::WebViewClient
  void OnWebViewReady() override {}
  void OnWebContentLoaded() override { Send(FrameType::kPageLoaded); }
  void OnMessageFromWebView(const char* jsonText) override { Send(FrameType::kPageMessage, jsonText); }

 private:
  // The helper's size and scale seen as a window. Two handles are given
  // out: the host's window, whose client area is the parent, for dialogs and
  // keys (the toolkit handle is the parent's XID, as key delivery to another
  // process expects), and our own window, which the web view goes into.
  class HelperWindow final : public kit::NativeWindow {
   public:
    enum class Handle { kHostParent, kOwnWindow };
    HelperWindow(Helper& helper, Handle handle) : mHelper(helper), mHandle(handle) {}
    bool GetClientSize(int& width, int& height) const override {
      width = mHelper.mWidth, height = mHelper.mHeight;
      return true;
    }
    float GetScale() const override { return mHelper.mXftScale; }
    void ResizeClient(int, int) override {}
    void SetMinClientSize(int, int) override {}
    bool IsMinimized() const override { return false; }
    void* GetToolkitHandle() const override {
      if (mHandle == Handle::kOwnWindow) return mHelper.mWindow;
      return reinterpret_cast<void*>(static_cast<uintptr_t>(mHelper.mParent));
    }

   private:
    Helper& mHelper;
    Handle mHandle;
  };

  bool Fail(const char* why) {
    Log("%s", why);
    return false;
  }

  void Send(FrameType type, std::string_view payload = {}) {
    mChannel.Send(type, payload);
    if (!mChannel.Error().empty()) Quit(mChannel.Error().c_str());
  }

  void Quit(const char* why) {
    if (mQuitting) return;
    mQuitting = true;
    Log("ending: %s", why);
    // Before the main loop runs (a failure while starting), main sees the
    // flag instead.
    if (gtk_main_level() > 0) gtk_main_quit();
  }

 public:
  bool Quitting() const { return mQuitting; }

 private:

  // The host's content scale when it gave one, else the X server's.
  float Scale() const { return mHostScale > 0.0f ? mHostScale : mXftScale; }

  // Sizes our window to the parent's client area and renders at the scale:
  // the page sees the physical size divided by it.
  void FollowParent() {
    const int gdkScale = gdk_window_get_scale_factor(gtk_widget_get_window(mWindow));
    const int width = std::max(mWidth / gdkScale, 1), height = std::max(mHeight / gdkScale, 1);
    gtk_window_resize(GTK_WINDOW(mWindow), width, height);
    gdk_x11_display_error_trap_push(mGdkDisplay);
    XMoveResizeWindow(mDisplay, mOwnWindow, 0, 0, static_cast<unsigned>(std::max(mWidth, 1)),
                      static_cast<unsigned>(std::max(mHeight, 1)));
    gdk_x11_display_error_trap_pop_ignored(mGdkDisplay);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(mWindow));
    if (child && WEBKIT_IS_WEB_VIEW(child)) {
      // GDK renders whole scales itself, and WebKit zooms every page by the
      // desktop's font resolution on top of the zoom level it is given;
      // what remains is the level, so that the scale applies once.
      const double zoom = Scale() / (static_cast<double>(gdkScale) * FontDpiZoom());
      if (std::fabs(webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(child)) - zoom) > 1e-6)
        webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(child), zoom);
    }
  }

  // The zoom WebKit applies by itself: the screen's font resolution over 96
  // (the desktop's Xft/DPI as GTK has it, times GDK_DPI_SCALE).
  double FontDpiZoom() const {
    const double dpi = gdk_screen_get_resolution(gtk_widget_get_screen(mWindow));
    return dpi >= 24.0 && dpi <= 960.0 ? dpi / 96.0 : 1.0;
  }

  void ReportParent() {
    Send(FrameType::kParentSize, FrameWriter().I32(mWidth).I32(mHeight).F32(mXftScale).Bytes());
  }

  // A host hides its editor by unmapping its window or one above it, which
  // tells an embedded window nothing; so the helper looks. The module stops
  // its pushes, and with them the page's drawing, while it cannot be seen.
  static constexpr guint kVisibilityPollMs = 100;
  static gboolean OnVisibilityPoll(gpointer data) {
    auto* self = static_cast<Helper*>(data);
    gdk_x11_display_error_trap_push(self->mGdkDisplay);
    XWindowAttributes attributes{};
    const bool read = XGetWindowAttributes(self->mDisplay, self->mOwnWindow, &attributes) != 0;
    gdk_x11_display_error_trap_pop_ignored(self->mGdkDisplay);
    const bool shown = !read || attributes.map_state == IsViewable;
    if (shown != self->mShown) {
      self->mShown = shown;
      self->Send(FrameType::kShown, FrameWriter().U8(shown).Bytes());
    }
    return G_SOURCE_CONTINUE;
  }

  static GdkFilterReturn Filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<Helper*>(data);
    const XEvent* event = static_cast<const XEvent*>(xevent);
    if (event->xany.window != self->mParent) return GDK_FILTER_CONTINUE;
    if (event->type == ConfigureNotify) {
      const int width = event->xconfigure.width, height = event->xconfigure.height;
      if (width != self->mWidth || height != self->mHeight) {
        self->mWidth = width, self->mHeight = height;
        self->FollowParent();
        self->ReportParent();
      }
    } else if (event->type == DestroyNotify) {
      self->Send(FrameType::kParentGone);
      self->mChannel.Flush();
      self->Quit("the parent window was destroyed");
    }
    return GDK_FILTER_CONTINUE;
  }

  static gboolean OnSocket(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<Helper*>(data);
    std::vector<Frame> frames;
    const bool open = self->mChannel.Read(frames);
    for (const Frame& frame : frames) {
      if (self->mQuitting) break;
      self->Handle(frame);
    }
    if (!open) {
      self->mWatch = 0;
      self->Quit(self->mChannel.Error().c_str());
      return G_SOURCE_REMOVE;
    }
    self->mChannel.Flush();
    return G_SOURCE_CONTINUE;
  }

  void Handle(const Frame& frame) {
    FrameParser in(frame.payload);
    switch (frame.type) {
      case FrameType::kLoadFile:
        mView->LoadFile(frame.payload);
        break;
      case FrameType::kLoadHtml:
        mView->LoadHTML(frame.payload);
        break;
      case FrameType::kEvaluate: {
        const uint32_t id = in.U32();
        mView->EvaluateScript(std::string(in.Rest()), [this, id](const char* result) {
          Send(FrameType::kEvalResult, FrameWriter().U32(id).U8(result != nullptr).Str(result ? result : "").Bytes());
        });
        break;
      }
      case FrameType::kBounds:
        break;  // the view always fills the parent
      case FrameType::kContentScale:
        mHostScale = in.F32();
        if (!(mHostScale > 0.0f && mHostScale < 16.0f)) mHostScale = 0.0f;
        FollowParent();
        break;
      case FrameType::kDialogRequest:
        RunDialog(in);
        break;
      case FrameType::kClipboardSet:
        mClipboard.SetText(frame.payload);
        break;
      case FrameType::kClipboardRead:
        mClipboard.ReadText([this](const std::string& text) { Send(FrameType::kClipboardText, text); });
        break;
      case FrameType::kKey: {
        kit::KeyMessage key;
        key.vk = in.U16();
        key.down = in.U8() != 0;
        key.shift = in.U8() != 0;
        key.ctrl = in.U8() != 0;
        key.alt = in.U8() != 0;
        if (in.Ok()) mKeys.Deliver(mHost, key);
        break;
      }
      case FrameType::kGoodbye:
        Quit("goodbye");
        break;
      default:
        Quit("a frame the module does not send");
        break;
    }
  }

  void RunDialog(FrameParser& in) {
    const bool folder = in.U8() != 0;
    kit::FileDialogRequest request;
    request.save = in.U8() != 0;
    const std::string title = in.Str();
    request.startFolder = in.Str();
    request.name = in.Str();
    request.extension = in.Str();
    const uint32_t filters = in.U32();
    for (uint32_t i = 0; i < filters && in.Ok(); ++i) {
      std::string name = in.Str();
      std::vector<std::string> patterns(std::min<uint32_t>(in.U32(), 64));
      for (auto& p : patterns) p = in.Str();
      request.filters.emplace_back(std::move(name), std::move(patterns));
    }
    std::string path;
    bool chosen = false;
    if (in.Ok()) {
      // The chooser's own loop keeps the socket served meanwhile.
      chosen = folder ? mDialogs->PickFolder(&mHost, request.startFolder, title, path)
                      : mDialogs->PickFile(&mHost, request, path);
    }
    Send(FrameType::kDialogAnswer, FrameWriter().U8(chosen).Str(chosen ? path : "").Bytes());
  }

  Channel mChannel;
  Window mParent;
  Window mOwnWindow = 0;
  Display* mDisplay = nullptr;
  GdkDisplay* mGdkDisplay = nullptr;
  GtkWidget* mWindow = nullptr;
  int mWidth = 0, mHeight = 0;  // the parent's, physical pixels
  float mXftScale = 1.0f;
  float mHostScale = 0.0f;
  guint mWatch = 0;
  guint mVisibilityWatch = 0;
  bool mShown = true;
  bool mQuitting = false;
  HelperWindow mHost{*this, HelperWindow::Handle::kHostParent};
  HelperWindow mNative{*this, HelperWindow::Handle::kOwnWindow};
  std::unique_ptr<kit::WebView> mView;
  vzor::gtk::GtkClipboardService mClipboard;
  std::unique_ptr<vzor::gtk::GtkFileDialogs> mDialogs;
  vzor::gtk::HostWindowKeyDelivery mKeys;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelvorin-webview <socket fd> <parent window id>\n");
    return 2;
  }
  char* end = nullptr;
  const long fd = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || fd < 0) return 2;
  const unsigned long parent = std::strtoul(argv[2], &end, 10);
  if (*end != '\0' || parent == 0) return 2;

  // The plug-in in the host writes kelvorin.log: this process keeps its own.
  vzor::Logger::SetFileName("kelvorin-webview.log");
  // The parent is an X window: no other backend can hold it.
  gdk_set_allowed_backends("x11");
  vzor::gtk::PrepareWebProcessEnvironment();
  if (!gtk_init_check(nullptr, nullptr)) {
    Log("%s", "GTK could not start (no display?)");
    return 1;
  }
  auto helper = std::make_unique<Helper>(static_cast<int>(fd), static_cast<Window>(parent));
  if (!helper->Start()) return 1;
  if (!helper->Quitting()) gtk_main();
  helper.reset();
  return 0;
}
