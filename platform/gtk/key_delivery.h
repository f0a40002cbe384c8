#pragma once
// Forwarded keys for our own main window: the key goes synchronously to the
// window's accelerators and key bindings only, never to the focused web
// view, so it cannot come back as another forwarded key. UI thread.

#include <cstdint>

#include "kit/key_message.h"

namespace vzor::gtk {

// The X keysym (GDK key value) of a virtual-key code: letters, digits, F1 to
// F24, keypad, navigation and editing keys, modifiers and the punctuation of
// the US layout; 0 for none.
uint32_t VirtualKeyToKeysym(uint16_t vk);

class WindowKeyDelivery final : public kit::KeyDelivery {
 public:
  // host is a window whose toolkit handle lies inside a GtkWindow.
  void Deliver(kit::NativeWindow& host, const kit::KeyMessage& key) override;
};

// Forwarded keys for a host window of another process (the plug-in editor's
// helper): the key is sent (XSendEvent) to the host's top-level window as a
// KeyPress or KeyRelease with the modifiers as its state. The host window's
// toolkit handle is the X window id of the window the editor is embedded in.
class HostWindowKeyDelivery final : public kit::KeyDelivery {
 public:
  void Deliver(kit::NativeWindow& host, const kit::KeyMessage& key) override;
};

// The host's top-level window for an embedding window: walking up to the
// root's child (a reparenting window manager's frame), then the client
// window below it that carries WM_STATE; the root's child itself when none
// does. 0 when the window is gone.
unsigned long FindHostTopLevel(void* xDisplay, unsigned long window);

}  // namespace vzor::gtk
