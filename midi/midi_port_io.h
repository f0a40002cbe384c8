#pragma once
// The hardware link's own MIDI IN and MIDI OUT ports. Placeholder of the
// MIDI ports issue: no port is ever open yet. SimulateOutOpen stands in for a
// real port in tests of what the plug-in echoes to a linked unit.

#include <string>

namespace vzor {

class MidiPortIo {
public:
  bool IsInOpen() const { return false; }
  bool IsOutOpen() const { return outOpen_; }
  void SimulateOutOpen(bool open) { outOpen_ = open; }

private:
  bool outOpen_ = false;
};

}  // namespace vzor
