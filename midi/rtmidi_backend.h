#pragma once
// The MIDI back end of the program: RtMidi on ALSA or JACK. Every RtMidi
// object gets an error callback that raises into its side's MidiCallErrors
// (so warnings, which RtMidi would only print, fail the call in progress),
// and the input delivers through a callback into the side's MidiInputQueue
// (so an overflow is counted).

#include <memory>
#include <string>

#include "midi/midi_api_choice.h"
#include "midi/midi_backend.h"

namespace vzor {

std::unique_ptr<MidiBackend> MakeRtMidiBackend(MidiApi api);

// RtMidi's version and the APIs it was built with ("alsa, jack").
std::string RtMidiVersion();
std::string RtMidiCompiledApis();

}  // namespace vzor

namespace vzor {

// Whether a JACK server answers a client (never starting one).
bool JackServerAnswers();

}  // namespace vzor
