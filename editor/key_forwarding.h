#pragma once
// Keys the page does not use itself, forwarded to the host's window so that
// the host's shortcuts work while the editor has the keyboard. The record and
// its key message are computed here as the Windows form of a key message
// (virtual-key code, message, long parameter), which the log shows and the
// toolkit's delivery turns into its own key event. UI thread.

#include <cstdint>
#include <optional>
#include <string>

#include "kit/key_message.h"
#include "kit/native_window.h"

namespace vzor::KeyFwd {

struct KeyEvent {
  std::string type, key, code;
  int32_t keyCode = 0;
  bool repeat = false, shiftKey = false, ctrlKey = false, altKey = false, metaKey = false;
};

using KeyMessage = kit::KeyMessage;
using KeyDelivery = kit::KeyDelivery;

// The page's message 212: "type", "key", "code" strings, "keyCode" an
// integer, the flags booleans where present; another JSON type in any of
// them, text that does not parse or is not an object drops the event.
std::optional<KeyEvent> ParseKeyEvent(const std::string& payload);

// DOM code name to virtual-key code, 0 for none: the name table, then
// "Key?", "Digit?", "Numpad?" and "F1".."F24".
uint16_t CodeToVirtualKey(const std::string& code);
// The name table's entry, 0 when the code is not in it.
uint16_t NameTableLookup(const std::string& code);

// The message for an event; none when the type is neither "keydown" nor
// "keyup" or no key maps. scanCode comes from the keyboard map (0 unknown).
std::optional<KeyMessage> MakeKeyMessage(const KeyEvent& event, uint8_t scanCode = 0);

// Forwards the event to the host window through the delivery (logged); does
// nothing without a host window, a delivery or a key.
void ForwardKey(const KeyEvent& event, kit::NativeWindow* host, KeyDelivery* delivery);

}  // namespace vzor::KeyFwd
