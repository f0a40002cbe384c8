#pragma once
// The standalone program's main window: a GtkWindow titled "Kelvorin" with a
// menu bar ("_File": "_Preferences..." on Ctrl+comma, "_Quit") above the
// client area that the editor's web view fills. GTK draws the menu bar inside
// the window, so the client area is the web view's container everywhere:
// editor size, minimum size, resize reports and screenshots.
//
// Device pixels are GTK's logical pixels times the window's integer scale
// factor (GDK_SCALE). UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "kit/native_window.h"

typedef struct _GtkWidget GtkWidget;

namespace vzor::gtk {

class MainWindow final : public kit::NativeWindow {
 public:
  struct Events {
    std::function<void()> preferences;  // File > Preferences... or Ctrl+comma
    std::function<void()> quit;         // File > Quit
    std::function<void()> close;        // the window manager's close request
    // The client area's new size in device pixels; not while minimised.
    std::function<void(int width, int height)> clientResized;
  };

  MainWindow(const char* title, Events events);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Limits of the client area in logical pixels; the menu bar is added for
  // the window's own hints.
  void SetClientLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
  // Gives the client area width x height logical pixels, places the window in
  // the middle of the primary monitor (x = screen width / 2 - width / 2,
  // integer division, the client size without the menu bar) and shows it.
  void ShowCentred(int width, int height);
  // Height of the menu bar in logical pixels.
  int MenuBarHeight() const;
  GtkWidget* Toplevel() const { return mWindow; }

  // Writes the client area as an RGBA PNG, every alpha 255, in device
  // pixels. False when there is nothing to read or the file cannot be
  // written (its folder is not created).
  bool SaveScreenshotPng(const std::string& path) const;
  // The client area's pixels as RGBA (alpha 255) in device pixels; false
  // when there is nothing to read.
  bool CaptureClient(std::vector<unsigned char>& rgba, int& width, int& height) const;
  // True when captured pixels are all one colour: a window, a view or a
  // splash without the editor drawn in it.
  static bool IsOneColour(const std::vector<unsigned char>& rgba);
  // Calls `done` once, after GTK's next paint of the window.
  void AfterNextPaint(std::function<void()> done);

  // kit::NativeWindow
  bool GetClientSize(int& width, int& height) const override;
  float GetScale() const override;
  void ResizeClient(int width, int height) override;
  void SetMinClientSize(int width, int height) override;
  bool IsMinimized() const override { return mMinimized; }
  void* GetToolkitHandle() const override { return mClient; }

 private:
  void ApplyHints();
  void ReportClientSize();

  Events mEvents;
  GtkWidget* mWindow = nullptr;
  GtkWidget* mMenuBar = nullptr;
  GtkWidget* mClient = nullptr;
  int mMinWidth = 0, mMinHeight = 0, mMaxWidth = 0, mMaxHeight = 0;  // logical
  bool mMinimized = false;
};

// Encodes RGBA pixels (4 bytes each, rows of width * 4 bytes) as PNG and
// writes the file with fopen; false when either fails.
bool WritePngRgba(const std::string& path, const unsigned char* rgba, int width, int height);

}  // namespace vzor::gtk
