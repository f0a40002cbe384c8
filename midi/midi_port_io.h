#pragma once
// The hardware link's own MIDI IN and MIDI OUT ports: lists the ports, finds
// a port by its saved name, opens and closes with log lines, polls the input
// and sends on the output. Every failure of the library (an exception, or a
// warning or error it raised during the call) is logged and answered with
// false, an empty list or -1; the plug-in works on without a side whose
// library object could not be made.
//
// Threads: UI thread only (the audio thread never touches it). The input's
// messages arrive on the back end's thread into a queue of 100 messages.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_backend.h"

namespace vzor {

// The name without a trailing blank and number ("Port 12" -> "Port"), and on
// Linux also without ALSA's trailing " client:port" numbers, which change
// when a device is plugged in again. Anything else is its own base name.
std::string PortBaseName(const std::string& name);

class MidiPortIo {
public:
  // The largest message Send hands to the library: RtMidi's JACK output
  // loses larger ones without an error (its ALSA output pool holds about
  // 16 KB). Every TX81Z message is at most 4,104 bytes.
  static constexpr int kMaxSendBytes = 16000;

  // Makes the input and output through the current back end (MakeMidiBackend).
  MidiPortIo();
  explicit MidiPortIo(std::unique_ptr<MidiBackend> backend);
  ~MidiPortIo();
  MidiPortIo(const MidiPortIo&) = delete;
  MidiPortIo& operator=(const MidiPortIo&) = delete;

  std::vector<std::string> InPortNames();
  std::vector<std::string> OutPortNames();
  bool IsInOpen();
  bool IsOutOpen();
  bool OpenIn(const std::string& name);
  bool OpenOut(const std::string& name);
  // False when the library raised a failure while closing.
  bool CloseIn();
  bool CloseOut();
  // The next queued input message; true when one was taken and is not empty.
  bool Poll(std::vector<uint8_t>& bytes);
  // True when the whole message was handed to the output port.
  bool Send(const uint8_t* data, int size);
  // The port's index by exact name, else by base name when exactly one port
  // has it; -1 otherwise or on any failure.
  int FindPort(MidiPortSide& side, const std::string& name);

  // The open ports' names as the library reports them (empty when closed).
  const std::string& HeldInName() const { return in_.held; }
  const std::string& HeldOutName() const { return out_.held; }
  bool HasInput() const { return input_ != nullptr; }
  bool HasOutput() const { return output_ != nullptr; }

  // Process-wide: the names of the ports that the link holds open, for the
  // standalone program's settings dialog.
  static std::string HeldInPortName();
  static std::string HeldOutPortName();

private:
  // What differs between the two directions.
  struct Direction {
    Direction(const char* t, const char* l) : tag(t), library(l) {}
    const char* tag;      // "in" / "out"
    const char* library;  // "RtMidiIn" / "RtMidiOut"
    MidiPortSide* side = nullptr;
    std::string held;
    bool failureLogged = false;  // poll or send failure, since the last opening
    bool overflowLogged = false;
  };
  std::vector<std::string> PortNames(Direction& d);
  bool IsOpen(Direction& d);
  bool Open(Direction& d, const std::string& name);
  bool Close(Direction& d);
  void SetProcessHeld(Direction& d, const std::string& name);
  void LogFailureOnce(Direction& d, const char* what, const std::string& text, bool known);

  std::unique_ptr<MidiBackend> backend_;
  std::unique_ptr<MidiInputSide> input_;
  std::unique_ptr<MidiOutputSide> output_;
  Direction in_{"in", "RtMidiIn"};
  Direction out_{"out", "RtMidiOut"};
};

}  // namespace vzor
