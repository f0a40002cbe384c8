/*
 * Keeps a count and one text per library call. The text buffer changes hands through three states:
 * Raise claims it when free, fills and publishes it, and Begin frees it again.
 */
#include "midi/midi_call_errors.h"

#include <cstring>
#include <thread>

namespace vzor {

void MidiCallErrors::Begin() {
  count_.store(0, std::memory_order_release);
  // A raise still copying its text finishes first; it takes microseconds.
  for (;;) {
    int state = textState_.load(std::memory_order_acquire);
    if (state == kFree) return;
    if (state == kWritten && textState_.compare_exchange_weak(state, kFree, std::memory_order_acq_rel)) return;
    std::this_thread::yield();
  }
}

void MidiCallErrors::Raise(const char* text) {
  int expected = kFree;
  if (textState_.compare_exchange_strong(expected, kWriting, std::memory_order_acq_rel)) {
    const size_t n = text ? strnlen(text, kTextBytes - 1) : 0;
    if (n) std::memcpy(text_, text, n);
    text_[n] = '\0';
    textState_.store(kWritten, std::memory_order_release);
  }
  // Counted last, so a lone raise has its text ready once Raised is true; a raise that found the
  // buffer taken adds only to the count.
  count_.fetch_add(1, std::memory_order_acq_rel);
}

std::string MidiCallErrors::Text() const {
  if (textState_.load(std::memory_order_acquire) != kWritten) return {};
  return std::string(text_);
}

}  // namespace vzor
