#pragma once
// Once-per-process report of the system's MIDI stack to the log, so that port
// problems of the hardware link can be diagnosed from it: the kernel, the
// ALSA sequencer and driver, RtMidi's version and APIs, whether a JACK server
// answers, and which MIDI system the link's ports use. It only reads; no
// failure stops anything.

#include <filesystem>

namespace vzor {

struct MidiStack {
  // root: where dev/ and proc/ are read ("/"; tests point it elsewhere).
  static void Probe(const std::filesystem::path& root = "/");
};

}  // namespace vzor
