// The editor window: opening and closing it in the parent window, the
// parent's size reports, the page's size requests, and the limits of a
// size, by the rules of each form (standalone, VST3, AAX). Sizes named
// "device" are logical pixels times the parent's scale. UI thread.

#include <algorithm>
#include <cstdlib>

#include "common/clock.h"
#include "common/log.h"
#include "common/user_folders.h"
#include "editor/embedded_page.h"
#include "editor/page_loading.h"
#include "editor/window_state.h"
#include "plugin/kelvorin.h"

using vzor::Logger;
using vzor::WindowState::WindowDpiScale;

namespace {

int32_t ReadInt32Le(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

int Scaled(int logical, float scale) { return static_cast<int>(logical * scale + 0.5f); }

bool Near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

// The VST3 host-attach and reopen rules answer hosts that lay the editor
// out at 150 % of its default size.
constexpr int kScaledDefaultWidth = 2130, kScaledDefaultHeight = 1350;

}  // namespace

void Kelvorin::LoadIndexHtml() {
  vzor::PageTarget target;
  target.loadFile = [this](const std::string& path) { LoadFile(path); };
  target.loadHtml = [this](const std::string& html) { LoadHTML(html); };
  vzor::LoadIndexHtml(vzor::EmbeddedPage(), vzor::EmbeddedPageModule(), vzor::GetCacheFolder(), target);
}

void Kelvorin::RestoreDefaultEditorSize() {
  if (GetAPI() == kit::EAPI::kAPIAAX) return;
  SetEditorSize(vzor::WindowState::kDefaultWidth, vzor::WindowState::kDefaultHeight);
  if (GetAPI() == kit::EAPI::kAPIVST3) {
    editor_.window.layoutWidth = vzor::WindowState::kDefaultWidth;
    editor_.window.layoutHeight = vzor::WindowState::kDefaultHeight;
    editor_.window.laidOut = false;
  }
}

void* Kelvorin::OpenWindow(kit::NativeWindow* parent) {
  WindowRules& w = editor_.window;
  const kit::EAPI api = GetAPI();
  if (api == kit::EAPI::kAPIVST3) {
    // While open, the VST3 host sees device pixels, as it sizes its window.
    const float scale = WindowDpiScale(parent);
    SetEditorSize(Scaled(w.layoutWidth, scale), Scaled(w.layoutHeight, scale));
    w.reopenCorrectionArmed = true;
    w.reopen = w.laidOut;
    if (w.reopen) w.hostAttachDone = true;
    w.lastClientWidth = w.lastClientHeight = 0;
    w.lastScale = 0.0f;
  }
  w.parent = parent;
  void* result = kit::Plugin::OpenWindow(parent);
  Logger::Instance().Printf("OpenWindow: hwnd=%p, editor=%dx%d, result=%p", static_cast<void*>(parent),
                            GetEditorWidth(), GetEditorHeight(), result);
  // The web view fills the parent's client area, which the toolkit scales;
  // the AAX browser draws unscaled, so its bounds carry the scale.
  if (api == kit::EAPI::kAPIAAX)
    SetWebViewBoundsForDpi(GetEditorWidth(), GetEditorHeight());
  else
    SetWebViewBounds(0, 0, GetEditorWidth(), GetEditorHeight(), 1.0f);
  w.firstOpenCorrectionArmed = false;
  if (api != kit::EAPI::kAPIAPP || parent == nullptr) return result;

  const float scale = WindowDpiScale(parent);
  // The user may not drag the window below the editor's minimum; the toolkit
  // keeps the limit, so nothing else has to be put back on closing.
  parent->SetMinClientSize(Scaled(vzor::WindowState::kMinWidth, scale), Scaled(vzor::WindowState::kMinHeight, scale));
  if (scale != 1.0f) {
    // The window opens at the unscaled size; the first size report corrects
    // it once.
    w.firstOpenCorrectionArmed = true;
    Logger::Instance().Printf("OpenWindow[APP]: DPI=%.2f, defer correction to OnParentWindowResize", scale);
  }
  return result;
}

void Kelvorin::OnParentWindowResize(int width, int height) {
  WindowRules& w = editor_.window;
  const kit::EAPI api = GetAPI();
  Logger::Instance().Printf("OnParentWindowResize: arg=%dx%d, mNativeParent=%p", width, height,
                            static_cast<void*>(w.parent));
  if (api == kit::EAPI::kAPIAAX) {
    // The AAX host window is unscaled: the reported size is the editor's.
    // The kit's resize fills the view to that size, so the view is placed
    // for the parent's scale after it.
    EditorResize(width, height, false);
    SetWebViewBoundsForDpi(width, height);
    int cw = 0, ch = 0;
    if (w.parent && w.parent->GetClientSize(cw, ch)) vzor::WindowState::NoteSize(editor_.windowSize, cw, ch, vzor::NowMs());
    return;
  }
  if (w.parent == nullptr) {
    if (api == kit::EAPI::kAPIVST3) {
      if (width > 0 && height > 0) {
        w.preAttachKnown = true;
        w.preAttachWidth = width, w.preAttachHeight = height;
      }
      Logger::Instance().Printf("OnParentWindowResize[VST3]: ignoring pre-attach resize %dx%d", width, height);
      return;
    }
    kit::Plugin::OnParentWindowResize(width, height);
    return;
  }

  const float scale = WindowDpiScale(w.parent);
  int clientWidth = 0, clientHeight = 0;
  if (!w.parent->GetClientSize(clientWidth, clientHeight) || clientWidth < 1 || clientHeight < 1) {
    Logger::Instance().Printf("OnParentWindowResize: ignoring empty client=%dx%d", clientWidth, clientHeight);
    return;
  }

  if (api == kit::EAPI::kAPIAPP && w.firstOpenCorrectionArmed && scale != 1.0f) {
    const int targetWidth = static_cast<int>(GetEditorWidth() * scale);
    const int targetHeight = static_cast<int>(GetEditorHeight() * scale);
    if (width != targetWidth || height != targetHeight) {
      Logger::Instance().Printf("OnParentWindowResize[APP]: init-correct %dx%d -> %dx%d phys", width, height,
                                targetWidth, targetHeight);
      // The resize comes back here as the next report.
      w.parent->ResizeClient(targetWidth, targetHeight);
      return;
    }
    w.firstOpenCorrectionArmed = false;
    Logger::Instance().Printf("OnParentWindowResize[APP]: init complete at %dx%d phys", targetWidth, targetHeight);
  }

  if (api == kit::EAPI::kAPIVST3) {
    if (!w.hostAttachDone && !w.reopen && scale != 1.0f) {
      w.hostAttachDone = true;
      const int targetWidth = Scaled(vzor::WindowState::kDefaultWidth, scale);
      const int targetHeight = Scaled(vzor::WindowState::kDefaultHeight, scale);
      const double logicalWidth = clientWidth / static_cast<double>(scale);
      const double logicalHeight = clientHeight / static_cast<double>(scale);
      const bool defaultAsPhys = Near(clientWidth, vzor::WindowState::kDefaultWidth, 4) &&
                                 Near(clientHeight, vzor::WindowState::kDefaultHeight, 4);
      const bool shrunkBelowMin = logicalWidth < vzor::WindowState::kMinWidth - 1 ||
                                  logicalHeight < vzor::WindowState::kMinHeight - 1;
      const bool minAsPhys = Near(clientWidth, Scaled(vzor::WindowState::kMinWidth, scale), 4) &&
                             Near(clientHeight, Scaled(vzor::WindowState::kMinHeight, scale), 4);
      if (defaultAsPhys || shrunkBelowMin || minAsPhys) {
        Logger::Instance().Printf(
            "OnParentWindowResize[VST3]: host attached at %dx%d phys (logical=%.0fx%.0f, scale=%.2f, "
            "default-as-phys=%d, shrunk-below-min=%d, min-as-phys=%d), correcting to %dx%d phys",
            clientWidth, clientHeight, logicalWidth, logicalHeight, scale, defaultAsPhys, shrunkBelowMin, minAsPhys,
            targetWidth, targetHeight);
        EditorResize(targetWidth, targetHeight, true);
        return;
      }
    }
    if (w.reopenCorrectionArmed) {
      const bool wasReopen = w.reopen;
      w.reopenCorrectionArmed = false;
      w.reopen = false;
      const int targetWidth = Scaled(w.layoutWidth, scale), targetHeight = Scaled(w.layoutHeight, scale);
      // A first opening at scale 1 whose host still holds a 150 % size of
      // an earlier session: the pre-attach report tells it when there was
      // one, else the client itself.
      bool applies = wasReopen;
      if (!applies && !w.laidOut && scale == 1.0f) {
        applies = w.preAttachKnown
                      ? Near(w.preAttachWidth, kScaledDefaultWidth, 8) && Near(w.preAttachHeight, kScaledDefaultHeight, 8)
                      : Near(clientWidth, kScaledDefaultWidth, 24) && Near(clientHeight, kScaledDefaultHeight, 24);
      }
      if (applies && (!Near(clientWidth, targetWidth, 4) || !Near(clientHeight, targetHeight, 4))) {
        Logger::Instance().Printf(
            "OnParentWindowResize[VST3]: correcting reopened size %dx%d phys -> %dx%d phys (logical=%dx%d, DPI %.2f)",
            clientWidth, clientHeight, targetWidth, targetHeight, w.layoutWidth, w.layoutHeight, scale);
        w.sizeRequested = true;
        w.requestedWidth = targetWidth, w.requestedHeight = targetHeight;
        SetEditorSize(clientWidth, clientHeight);
        EditorResize(targetWidth, targetHeight, true);
        return;
      }
    }
  }

  const int logicalWidth = static_cast<int>(clientWidth / scale);
  const int logicalHeight = static_cast<int>(clientHeight / scale);
  Logger::Instance().Printf("OnParentWindowResize: arg=%dx%d, client=%dx%d phys, logical=%dx%d (DPI %.2f)", width,
                            height, clientWidth, clientHeight, logicalWidth, logicalHeight, scale);
  vzor::WindowState::NoteSize(editor_.windowSize, logicalWidth, logicalHeight, vzor::NowMs());
  SetWebViewBounds(0, 0, logicalWidth, logicalHeight, 1.0f);
  if (api == kit::EAPI::kAPIVST3) {
    w.lastScale = scale;
    w.layoutWidth = logicalWidth, w.layoutHeight = logicalHeight;
    w.laidOut = true;
    w.lastClientWidth = clientWidth, w.lastClientHeight = clientHeight;
    // The host's window: its size stays the editor's size, in the device
    // pixels the host asks and is asked in.
    SetEditorSize(clientWidth, clientHeight);
    return;
  }
  EditorResize(logicalWidth, logicalHeight, false);
}

void Kelvorin::CloseWindow() {
  WindowRules& w = editor_.window;
  const kit::EAPI api = GetAPI();
  vzor::WindowSizeRecord& record = editor_.windowSize;
  const int64_t now = vzor::NowMs();
  int clientWidth = 0, clientHeight = 0;
  if ((record.savePending || record.trackingUntilMs != 0) && w.parent &&
      w.parent->GetClientSize(clientWidth, clientHeight) && clientWidth > 0 && clientHeight > 0) {
    const float scale = api == kit::EAPI::kAPIAAX ? 1.0f : WindowDpiScale(w.parent);
    vzor::WindowState::NoteSize(record, static_cast<int>(clientWidth / scale), static_cast<int>(clientHeight / scale),
                                now);
  }
  vzor::WindowState::Save(record, true, now);
  record.trackingUntilMs = 0;
  kit::Plugin::CloseWindow();
  if (api == kit::EAPI::kAPIAPP && w.parent) w.parent->SetMinClientSize(0, 0);
  if (api == kit::EAPI::kAPIVST3) {
    SetEditorSize(w.layoutWidth, w.layoutHeight);
    w.reopen = w.reopenCorrectionArmed = w.sizeRequested = false;
  }
  w.parent = nullptr;
  w.firstOpenCorrectionArmed = false;
}

void Kelvorin::ParentSizeWatch() {
  WindowRules& w = editor_.window;
  int clientWidth = 0, clientHeight = 0;
  if (w.parent == nullptr || !w.parent->GetClientSize(clientWidth, clientHeight) || clientWidth < 1 || clientHeight < 1)
    return;
  const float scale = WindowDpiScale(w.parent);
  // Opening clears the last layout and arms the correction, so a freshly
  // opened editor is always laid out once.
  if (!w.reopenCorrectionArmed && clientWidth == w.lastClientWidth && clientHeight == w.lastClientHeight &&
      scale == w.lastScale)
    return;
  OnParentWindowResize(clientWidth, clientHeight);
}

bool Kelvorin::ConstrainEditorResize(int& width, int& height) const {
  float scale = 1.0f;
  if (GetAPI() == kit::EAPI::kAPIVST3) scale = WindowDpiScale(editor_.window.parent);
  // The VST3 host proposes device pixels: the limits scale with the window.
  const int w = std::clamp(width, Scaled(vzor::WindowState::kMinWidth, scale), Scaled(vzor::WindowState::kMaxSize, scale));
  const int h =
      std::clamp(height, Scaled(vzor::WindowState::kMinHeight, scale), Scaled(vzor::WindowState::kMaxSize, scale));
  const bool unchanged = w == width && h == height;
  width = w, height = h;
  return unchanged;
}

Kelvorin::WebViewSize Kelvorin::SetWebViewBoundsForDpi(int width, int height) {
  // No parent, or a scale of 0 or less, counts as scale 1. Dividing by the
  // scale is the same as times 1 / scale, and exact where the quotient is
  // whole (900 / 1.5 gives 600, not 599.99...).
  const double scale = WindowDpiScale(editor_.window.parent);
  const WebViewSize size{width / scale, height / scale};
  SetWebViewBounds(0, 0, static_cast<int>(size.width), static_cast<int>(size.height), 1.0f);
  return size;
}

bool Kelvorin::ResizeEditorFromPage(const uint8_t* data, int dataSize) {
  if (data == nullptr || dataSize < 8) {
    Logger::Instance().Printf("OnMessage[ResizeEditor]: bad payload (size=%d)", dataSize);
    return false;
  }
  WindowRules& w = editor_.window;
  const kit::EAPI api = GetAPI();
  // Bytes beyond the two sizes are ignored. Signed comparisons: a negative
  // size becomes the minimum.
  const int width = std::clamp<int>(ReadInt32Le(data), vzor::WindowState::kMinWidth, vzor::WindowState::kMaxSize);
  const int height = std::clamp<int>(ReadInt32Le(data + 4), vzor::WindowState::kMinHeight, vzor::WindowState::kMaxSize);
  const bool aax = api == kit::EAPI::kAPIAAX;

  if (api == kit::EAPI::kAPIAPP && w.parent) {
    Logger::Instance().Printf("OnMessage[ResizeEditor APP]: logical=%dx%d, current=%dx%d", width, height,
                              GetEditorWidth(), GetEditorHeight());
    if (width == GetEditorWidth() && height == GetEditorHeight()) return true;
    const float scale = WindowDpiScale(w.parent);
    SetEditorSize(width, height);
    // Only the client area is sized: the window keeps its place, its
    // stacking and the focus.
    w.parent->ResizeClient(Scaled(width, scale), Scaled(height, scale));
  } else {
    int toHostWidth = width, toHostHeight = height;
    if (api == kit::EAPI::kAPIVST3) {
      w.layoutWidth = width, w.layoutHeight = height;
      w.laidOut = true;
      if (w.parent) {
        const float scale = WindowDpiScale(w.parent);
        toHostWidth = Scaled(width, scale), toHostHeight = Scaled(height, scale);
      }
    }
    Logger::Instance().Printf("OnMessage[ResizeEditor]: logical=%dx%d, toHost=%dx%d, current=%dx%d", width, height,
                              toHostWidth, toHostHeight, GetEditorWidth(), GetEditorHeight());
    if (toHostWidth == GetEditorWidth() && toHostHeight == GetEditorHeight()) return true;
    EditorResize(toHostWidth, toHostHeight, true);
    Logger::Instance().Printf("OnMessage[ResizeEditor]: after EditorResize, current=%dx%d", GetEditorWidth(),
                              GetEditorHeight());
    if (aax) SetWebViewBoundsForDpi(width, height);
  }
  vzor::WindowState::TrackResize(editor_.windowSize, vzor::NowMs(), w.parent, aax);
  return true;
}
