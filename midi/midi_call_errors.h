#pragma once
// What the MIDI library raised during the call in progress. The library
// reports many failures only through its error callback (as warnings it would
// otherwise print to the console), and that callback may run on the back
// end's own thread, so raising touches only atomics and a fixed buffer; the
// UI thread begins a call, makes it and then asks whether anything was
// raised.
//
// Threads: Begin, Raised and Text on the UI thread; Raise on any thread.

#include <atomic>
#include <cstddef>
#include <string>

namespace vzor {

class MidiCallErrors {
public:
  static constexpr size_t kTextBytes = 256;

  // Forgets what earlier calls raised.
  void Begin();
  // Records a warning or error; the first text of a call is kept.
  void Raise(const char* text);
  bool Raised() const { return count_.load(std::memory_order_acquire) > 0; }
  // The first text raised since Begin (empty while none is complete).
  std::string Text() const;

private:
  enum : int { kFree = 0, kWriting = 1, kWritten = 2 };
  std::atomic<int> count_{0};
  std::atomic<int> textState_{kFree};
  char text_[kTextBytes] = {};
};

}  // namespace vzor
