#pragma once
// An in-process MIDI back end for tests: the ports the link can open are
// named by the test, messages are delivered into the open input as the back
// end's thread would, what the output sends is recorded, and any call can be
// made to fail the way RtMidi fails (an error raised through its callback,
// an exception, or a library object that cannot be made).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/midi_backend.h"

namespace testsupport {

class LoopbackMidi {
 public:
  LoopbackMidi();

  // The ports that the link's input and output list, in order.
  void SetInPorts(std::vector<std::string> names);
  void SetOutPorts(std::vector<std::string> names);
  // Ports of the input list that belong to this process (PortIsOurs).
  void SetOwnInPorts(std::vector<std::string> names);
  // Hands a message to the first open input; false when no input is open or
  // its queue is full.
  bool Deliver(const std::vector<uint8_t>& message);
  // Hands a message to every input open on the named port, as the back
  // end's thread would; the number of inputs reached.
  int DeliverTo(const std::string& port, const std::vector<uint8_t>& message);
  // How many input objects have a port open.
  int OpenInputs() const;
  // Everything the output sent, in order.
  std::vector<std::vector<uint8_t>> Sent() const;
  // Called on the sending thread with each message the output sends (after
  // it is recorded, under the bus's lock): which thread sends, and when.
  void OnSend(std::function<void(const std::vector<uint8_t>&)> observer);
  // The index of the port each side opened, or -1.
  int OpenIn() const;
  int OpenOut() const;

  // Failures: the text is raised through the error callback by the next
  // calls of that kind (empty: none); creation throws.
  struct Failures {
    std::string createIn, createOut;  // the library object cannot be made
    std::string openIn, openOut;
    std::string closeIn, closeOut;
    std::string send;
    std::string list;  // port count and names
    bool throwUnknown = false;  // fail by throwing something that is no std::exception
  };
  void SetFailures(const Failures& failures);
  // One failure (the others cleared).
  void Fail(std::string Failures::*which, const std::string& text, bool throwUnknown = false) {
    Failures f;
    f.*which = text;
    f.throwUnknown = throwUnknown;
    SetFailures(f);
  }

  // A back end on this bus, for MidiPortIo or SetMidiBackendFactory.
  std::unique_ptr<vzor::MidiBackend> MakeBackend();
  vzor::MidiBackendFactory Factory();

  struct Bus;

 private:
  std::shared_ptr<Bus> bus_;
};

// Installs the bus as the back end of every MidiPortIo made while it lives.
class ScopedLoopbackMidi {
 public:
  ScopedLoopbackMidi() { vzor::SetMidiBackendFactory(midi.Factory()); }
  ~ScopedLoopbackMidi() { vzor::SetMidiBackendFactory({}); }
  LoopbackMidi midi;
};

}  // namespace testsupport
