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

}  // namespace vzor::gtk
