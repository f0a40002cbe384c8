/*
 * Hands a key described by a Windows-style virtual key code on to the window that hosts the
 * editor, by one of two routes. Both first turn the code into an X keysym and drop the key when
 * there is none. WindowKeyDelivery builds a GDK event and runs it directly against the GTK
 * toplevel around the host's widget. HostWindowKeyDelivery starts from an X window id, climbs the
 * X window tree to the host's client window and sends it a core X key event.
 */
#include "platform/gtk/key_delivery.h"

#include <cstdint>

#include <gdk/gdkkeysyms.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace vzor::gtk {

// Letters give the lowercase keysym even when Shift is held, since the callers pass modifiers
// separately in the event state: 67 ('C') becomes GDK_KEY_a + 2, which is c. The ranges rely on
// keysyms being consecutive, so 114 becomes GDK_KEY_F1 + 2, which is F3. 0 means no mapping, and
// both Deliver methods then do nothing.
uint32_t VirtualKeyToKeysym(uint16_t vk) {
  if (vk >= 'A' && vk <= 'Z') return GDK_KEY_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return GDK_KEY_0 + (vk - '0');
  if (vk >= 96 && vk <= 105) return GDK_KEY_KP_0 + (vk - 96);
  if (vk >= 112 && vk <= 135) return GDK_KEY_F1 + (vk - 112);
  switch (vk) {
    case 8: return GDK_KEY_BackSpace;
    case 9: return GDK_KEY_Tab;
    case 12: return GDK_KEY_Clear;
    case 13: return GDK_KEY_Return;
    case 16: return GDK_KEY_Shift_L;
    case 17: return GDK_KEY_Control_L;
    case 18: return GDK_KEY_Alt_L;
    case 19: return GDK_KEY_Pause;
    case 20: return GDK_KEY_Caps_Lock;
    case 27: return GDK_KEY_Escape;
    case 32: return GDK_KEY_space;
    case 33: return GDK_KEY_Page_Up;
    case 34: return GDK_KEY_Page_Down;
    case 35: return GDK_KEY_End;
    case 36: return GDK_KEY_Home;
    case 37: return GDK_KEY_Left;
    case 38: return GDK_KEY_Up;
    case 39: return GDK_KEY_Right;
    case 40: return GDK_KEY_Down;
    case 44: return GDK_KEY_Print;
    case 45: return GDK_KEY_Insert;
    case 46: return GDK_KEY_Delete;
    case 91: return GDK_KEY_Super_L;
    case 92: return GDK_KEY_Super_R;
    case 93: return GDK_KEY_Menu;
    case 106: return GDK_KEY_KP_Multiply;
    case 107: return GDK_KEY_KP_Add;
    case 109: return GDK_KEY_KP_Subtract;
    case 110: return GDK_KEY_KP_Decimal;
    case 111: return GDK_KEY_KP_Divide;
    case 144: return GDK_KEY_Num_Lock;
    case 145: return GDK_KEY_Scroll_Lock;
    case 160: return GDK_KEY_Shift_L;
    case 161: return GDK_KEY_Shift_R;
    case 162: return GDK_KEY_Control_L;
    case 163: return GDK_KEY_Control_R;
    case 164: return GDK_KEY_Alt_L;
    case 165: return GDK_KEY_Alt_R;
    case 186: return GDK_KEY_semicolon;
    case 187: return GDK_KEY_equal;
    case 188: return GDK_KEY_comma;
    case 189: return GDK_KEY_minus;
    case 190: return GDK_KEY_period;
    case 191: return GDK_KEY_slash;
    case 192: return GDK_KEY_grave;
    case 219: return GDK_KEY_bracketleft;
    case 220: return GDK_KEY_backslash;
    case 221: return GDK_KEY_bracketright;
    case 222: return GDK_KEY_apostrophe;
    case 226: return GDK_KEY_less;  // the key beside left Shift on 102-key boards
    default: return 0;
  }
}

