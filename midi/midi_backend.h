#pragma once
// The small interface between the link's MIDI ports (MidiPortIo) and a MIDI
// library: RtMidi on ALSA or JACK in the program, an in-process back end in
// tests. A call may throw (the library's exception) or raise warnings and
// errors into the port's MidiCallErrors; MidiPortIo checks both.
//
// Threads: every call on the UI thread; the input's messages arrive on the
// back end's own thread into its MidiInputQueue.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "midi/midi_call_errors.h"
#include "midi/midi_input_queue.h"

namespace vzor {

// What both directions have: the list of ports and one open port.
class MidiPortSide {
public:
  virtual ~MidiPortSide() = default;
  virtual unsigned PortCount() = 0;
  virtual std::string PortName(unsigned index) = 0;
  // label: the name our own end of the connection carries.
  virtual void OpenPort(unsigned index, const std::string& label) = 0;
  virtual void ClosePort() = 0;
  virtual bool IsPortOpen() = 0;
  // Whether the port belongs to this process (our own ports are sources and
  // destinations like any other on ALSA and JACK); false when unknown.
  virtual bool PortIsOurs(unsigned index) { (void)index; return false; }
  MidiCallErrors& Errors() { return errors_; }

private:
  MidiCallErrors errors_;
};

class MidiInputSide : public MidiPortSide {
public:
  // A receiver takes every message straight on the back end's thread in
  // place of the queue (the playing inputs of the standalone program). Set
  // before the port opens; it must not block.
  using Receiver = void (*)(const uint8_t* data, size_t size, void* user);
  void SetReceiver(Receiver receiver, void* user) {
    user_.store(user, std::memory_order_relaxed);
    receiver_.store(receiver, std::memory_order_release);
  }
  // The library's ignore switches (true drops that kind of message).
  virtual void IgnoreTypes(bool sysex, bool timing, bool activeSensing) { (void)sysex, (void)timing, (void)activeSensing; }
  MidiInputQueue& Queue() { return queue_; }
  // The back end's thread: one whole message to the receiver or the queue.
  // False when the queue was full.
  bool Deliver(const uint8_t* data, size_t size) {
    if (const Receiver receiver = receiver_.load(std::memory_order_acquire)) {
      receiver(data, size, user_.load(std::memory_order_relaxed));
      return true;
    }
    return queue_.Push(data, size);
  }

private:
  MidiInputQueue queue_;
  std::atomic<Receiver> receiver_{nullptr};
  std::atomic<void*> user_{nullptr};
};

class MidiOutputSide : public MidiPortSide {
public:
  virtual void SendMessage(const uint8_t* data, size_t size) = 0;
};

class MidiBackend {
public:
  virtual ~MidiBackend() = default;
  // "ALSA", "JACK", ... for the log.
  virtual std::string Name() const = 0;
  // Throw when the library cannot make the object (std::exception's text is
  // logged).
  virtual std::unique_ptr<MidiInputSide> MakeInput(const std::string& clientName) = 0;
  virtual std::unique_ptr<MidiOutputSide> MakeOutput(const std::string& clientName) = 0;
};

// The back end of MidiPortIo objects made from now on: RtMidi with the
// chosen API, unless a factory was installed (tests, tools). Passing an
// empty factory restores the default.
using MidiBackendFactory = std::function<std::unique_ptr<MidiBackend>()>;
void SetMidiBackendFactory(MidiBackendFactory factory);
std::unique_ptr<MidiBackend> MakeMidiBackend();

}  // namespace vzor
