/*
 * Builds a GTK window with a menu bar above an event box, and turns its signals into the callbacks
 * the owner passed in. Sizes cross this class in two units: GTK works in logical pixels, while the
 * size reports, resize requests and captures use device pixels, so methods multiply or divide by
 * the window's scale factor. The menu bar's height is added wherever a client height becomes a
 * window height. The signal handlers hold a plain pointer to the object, so the destructor
 * disconnects them before it destroys the window.
 */
#include "platform/gtk/main_window.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <gtk/gtk.h>
#include <stb_image_write.h>

namespace vzor::gtk {
namespace {

// Any callback in Events may be left unset; calling an empty std::function would throw, here
// through GTK's C code.
void Call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

MainWindow::MainWindow(const char* title, Events events) : mEvents(std::move(events)) {
  mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Our own reference, besides the one GTK keeps for a toplevel: mWindow stays a valid pointer
  // until the destructor's unref, even after gtk_widget_destroy.
  g_object_ref_sink(mWindow);
  gtk_window_set_title(GTK_WINDOW(mWindow), title);

  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(mWindow), accel);
  mMenuBar = gtk_menu_bar_new();
  GtkWidget* file = gtk_menu_item_new_with_mnemonic("_File");
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accel);
  GtkWidget* prefs = gtk_menu_item_new_with_mnemonic("_Preferences...");
  // The key emits the item's own "activate", so Ctrl+comma and a click reach the same handler
  // below.
  gtk_widget_add_accelerator(prefs, "activate", accel, GDK_KEY_comma, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
  GtkWidget* quit = gtk_menu_item_new_with_mnemonic("_Quit");
  // The window and the menu hold their own references by now.
  g_object_unref(accel);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), prefs);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(mMenuBar), file);

  // A bin: its one child, the web view, fills it.
  mClient = gtk_event_box_new();
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), mMenuBar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), mClient, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(mWindow), column);

  g_signal_connect_swapped(prefs, "activate", G_CALLBACK(+[](MainWindow* self) { Call(self->mEvents.preferences); }),
                           this);
  g_signal_connect_swapped(quit, "activate", G_CALLBACK(+[](MainWindow* self) { Call(self->mEvents.quit); }), this);
  // The close box asks; the program decides and destroys the window itself.
  g_signal_connect(mWindow, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, MainWindow* self) -> gboolean {
                     Call(self->mEvents.close);
                     // TRUE stops GTK's default handler, which would destroy the window.
                     return TRUE;
                   }),
                   this);
  g_signal_connect(mWindow, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, MainWindow* self) -> gboolean {
                     self->mMinimized = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
                     return FALSE;
                   }),
                   this);
  g_signal_connect_swapped(mClient, "size-allocate",
                           G_CALLBACK(+[](MainWindow* self) { self->ReportClientSize(); }), this);
  // The first allocation comes before the client area is realized, when its
  // size cannot be reported yet: the first size is reported once it shows.
  g_signal_connect_swapped(mClient, "map", G_CALLBACK(+[](MainWindow* self) { self->ReportClientSize(); }), this);
  // A new scale keeps the logical size and reports the new device size.
  g_signal_connect_swapped(mWindow, "notify::scale-factor", G_CALLBACK(+[](MainWindow* self) {
                             self->ApplyHints();
                             self->ReportClientSize();
                           }),
                           this);
  // Shows the contents only; the window itself stays hidden until ShowCentred.
  gtk_widget_show_all(column);
}

MainWindow::~MainWindow() {
  // Disconnected first, so that nothing emitted while the window is torn down calls into a
  // half-destroyed object.
  g_signal_handlers_disconnect_by_data(mWindow, this);
  g_signal_handlers_disconnect_by_data(mClient, this);
  gtk_widget_destroy(mWindow);
  g_object_unref(mWindow);
}

// Asks for the natural height instead of reading the allocation, so it can be used before the
// window is laid out, as ShowCentred does.
int MainWindow::MenuBarHeight() const {
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(mMenuBar, &minimum, &natural);
  return natural;
}

