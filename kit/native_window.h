#pragma once
// The window an editor opens in, as the editor sees it. The host supplies it
// (the standalone program's main window, a plug-in host's window); tests use
// a fake. Sizes are device pixels: logical pixels times GetScale().
//
// UI thread only.

namespace kit {

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  // The client area (where the editor goes) in device pixels; false when it
  // cannot be read.
  virtual bool GetClientSize(int& width, int& height) const = 0;
  // Device pixels per logical pixel; at least 1.
  virtual float GetScale() const = 0;
  // Resizes the window so that its client area becomes width x height device
  // pixels; the window is neither moved nor raised.
  virtual void ResizeClient(int width, int height) = 0;
  // The smallest client area the user may size the window to, in device
  // pixels; 0 x 0 lifts the limit.
  virtual void SetMinClientSize(int width, int height) = 0;
  virtual bool IsMinimized() const = 0;
  // The toolkit's container that a web view is placed in (a GtkContainer in
  // the standalone program).
  virtual void* GetToolkitHandle() const = 0;
};

}  // namespace kit
