#pragma once
// Once-per-process report of the system's MIDI stack to the log.
// Placeholder of the MIDI stack report issue.

namespace vzor {

struct MidiStack {
  static void Probe() {}
};

}  // namespace vzor
