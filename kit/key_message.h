#pragma once
// A key the editor forwards to the host's window, in the Windows form the
// editor computes (virtual-key code, key message, its long parameter), and
// the toolkit's delivery of it. UI thread.

#include <cstdint>

#include "kit/native_window.h"

namespace kit {

struct KeyMessage {
  uint16_t vk = 0;
  uint32_t message = 0;  // 0x100 key down, 0x101 key up, +4 for a system key
  uint32_t lParam = 0;   // repeat count, scan code, extended, context, previous state, transition
  bool down = false;
  bool shift = false, ctrl = false, alt = false;
};

// Delivers a key to the host's window; the toolkit supplies it.
class KeyDelivery {
 public:
  virtual ~KeyDelivery() = default;
  virtual void Deliver(NativeWindow& host, const KeyMessage& key) = 0;
};

}  // namespace kit
