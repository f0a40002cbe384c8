#pragma once
// The standalone program's "standalone-midi.json": the hardware link's MIDI
// port names, kept between runs.

class Kelvorin;

namespace vzor::StandaloneMidi {

// Reads the file into the link's pending port names (opened later by the
// idle tick). A missing file does nothing.
void Load(Kelvorin& plugin);

// Writes the link's current port names; a failure is logged and ignored.
void Save(Kelvorin& plugin);

}  // namespace vzor::StandaloneMidi