// Adds the menu bar to the heights only: a minimum of 800 x 600 with a 25 pixel bar becomes 800 x
// 625 for the window. A minimum is set when either side is positive, a maximum only when both are;
// the mask tells GTK which fields count.
void MainWindow::ApplyHints() {
  if (mMinWidth <= 0 && mMaxWidth <= 0) return;
  GdkGeometry geometry{};
  int mask = 0;
  const int menu = MenuBarHeight();
  if (mMinWidth > 0 || mMinHeight > 0) {
    geometry.min_width = mMinWidth;
    geometry.min_height = mMinHeight + menu;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (mMaxWidth > 0 && mMaxHeight > 0) {
    geometry.max_width = mMaxWidth;
    geometry.max_height = mMaxHeight + menu;
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(mWindow), nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

void MainWindow::SetClientLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) {
  mMinWidth = minWidth, mMinHeight = minHeight, mMaxWidth = maxWidth, mMaxHeight = maxHeight;
  ApplyHints();
}

void MainWindow::ShowCentred(int width, int height) {
  GdkDisplay* display = gtk_widget_get_display(mWindow);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A display need not have a primary monitor; the first one stands in.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle screen{0, 0, 0, 0};
  if (monitor) gdk_monitor_get_geometry(monitor, &screen);
  gtk_window_set_default_size(GTK_WINDOW(mWindow), width, height + MenuBarHeight());
  // The monitor's origin matters with several screens: a client of 1000 x 700 on a 1920 x 1080
  // monitor at (1920, 0) goes to x = 1920 + 960 - 500 = 2380, y = 540 - 350 = 190.
  gtk_window_move(GTK_WINDOW(mWindow), screen.x + screen.width / 2 - width / 2, screen.y + screen.height / 2 - height / 2);
  gtk_widget_show(mWindow);
}

// Sizes are not compared with the last one reported, so clientResized must cope with the same size
// twice.
void MainWindow::ReportClientSize() {
  if (mMinimized || !mEvents.clientResized) return;
  int width = 0, height = 0;
  if (GetClientSize(width, height)) mEvents.clientResized(width, height);
}

bool MainWindow::GetClientSize(int& width, int& height) const {
  if (!gtk_widget_get_realized(mClient)) return false;
  GtkAllocation a;
  gtk_widget_get_allocation(mClient, &a);
  const int scale = gtk_widget_get_scale_factor(mWindow);
  width = a.width * scale;
  height = a.height * scale;
  return width > 0 && height > 0;
}

float MainWindow::GetScale() const {
  const int scale = gtk_widget_get_scale_factor(mWindow);
  // ResizeClient and SetMinClientSize divide by this, so it must not be 0.
  return scale > 0 ? static_cast<float>(scale) : 1.0f;
}

// Takes device pixels, unlike ShowCentred. The bar is added after the division because its height
// is already logical: 1280 x 800 at scale 2 with a 25 pixel bar gives a window of 640 x 425.
void MainWindow::ResizeClient(int width, int height) {
  const float scale = GetScale();
  gtk_window_resize(GTK_WINDOW(mWindow), static_cast<int>(width / scale),
                    static_cast<int>(height / scale) + MenuBarHeight());
}

// Stored in logical pixels, so the limit can be applied again after a scale change; the maximum is
// left as it was.
void MainWindow::SetMinClientSize(int width, int height) {
  const float scale = GetScale();
  mMinWidth = static_cast<int>(width / scale);
  mMinHeight = static_cast<int>(height / scale);
  ApplyHints();
}

bool MainWindow::SaveScreenshotPng(const std::string& path) const {
  std::vector<unsigned char> rgba;
  int width = 0, height = 0;
  // The order matters: the capture sets width and height before the writer's arguments are read.
  return !path.empty() && CaptureClient(rgba, width, height) && WritePngRgba(path, rgba.data(), width, height);
}

bool MainWindow::CaptureClient(std::vector<unsigned char>& rgba, int& width, int& height) const {
  if (!gtk_widget_get_realized(mClient)) return false;
  GtkAllocation a;
  gtk_widget_get_allocation(mClient, &a);
  if (a.width <= 0 || a.height <= 0) return false;
  // The pixels are read from the toplevel's window, so the client's origin, below the menu bar, is
  // needed in its coordinates.
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(mClient, mWindow, 0, 0, &x, &y)) return false;
  // Read back at the window's scale: the picture has device pixels.
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gtk_widget_get_window(mWindow), x, y, a.width, a.height);
  if (pixbuf == nullptr) return false;
  width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_get_pixels(pixbuf);
  // Filled with 255 so that the loop need only copy the colours; alpha is already set.
  rgba.assign(static_cast<size_t>(width) * height * 4, 255);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // Source rows may be padded: three pixels of 3 channels take 9 bytes, but with a stride of
      // 12 the next row starts at byte 12. The output has no padding, as WritePngRgba expects.
      const guchar* p = src + static_cast<size_t>(row) * stride + static_cast<size_t>(col) * channels;
      unsigned char* q = &rgba[(static_cast<size_t>(row) * width + col) * 4];
      q[0] = p[0], q[1] = p[1], q[2] = p[2];
    }
  }
  g_object_unref(pixbuf);
  return true;
}

bool MainWindow::IsOneColour(const std::vector<unsigned char>& rgba) {
  // Compares each later pixel with the first and ignores alpha. An empty buffer never enters the
  // loop and counts as one colour.
  for (size_t i = 4; i + 3 < rgba.size(); i += 4)
    if (rgba[i] != rgba[0] || rgba[i + 1] != rgba[1] || rgba[i + 2] != rgba[2]) return false;
  return true;
}

void MainWindow::AfterNextPaint(std::function<void()> done) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(mWindow);
  // Here `done` runs before this function returns, not later from the main loop.
  if (clock == nullptr) return done();  // not shown: nothing will paint
  struct Wait {
    std::function<void()> done;
    gulong handler = 0;
  };
  auto* wait = new Wait{std::move(done)};
  // Freed when the handler goes: after its one call, or with the window.
  const auto free = +[](gpointer data, GClosure*) { delete static_cast<Wait*>(data); };
  wait->handler = g_signal_connect_data(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, Wait* w) {
                                          // Moved out first, since the Wait goes with its handler.
                                          // Disconnecting before the call keeps `done` from
                                          // running twice if it runs a main loop that paints
                                          // again.
                                          const std::function<void()> call = std::move(w->done);
                                          g_signal_handler_disconnect(c, w->handler);
                                          call();
                                        }),
                                        wait, free, G_CONNECT_DEFAULT);
  // Without a request an unchanged window might not paint, and `done` would keep waiting.
  gtk_widget_queue_draw(mWindow);
}

bool WritePngRgba(const std::string& path, const unsigned char* rgba, int width, int height) {
  if (path.empty() || rgba == nullptr || width <= 0 || height <= 0) return false;
  // Encoded in memory first, so a failed encoding leaves an existing file untouched.
  std::vector<unsigned char> png;
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  };
  if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba, width * 4) || png.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose comes first in the condition so the file is closed even after a short write; it can
  // also report an error from flushing buffered data.
  return std::fclose(f) == 0 && written;
}

}  // namespace vzor::gtk
