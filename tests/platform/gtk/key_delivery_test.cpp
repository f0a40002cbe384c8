// Forwarded keys delivered to our own main window under a virtual X server.

#include "platform/gtk/key_delivery.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "editor/key_forwarding.h"
#include "gtk_toolkit.h"

// Xlib last: its macros (None, Bool, Status) would reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using gtktest::Pump;
using gtktest::Toolkit;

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
    // The swapped closure passes the user data as the first argument, which is how the callback
    // receives the TestWindow instead of the accelerator group. Returning TRUE marks the key as
    // handled.
    GClosure* closure = g_cclosure_new_swap(G_CALLBACK(+[](TestWindow* self) -> gboolean {
                                              ++self->actions;
                                              return TRUE;
                                            }),
                                            this, nullptr);
    gtk_accel_group_connect(accel, GDK_KEY_comma, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE, closure);
    // The window holds its own reference to the group, so the one from its creation is dropped
    // here.
    g_object_unref(accel);
    standIn = gtk_event_box_new();
    // An event box does not take focus by default, and without this the grab at the end of the
    // constructor would have no effect.
    gtk_widget_set_can_focus(standIn, TRUE);
    gtk_widget_add_events(standIn, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    // One handler serves both presses and releases, so a forwarded keystroke that got through
    // would count as two. TRUE stops the event from going further.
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
  // The signal handlers and the closure hold a bare pointer to this object, so the widgets must
  // not outlive it.
  ~TestWindow() override { gtk_widget_destroy(window); }
  bool GetClientSize(int& w, int& h) const override { return w = 300, h = 200, true; }
  float GetScale() const override { return 1.0f; }
  void ResizeClient(int, int) override {}
  void SetMinClientSize(int, int) override {}
  bool IsMinimized() const override { return false; }
  // The handle is the inner widget, not the top-level window, so the delivery has to find its way
  // from there to the window with the accelerator.
  void* GetToolkitHandle() const override { return standIn; }
};

TEST(KeyDelivery, AForwardedShortcutFiresTheWindowsActionOnceAndNeverReachesTheView) {
  Toolkit* toolkit = &gtktest::SharedToolkit();
  if (!testsupport::VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
  ASSERT_TRUE(toolkit->ready);
  TestWindow window;
  // Lets the window be mapped and its focus settle before keys are sent.
  Pump(300);
  ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(window.window)), window.standIn);
  vzor::gtk::WindowKeyDelivery delivery;
  // The release is sent as well, so the count of one below also shows that it does not fire the
  // action again.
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
  // Still the one action from before. Where the plain comma went is not checked.
  EXPECT_EQ(window.actions, 1);
}

// A host's window in another X client, as a reparenting window manager
// leaves it: root -> frame -> client (WM_STATE) -> the window the editor is
// embedded in.
struct ForeignHost final : kit::NativeWindow {
  // A connection of its own makes the X server treat this as a separate client from GTK. If it
  // cannot be opened, the window ids stay 0 and the destructor skips the close.
  Display* display = XOpenDisplay(nullptr);
  Window frame = 0, client = 0, embedding = 0;
  ForeignHost() {
    if (!display) return;
    frame = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
    client = XCreateSimpleWindow(display, frame, 0, 20, 400, 280, 0, 0, 0);
    embedding = XCreateSimpleWindow(display, client, 10, 10, 300, 200, 0, 0, 0);
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    // Xlib takes 32-bit property data as an array of long, even where long has 64 bits, so a
    // uint32_t array would be read wrongly.
    const long state[2] = {1, 0};  // NormalState, no icon
    XChangeProperty(display, client, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    // Keys are selected on all three windows, so one sent to the wrong window is received too and
    // shows up through its window field.
    for (Window w : {frame, client, embedding}) XSelectInput(display, w, KeyPressMask | KeyReleaseMask);
    XMapWindow(display, frame);
    XMapSubwindows(display, frame);
    XMapSubwindows(display, client);
    // Waits until the server has handled these requests, so that another connection sees the
    // finished window tree.
    XSync(display, False);
  }
  ~ForeignHost() override {
    if (display) XCloseDisplay(display);
  }
  // The key events that reached a window of ours within ms.
  std::vector<XKeyEvent> Keys(int ms) {
    // Listens for the whole time instead of stopping at the first key, so a surplus event is
    // caught by the caller's count.
    std::vector<XKeyEvent> keys;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      // XNextEvent blocks on an empty queue, so it is called only when XPending reports an event.
      while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == KeyPress || e.type == KeyRelease) keys.push_back(e.xkey);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return keys;
  }
  bool GetClientSize(int& w, int& h) const override { return w = 300, h = 200, true; }
  float GetScale() const override { return 1.0f; }
  void ResizeClient(int, int) override {}
  void SetMinClientSize(int, int) override {}
  bool IsMinimized() const override { return false; }
  // The pointer carries the X window id itself, not an address, and must not be dereferenced.
  void* GetToolkitHandle() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(embedding)); }
};