void WindowKeyDelivery::Deliver(kit::NativeWindow& host, const kit::KeyMessage& key) {
  const uint32_t keysym = VirtualKeyToKeysym(key.vk);
  auto* handle = static_cast<GtkWidget*>(host.GetToolkitHandle());
  if (keysym == 0 || handle == nullptr) return;
  // For a widget that is not inside a window this returns the topmost ancestor, hence the
  // GTK_IS_WINDOW test below. The GdkWindow is null until the toplevel is realized.
  GtkWidget* top = gtk_widget_get_toplevel(handle);
  GdkWindow* window = gtk_widget_get_window(top);
  if (!GTK_IS_WINDOW(top) || window == nullptr) return;

  GdkEvent* event = gdk_event_new(key.down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  // gdk_event_free drops a reference on the window, so the event must hold one of its own.
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keysym;
  event->key.state = (key.shift ? GDK_SHIFT_MASK : 0) | (key.ctrl ? GDK_CONTROL_MASK : 0) |
                     (key.alt ? GDK_MOD1_MASK : 0);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  // The first key that produces the keysym supplies keycode and group. If the layout has none,
  // both stay zero and keyval alone identifies the key.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)), keysym, &keys,
                                        &count) &&
      count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
  // Accelerators and mnemonics first, then the window's own key bindings;
  // the focused widget is never asked.
  if (key.down && !gtk_window_activate_key(GTK_WINDOW(top), &event->key)) {
    // Reached only when no accelerator or mnemonic took the press, so one press does not trigger
    // both.
    gtk_bindings_activate_event(G_OBJECT(top), &event->key);
  } else if (!key.down) {
    gtk_bindings_activate_event(G_OBJECT(top), &event->key);
  }
  gdk_event_free(event);
}

namespace {

// The first window at or below w that carries WM_STATE, breadth first; 0 when none.
Window ClientBelow(Display* display, Window w, Atom wmState, int depth) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // A requested length of zero fetches no content; the type alone tells whether the property
  // exists, None meaning it does not.
  if (XGetWindowProperty(display, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data) ==
      Success) {
    // Xlib allocates a buffer even for a zero-length read.
    if (data) XFree(data);
    if (type != None) return w;
  }
  // The window itself is tested before this check, so a depth of 4 reaches windows up to four
  // levels below the starting one.
  if (depth == 0) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = ClientBelow(display, children[i], wmState, depth - 1);
  if (children) XFree(children);
  return found;
}

}  // namespace

unsigned long FindHostTopLevel(void* xDisplay, unsigned long window) {
  auto* display = static_cast<Display*>(xDisplay);
  Window w = window;
  // Climbs until the parent is the root. With an editor window P in client H in frame F, w goes
  // from P to H to F, and the search below then finds H. The limit bounds the number of server
  // round trips.
  for (int guard = 0; guard < 64; ++guard) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    w = parent;
  }
  // The frame's client; a window manager nests it only a few levels down.
  const Window client = ClientBelow(display, w, XInternAtom(display, "WM_STATE", False), 4);
  // Without a WM_STATE window, the topmost window reached is used.
  return client ? client : w;
}

void HostWindowKeyDelivery::Deliver(kit::NativeWindow& host, const kit::KeyMessage& key) {
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  const KeySym keysym = VirtualKeyToKeysym(key.vk);
  // Here the toolkit handle carries an X window id, not a GtkWidget pointer as in
  // WindowKeyDelivery.
  const auto embedding = static_cast<Window>(reinterpret_cast<uintptr_t>(host.GetToolkitHandle()));
  if (keysym == 0 || embedding == 0 || !gdkDisplay || !GDK_IS_X11_DISPLAY(gdkDisplay)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
  // A host window that went away must not end the helper.
  gdk_x11_display_error_trap_push(gdkDisplay);
  const Window target = FindHostTopLevel(display, embedding);
  if (target != 0) {
    XKeyEvent event{};
    event.type = key.down ? KeyPress : KeyRelease;
    event.display = display;
    event.window = target;
    event.root = DefaultRootWindow(display);
    event.subwindow = None;
    event.time = CurrentTime;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.same_screen = True;
    // A core key event carries no keysym: the receiver works it out from keycode and state.
    event.keycode = XKeysymToKeycode(display, keysym);
    event.state = (key.shift ? ShiftMask : 0) | (key.ctrl ? ControlMask : 0) | (key.alt ? Mod1Mask : 0);
    XSendEvent(display, target, True, key.down ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
    XFlush(display);
  }
  // Must pair with the push above, so a return added in between would leave the trap in place.
  gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
}

}  // namespace vzor::gtk
