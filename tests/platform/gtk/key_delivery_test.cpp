// Forwarded keys delivered to our own main window under a virtual X server.

#include "platform/gtk/key_delivery.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "editor/key_forwarding.h"
#include "support/isolated_home.h"
#include "support/virtual_display.h"

namespace {

struct Toolkit {
  testsupport::IsolatedHome home;
  testsupport::ScopedEnv env;
  std::unique_ptr<testsupport::VirtualDisplay> display;
  bool ready = false;
  Toolkit() {
    if (!testsupport::VirtualDisplay::Available()) return;
    display = std::make_unique<testsupport::VirtualDisplay>();
    if (!display->Running()) return;
    home.Apply(env, display->Name());
    ready = gtk_init_check(nullptr, nullptr);
  }
};

// A window with an accelerator (Ctrl+comma) and a focused stand-in for the
// web view that counts the keys it receives.
struct TestWindow final : kit::NativeWindow {
  GtkWidget* window = nullptr;
  GtkWidget* standIn = nullptr;
  int actions = 0, standInKeys = 0;
  TestWindow() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkAccelGroup* accel = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), accel);
    GClosure* closure = g_cclosure_new_swap(G_CALLBACK(+[](TestWindow* self) -> gboolean {
                                              ++self->actions;
                                              return TRUE;
                                            }),
                                            this, nullptr);
    gtk_accel_group_connect(accel, GDK_KEY_comma, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE, closure);
    g_object_unref(accel);
    standIn = gtk_event_box_new();
    gtk_widget_set_can_focus(standIn, TRUE);
    gtk_widget_add_events(standIn, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    const auto count = +[](GtkWidget*, GdkEvent*, TestWindow* self) -> gboolean {
      ++self->standInKeys;
      return TRUE;
    };
    g_signal_connect(standIn, "key-press-event", G_CALLBACK(count), this);
    g_signal_connect(standIn, "key-release-event", G_CALLBACK(count), this);
    gtk_container_add(GTK_CONTAINER(window), standIn);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(standIn);
  }
  ~TestWindow() override { gtk_widget_destroy(window); }
  bool GetClientSize(int& w, int& h) const override { return w = 300, h = 200, true; }
  float GetScale() const override { return 1.0f; }
  void ResizeClient(int, int) override {}
  void SetMinClientSize(int, int) override {}
  bool IsMinimized() const override { return false; }
  void* GetToolkitHandle() const override { return standIn; }
};

void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(KeyDelivery, AForwardedShortcutFiresTheWindowsActionOnceAndNeverReachesTheView) {
  static Toolkit* toolkit = new Toolkit();  // GTK lives until exit
  if (!testsupport::VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
  ASSERT_TRUE(toolkit->ready);
  TestWindow window;
  Pump(300);
  ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(window.window)), window.standIn);
  vzor::gtk::WindowKeyDelivery delivery;
  for (const char* json : {R"({"type":"keydown","code":"Comma","keyCode":188,"ctrlKey":true})",
                           R"({"type":"keyup","code":"Comma","keyCode":188,"ctrlKey":true})"}) {
    const auto event = vzor::KeyFwd::ParseKeyEvent(json);
    ASSERT_TRUE(event);
    vzor::KeyFwd::ForwardKey(*event, &window, &delivery);
  }
  Pump(200);
  EXPECT_EQ(window.actions, 1);
  EXPECT_EQ(window.standInKeys, 0);
  // Without Ctrl the accelerator does not fire.
  vzor::KeyFwd::ForwardKey(*vzor::KeyFwd::ParseKeyEvent(R"({"type":"keydown","code":"Comma"})"), &window, &delivery);
  Pump(100);
  EXPECT_EQ(window.actions, 1);
}

TEST(KeyDelivery, VirtualKeysBecomeKeysymsOfEveryGroup) {
  const struct {
    uint16_t vk;
    uint32_t keysym;
  } cases[] = {
      {'A', GDK_KEY_a},          {'Z', GDK_KEY_z},          {'0', GDK_KEY_0},           {'9', GDK_KEY_9},
      {112, GDK_KEY_F1},         {135, GDK_KEY_F24},        {96, GDK_KEY_KP_0},         {111, GDK_KEY_KP_Divide},
      {33, GDK_KEY_Page_Up},     {46, GDK_KEY_Delete},      {13, GDK_KEY_Return},       {163, GDK_KEY_Control_R},
      {164, GDK_KEY_Alt_L},      {188, GDK_KEY_comma},      {222, GDK_KEY_apostrophe},  {226, GDK_KEY_less},
      {0, 0},                    {255, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vzor::gtk::VirtualKeyToKeysym(c.vk), c.keysym) << c.vk;
}

}  // namespace