TEST(KeyDelivery, TheHelperSendsTheKeyToTheHostsClientWindowBelowTheFrame) {
  Toolkit* toolkit = &gtktest::SharedToolkit();
  if (!testsupport::VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
  ASSERT_TRUE(toolkit->ready);
  ForeignHost host;
  ASSERT_NE(host.display, nullptr);
  EXPECT_EQ(vzor::gtk::FindHostTopLevel(host.display, host.embedding), host.client);
  // The search includes the window it starts from, so a client window finds itself.
  EXPECT_EQ(vzor::gtk::FindHostTopLevel(host.display, host.client), host.client);

  vzor::gtk::HostWindowKeyDelivery delivery;
  for (const char* json : {R"({"type":"keydown","code":"Comma","keyCode":188,"ctrlKey":true})",
                           R"({"type":"keyup","code":"KeyS","shiftKey":true,"altKey":true})"}) {
    vzor::KeyFwd::ForwardKey(*vzor::KeyFwd::ParseKeyEvent(json), &host, &delivery);
  }
  const std::vector<XKeyEvent> keys = host.Keys(500);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].type, KeyPress);
  EXPECT_EQ(keys[0].window, host.client);
  // The server sets this flag on events made with XSendEvent, which tells them from real key
  // presses.
  EXPECT_TRUE(keys[0].send_event);
  // Index 0 asks for the keysym without modifiers, which is why the Shift+Alt case below expects a
  // small s. The cast is needed because Xlib takes a non-const pointer.
  EXPECT_EQ(XLookupKeysym(const_cast<XKeyEvent*>(&keys[0]), 0), static_cast<KeySym>(XK_comma));
  // An exact comparison, so a stray extra modifier would fail as well.
  EXPECT_EQ(keys[0].state, static_cast<unsigned>(ControlMask));
  EXPECT_EQ(keys[1].type, KeyRelease);
  EXPECT_EQ(keys[1].window, host.client);
  EXPECT_EQ(XLookupKeysym(const_cast<XKeyEvent*>(&keys[1]), 0), static_cast<KeySym>(XK_s));
  EXPECT_EQ(keys[1].state, static_cast<unsigned>(ShiftMask | Mod1Mask));

  // A window without a window manager's client: the root's child itself.
  XDeleteProperty(host.display, host.client, XInternAtom(host.display, "WM_STATE", False));
  XSync(host.display, False);
  // With no WM_STATE on the way up, the walk goes from embedding through client to frame, whose
  // parent is the root, and ends there.
  EXPECT_EQ(vzor::gtk::FindHostTopLevel(host.display, host.embedding), host.frame);
}

TEST(KeyDelivery, VirtualKeysBecomeKeysymsOfEveryGroup) {
  // Most groups are tested at both ends, where a shifted range would show: F1 is 112, so F24 is
  // 112 + 23 = 135, and the keypad runs from 96 to 111. Letters give the lower-case keysym, and a
  // code without a key gives 0.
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
