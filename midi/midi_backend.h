#pragma once
// The small interface between the link's MIDI ports (MidiPortIo) and a MIDI
// library: RtMidi on ALSA or JACK in the program, an in-process back end in
// tests. A call may throw (the library's exception) or raise warnings and
// errors into the port's MidiCallErrors; MidiPortIo checks both.
//
// Threads: every call on the UI thread; the input's messages arrive on the
// back end's own thread into its MidiInputQueue.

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
  MidiCallErrors& Errors() { return errors_; }

private:
  MidiCallErrors errors_;
};

class MidiInputSide : public MidiPortSide {
public:
  MidiInputQueue& Queue() { return queue_; }

private:
  MidiInputQueue queue_;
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
